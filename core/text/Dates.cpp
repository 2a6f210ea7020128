/*
 * Writes dates as text and reads them back through the default QLocale, with a fixed English
 * day-month-year form beside it that no locale changes. The reader tries that fixed form first,
 * then the locale's forms and ISO. History captions use the reader for days, but cut month and
 * quarter texts apart themselves. The locale is looked up on each call, so a changed default takes
 * effect at the next one.
 */
#include "Dates.h"

#include <QLocale>
#include <QRegularExpression>

namespace plankora {

QString ShortDateFormat() {
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The whole run of y is replaced at once, so M/d/yy becomes M/d/yyyy.
    if (!format.contains(QLatin1String("yyyy"))) {
        static const QRegularExpression years(QStringLiteral("y+"));
        format.replace(years, QStringLiteral("yyyy"));
    }
    return format;
}


QString shortDateText(const QDate& date) { return date.isValid() ? QLocale().toString(date, ShortDateFormat()) : QString(); }

namespace {

const char* const kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "05-Mar-2005": the month is read in English whatever the workstation's
// language, as the history queries write it.
std::optional<QDate> readMediumDate(const QString& t) {
    static const QRegularExpression form(QStringLiteral(R"(^(\d{1,2})-([A-Za-z]{3})-(\d{4})$)"));
    const auto m = form.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    for (int month = 1; month <= 12; ++month) {
        if (m.captured(2).compare(QLatin1String(kMonthAbbreviations[month - 1]), Qt::CaseInsensitive) == 0) {
            const QDate d(m.captured(3).toInt(), month, m.captured(1).toInt());
            // 31-Feb-2004 fits the form but fails here; no other month matches, so the result is
            // none.
            if (d.isValid())
                return d;
        }
    }
    return std::nullopt;
}

}  // namespace

QString mediumDateText(const QDate& date) {
    // An invalid date has month 0, which would index before the start of the month table.
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(kMonthAbbreviations[date.month() - 1]))
        .arg(date.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QDate> readDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (const auto medium = readMediumDate(t))
        return medium;
    const QLocale locale;
    // This format wants four year digits; the locale's own short format, tried next, takes the
    // year as that locale writes it.
    QDate d = locale.toDate(t, ShortDateFormat());
    if (!d.isValid())
        d = locale.toDate(t, QLocale::ShortFormat);
    // Ten characters hold yyyy-MM-dd, so 2005-03-05T14:30:00 is cut to its date.
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid()) {
        // The form defaultDateTimeText writes when there is a time of day.
        const QDateTime dt = locale.toDateTime(t, ShortDateFormat() + QStringLiteral(" h:mm:ss AP"));
        if (dt.isValid())
            d = dt.date();
    }
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString DateGroupCaption(const QString& dateGroup, const QString& accumulate) {
    const QLocale locale;
    const QString year = dateGroup.right(4);
    if (accumulate == QLatin1String("d")) {
        const auto day = readDate(dateGroup);
        return day ? locale.toString(*day, QStringLiteral("MMMM d, yyyy")) : dateGroup;
    }
    if (accumulate == QLatin1String("m")) {
        // "3/2005": the month number before the year.
        const int month = dateGroup.section(QLatin1Char('/'), 0, 0).trimmed().toInt();
        // Text that is no number converts to 0 and fails here too; the period is then shown as it
        // came.
        if (month < 1 || month > 12)
            return dateGroup;
        return locale.monthName(month, QLocale::LongFormat) + QStringLiteral(", ") + year;
    }
    if (accumulate == QLatin1String("q")) {
        static const char* const ordinals[4] = {"1st Quarter, ", "2nd Quarter, ", "3rd Quarter, ", "4th Quarter, "};
        // Dropping five characters, the slash and the year, leaves 4 from 4/2003.
        const QString quarter = dateGroup.left(dateGroup.size() - 5);
        for (int q = 1; q <= 4; ++q)
            if (quarter == QString::number(q))
                return QLatin1String(ordinals[q - 1]) + year;
        return QString();
    }
    if (accumulate == QLatin1String("yyyy"))
        return year;
    return QString();
}

QString defaultDateTimeText(const QDateTime& when) {
    if (!when.isValid())
        return QString();
    if (when.time() == QTime(0, 0))
        return shortDateText(when.date());
    return shortDateText(when.date()) + QLatin1Char(' ') + QLocale().toString(when.time(), QStringLiteral("h:mm:ss AP"));
}

}  // namespace plankora
