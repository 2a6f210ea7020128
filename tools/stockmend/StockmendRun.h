#pragma once

#include "core/db/ServerAddress.h"

#include <QDate>
#include <QString>

#include <optional>

namespace plankora::stockmend {

// How a run ended; Plankora reads it from the exit status.
enum ExitStatus : int {
    kFinished = 0,
    kCannotOpen = 2,      // a database could not be opened
    kUpgradeFailed = 3,   // the dealer database's schema could not be brought up to date
    kMergeFailed = 4,     // a merge step failed; the steps before it stay
    // The translation file's catalogue is older than the one the dealer's
    // was last merged from: nothing was merged, and the error says how to
    // update this workstation.
    kOlderCatalogue = 5,
    // The translation file holds a value the dealer's catalogue cannot take:
    // nothing was merged, and the error names the product, the field, the
    // value and the file.
    kCatalogueRefused = 6,
};

struct RunResult {
    int status = kFinished;
    QString error;   // what went wrong, for the operator
    QString report;  // what the withdrawals removed and kept; empty when nothing new
};

inline const QString kCriticalErrorMessage = QStringLiteral("The Plankora database must be fixed before operating this program!");
inline const QString kCriticalErrorTitle = QStringLiteral("Critical Error");

// The two databases of a run: the dealer database, a file or a database on
// a server as Plankora.INI says, and the translation database, always a
// file of this workstation.
struct RunDatabases {
    db::DatabaseLocation dealer;
    QString translationPath;

    // The translation file of the database folder (a folder text ending in
    // "/") and the dealer database given, or else the dealer file beside it.
    static RunDatabases inFolder(const QString& databaseFolder, const std::optional<db::DatabaseLocation>& dealer = std::nullopt);
};

// Checks and compacts both databases where that can be done (compaction is
// in place and waits for other connections; a damaged file is left to
// DBRepair), and reports nothing. The dealer database is compacted at most
// once a day and records the day as its last compaction; on a server it is
// only tidied by the server (its statistics refreshed, the space of deleted
// rows made free for reuse).
void RepairAndCompactDatabases(const RunDatabases& databases, const QDate& today = QDate::currentDate());

// One run: check and compact, open both, bring the schemas up to date,
// merge. On a server each merge step runs in the server's transactions.
RunResult RunStockmend(const RunDatabases& databases, const QDate& today = QDate::currentDate());

}  // namespace plankora::stockmend
