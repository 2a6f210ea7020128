/*
 * Checks the typed dates of a report period, first each text alone and then the pair. An accepted
 * text is rewritten in place, and the range check parses both texts afresh, so the two calls share
 * nothing but the caller's strings.
 */
#include "DateChecks.h"

#include "RuntimeError.h"
#include "WorkstationStores.h"

#include "core/text/Dates.h"

namespace plankora {

bool ValidateDate(Prompter& prompter, QString& dateText, const QDateTime& now) {
    if (dateText.isEmpty())
        return false;
    const auto date = readDate(dateText);
    if (!date) {
        prompter.message(QString::fromLatin1(kDateNotValid), kAppTitle, Prompter::Icon::Critical);
        return false;
    }
    // A date stands for its midnight, so today passes at any time of day.
    if (QDateTime(*date, QTime(0, 0)) > now) {
        prompter.message(QString::fromLatin1(kDateLaterThanToday), kAppTitle, Prompter::Icon::Critical);
        return false;
    }
    // Reached only once both refusals are past, so a refused text stays as it was typed.
    dateText = shortDateText(*date);
    return true;
}

bool ValidateDateRange(Prompter& prompter, QString& startText, QString& endText) {
    if (startText.isEmpty() || endText.isEmpty())
        return false;
    const auto start = readDate(startText);
    const auto end = readDate(endText);
    // Must come before the comparison, which dereferences both dates.
    if (!start || !end)
        throw RuntimeError(RuntimeError::kTypeMismatch, QStringLiteral("Type mismatch"));
    if (*start <= *end)
        return true;
    prompter.message(QString::fromLatin1(kStartAfterEnd), kAppTitle, Prompter::Icon::None);
    return false;
}

}  // namespace plankora
