#pragma once

#include "Prompter.h"

#include <QDateTime>
#include <QString>

namespace plankora {

// Checks of the dates an operator types for a report period.

// True when the text is a date no later than now; the text is then rewritten
// as the short date. An empty text is false without a word; a text that is
// no date, or a date after now, is false after a critical box that says so.
bool ValidateDate(Prompter& prompter, QString& dateText, const QDateTime& now = QDateTime::currentDateTime());

// True when both texts are given and the start is not after the end (equal
// dates pass). An empty text is false without a word; a start after the end
// is false after a plain box. Both texts must be dates (the caller checks
// each with ValidateDate first): another text raises a type mismatch.
bool ValidateDateRange(Prompter& prompter, QString& startText, QString& endText);

inline constexpr auto kDateNotValid = "The date entered is not a valid date.";
inline constexpr auto kDateLaterThanToday = "The date entered is later than today.";
inline constexpr auto kStartAfterEnd = "Start Date must be earlier than End Date.";

}  // namespace plankora
