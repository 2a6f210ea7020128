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
// The date a text names: the short date (two- or four-digit year) or an ISO
// date, with any time of day dropped; none for anything else.
std::optional<QDate> readDate(const QString& text);
// A date and time in the workstation's default form (the date alone at
// midnight).
QString defaultDateTimeText(const QDateTime& when);

}  // namespace plankora
