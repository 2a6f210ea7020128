#pragma once

#include "core/db/Database.h"
#include "core/db/QueryDef.h"
#include "core/db/TableDef.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace plankora::schema {

// The kinds of database file the program keeps.
enum class Kind {
    Dealer,       // Plankora.mdb
    Messages,     // TEXT.STM
    Defaults,     // DEFAULTS.STM and FACTORY.STM
    Print,        // Plankora Printing.mdb
    Translation,  // XltProd.stm and the shipped update ProdXLT.stm
};

// One step of a schema: brings a database from the step's version - 1 to its
// version. A fresh file runs every step; an older one the steps it lacks.
using Step = std::function<void(db::Database&)>;

struct Module {
    Kind kind;
    QString description;
    int applicationId;  // marks the file as this kind of database
    bool wal;           // several processes write it at once
    std::vector<Step> steps;
    db::QueryTable queries;  // handed to every connection of the kind

    int version() const { return static_cast<int>(steps.size()); }
};

const Module& module(Kind kind);

// Makes a new database file of the kind with its whole schema. Refuses to
// overwrite an existing file.
db::Database createDatabase(Kind kind, const QString& path);
// The same on a server: makes the schema in an empty server database
// (refused when it already holds tables). Only the dealer database lives on
// a server; the other kinds stay files on each workstation.
db::Database createDatabase(Kind kind, const db::DatabaseLocation& location);
// The two halves of createDatabase, for a caller that makes the schema
// inside a transaction of its own (so that a failure leaves nothing of it):
// opening the new file or the empty server database, where the server gets
// the layer's own tables (db::Database::undoCreation takes them back), and
// making the kind's whole schema in it.
db::Database openForCreation(Kind kind, const db::DatabaseLocation& location);
void makeSchema(db::Database& database, Kind kind);

// Opens a database of the kind with the options it needs. A file that holds
// no schema at all (an empty database) is refused as damaged.
db::Database openDatabase(Kind kind, const QString& path, bool readOnly = false);
db::Database openDatabase(Kind kind, const db::DatabaseLocation& location, bool readOnly = false);

// Runs the steps an older file lacks, each in a transaction of its own.
// Returns the number of steps run. A file of a newer version than this
// program knows raises an error and is left alone.
int upgrade(db::Database& database, Kind kind);

// Whether the file was made by a newer program, whose steps this one lacks.
bool isNewerThanProgram(db::Database& database, Kind kind);

// Whether the file is of the kind (a file made before kinds were marked
// counts as any kind).
bool isOfKind(db::Database& database, Kind kind);

// The steps of each kind, one file each.
std::vector<Step> dealerSteps();
std::vector<Step> messagesSteps();
std::vector<Step> defaultsSteps();
std::vector<Step> printSteps();
std::vector<Step> translationSteps();

// The dealer database's steps and stored queries with parameters, one file
// a part of the catalogue.
void createCatalogueTables(db::Database& d);
// The notes by which an interrupted catalogue merge finds the rows it added.
void createCatalogueMergeJournal(db::Database& d);
// The links between the maker's catalogue and the dealer's rows, in the
// dealer database (see CatalogueLinks.h).
void shareCatalogueLinks(db::Database& d);
// The version of the maker's catalogue the dealer's was last merged from.
void keepCatalogueVersion(db::Database& d);
db::QueryTable catalogueQueries();
// Customers, locations, addresses, orders, their items and design-job levels.
void createOrderTables(db::Database& d);
// The orders the order picker lists.
void createOrderPickerView(db::Database& d);
db::QueryTable orderQueries();
// The cut history the deduction of a cut plan writes, and the widening of
// the plot-label columns of older files.
void createCutHistoryTables(db::Database& d);
void widenPlotLabels(db::Database& d);
// The history's own columns, so that it outlives the stock lengths,
// products and orders it names.
void keepHistoryOfDeletedRows(db::Database& d);
// The views the cut list and the shipping ticket read, and their removal
// before a step changes the tables under them.
void createReportViews(db::Database& d);
void dropReportViews(db::Database& d);
// The history queries of the cut, waste and purchase reports.
db::QueryTable historyQueries();
// Every stored query with parameters the dealer database offers.
db::QueryTable dealerQueries();

// Compacts the dealer database in place and records the day in the global
// default DateLastCompacted, which the start's reminder to compact reads.
// Every compaction of the dealer file goes through here, so the reminder only
// comes when the file really has not been compacted.
void compactDealerDatabase(db::Database& dealer, const QDate& today = QDate::currentDate());
// Records the day as the dealer file's last compaction (for a file rebuilt
// anew, which is as compact as a compacted one).
void recordDealerCompaction(db::Database& dealer, const QDate& today = QDate::currentDate());

// The work tables of the print database that the reports empty and fill:
// the only names a print table may be emptied by.
const QStringList& printTableNames();

// Table and column names of the small databases.
inline const QString kMessagesTable = QStringLiteral("KV-Dealer");
inline const QString kMessageNumber = QStringLiteral("Number");
inline const QString kMessageText = QStringLiteral("Text");
inline const QString kDefaultsTable = QStringLiteral("Default Settings");
inline const QString kDefaultsKey = QStringLiteral("Variable Name");
inline const QString kDefaultsData = QStringLiteral("Data");

}  // namespace plankora::schema

namespace plankora::schema {

// What a repair did: where the damaged file was kept, and a line for each
// table (rows kept, rows that could not be read or kept) and each row that
// refers to a row that was lost.
struct RepairReport {
    QString backupPath;
    QStringList notes;
};

// Repairs a damaged database file of the kind in its folder. The repair first
// makes sure no other process has the file open (FileInUse otherwise, and
// nothing is changed). It builds a fresh file of the kind in "DBTEMP.STM"
// beside it and copies into it every row that can still be read, whatever
// the order of the tables (relations are checked after the copy and rows that
// refer to lost rows are kept and reported). The damaged file is kept beside
// as a dated backup; only then is the rebuilt content written into the file.
// A leftover DBTEMP.STM is not overwritten: the repair fails. A dealer
// database of which nothing can be read is not replaced by an empty one
// (Damaged): only the set-up makes a new dealer database. Raises DbError on
// failure, leaving the damaged file as it was; where the disk fails once the
// rebuilt file is in place, the repair is done and its notes say what the
// disk holds.
RepairReport repairDatabaseFile(const QString& path, Kind kind);

inline const QString kRepairFileName = QStringLiteral("DBTEMP.STM");

}  // namespace plankora::schema
