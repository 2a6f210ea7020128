#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace plankora {

// Dates as the operator sees them: the workstation's short date, always with
// a four-digit year.
QString ShortDateFormat();
QString shortDateText(const QDate& date);
// The date a text names: the short date (two- or four-digit year), an ISO
// date or a medium date, with any time of day dropped; none for anything else.
std::optional<QDate> readDate(const QString& text);
// The medium form of a date the history queries group days by: day, English
// month abbreviation and four-digit year ("05-Mar-2005").
QString mediumDateText(const QDate& date);

// The caption of a history period: the period text a history query returns
// in DateGroup, by its accumulation code. "d" "March 5, 2005"; "m" "March,
// 2005"; "q" "1st Quarter, 2005"; "yyyy" "2005"; another code (or a quarter
// that is not 1 to 4) gives an empty text.
QString DateGroupCaption(const QString& dateGroup, const QString& accumulate);
// A date and time in the workstation's default form (the date alone at
// midnight).
QString defaultDateTimeText(const QDateTime& when);

}  // namespace plankora
