#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace plankora::dbrepair {

enum class Outcome {
    Compacted,  // sound, compacted in place, the date recorded
    Repaired,   // damaged, rebuilt (the damaged file kept beside it), the date recorded
    InUse,      // another workstation has it open: neither checked nor changed
    Failed,     // could not be opened or repaired: left as it was
};

struct Result {
    Outcome outcome;
    QStringList lines;  // what to tell the operator
};

// Checks the dealer database and compacts it, or rebuilds it when it is
// damaged, and records the day in the global default DateLastCompacted. All
// of it only when no other process has the file open.
Result maintainDealerDatabase(const QString& path, const QDate& today = QDate::currentDate());

}  // namespace plankora::dbrepair
