#pragma once

#include "core/db/ServerAddress.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace plankora::dbrepair {

enum class Outcome {
    Compacted,  // sound, compacted in place, the date recorded
    Repaired,   // damaged, rebuilt (the damaged file kept beside it), the date recorded
    Checked,    // on a server: checked and found sound; nothing changed
    InUse,      // another workstation has it open: neither checked nor changed
    Failed,     // could not be opened, checked or repaired: left as it was
};

struct Result {
    Outcome outcome;
    QStringList lines;  // what to tell the operator
};

// A dealer database file: checks it and compacts it, or rebuilds it when it
// is damaged, and records the day in the global default DateLastCompacted.
// All of it only when no other process has the file open.
//
// A dealer database on a server is only checked and reported on: the server
// keeps its own pages sound, other workstations work on it meanwhile, and
// nothing there is ever swapped or rebuilt.
Result maintainDealerDatabase(const db::DatabaseLocation& location, const QDate& today = QDate::currentDate());

}  // namespace plankora::dbrepair
