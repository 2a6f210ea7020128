#pragma once

#include <QDate>
#include <QString>

namespace plankora::stockmend {

// How a run ended; Plankora reads it from the exit status.
enum ExitStatus : int {
    kFinished = 0,
    kCannotOpen = 2,      // a database could not be opened
    kUpgradeFailed = 3,   // the dealer database's schema could not be brought up to date
    kMergeFailed = 4,     // a merge step failed; the steps before it stay
};

struct RunResult {
    int status = kFinished;
    QString error;   // what went wrong, for the operator
    QString report;  // what the withdrawals removed and kept; empty when nothing new
};

inline const QString kCriticalErrorMessage = QStringLiteral("The Plankora database must be fixed before operating this program!");
inline const QString kCriticalErrorTitle = QStringLiteral("Critical Error");

// Checks and compacts both databases of the folder where that can be done
// (compaction is in place and waits for other connections; a damaged file
// is left to DBRepair), and reports nothing. A compacted dealer database
// records the day as its last compaction.
void RepairAndCompactDatabases(const QString& databaseFolder, const QDate& today = QDate::currentDate());

// One run on the databases of the folder (a folder text ending in "/"):
// check and compact, open both, bring the schemas up to date, merge.
RunResult RunStockmend(const QString& databaseFolder, const QDate& today = QDate::currentDate());

}  // namespace plankora::stockmend
