#include "Schema.h"

#include "core/db/Recordset.h"

#include <QFileInfo>

namespace plankora::schema {

namespace {

// Rows that refer to a row that is not there.
int orphanRows(db::Database& database) {
    int count = 0;
    for (auto rs = database.openRecordset(QStringLiteral("PRAGMA foreign_key_check"), {}, db::RecordsetType::Snapshot); !rs.eof();
         rs.moveNext())
        ++count;
    return count;
}

Module makeModule(Kind kind) {
    switch (kind) {
    case Kind::Dealer:
        return {kind, QStringLiteral("dealer database"), 0x504B4401, true, dealerSteps(), dealerQueries()};
    case Kind::Messages:
        return {kind, QStringLiteral("messages catalogue"), 0x504B4402, false, messagesSteps(), {}};
    case Kind::Defaults:
        return {kind, QStringLiteral("defaults database"), 0x504B4403, false, defaultsSteps(), {}};
    case Kind::Print:
        return {kind, QStringLiteral("print database"), 0x504B4404, false, printSteps(), {}};
    case Kind::Translation:
        return {kind, QStringLiteral("translation database"), 0x504B4405, true, translationSteps(), {}};
    }
    throw std::logic_error("unknown database kind");
}

// The options a database of the kind is opened with. The statements sent to
// a dealer database are written down in the folder PLANKORA_STATEMENT_LOG
// names, when it names one, so that the tests can have a server prepare
// every statement the program sends.
db::OpenOptions optionsFor(Kind kind) {
    db::OpenOptions options;
    options.wal = module(kind).wal;
    options.queries = &module(kind).queries;
    if (kind == Kind::Dealer)
        options.statementLog = qEnvironmentVariable("PLANKORA_STATEMENT_LOG");
    return options;
}

}  // namespace

const Module& module(Kind kind) {
    static const Module modules[] = {makeModule(Kind::Dealer), makeModule(Kind::Messages), makeModule(Kind::Defaults),
                                     makeModule(Kind::Print), makeModule(Kind::Translation)};
    return modules[static_cast<int>(kind)];
}

db::Database openDatabase(Kind kind, const QString& path, bool readOnly) {
    return openDatabase(kind, db::DatabaseLocation::file(path), readOnly);
}

db::Database openDatabase(Kind kind, const db::DatabaseLocation& location, bool readOnly) {
    db::OpenOptions options = optionsFor(kind);
    options.readOnly = readOnly;
    db::Database database = db::Database::open(location, options);
    // A database with no schema at all is not an old one to bring up to
    // date: only the set-up makes a database of the kind.
    if (database.userVersion() == 0 && database.applicationId() == 0 && database.tableNames().isEmpty()) {
        database.close();
        throw db::DbError(db::err::Damaged, QStringLiteral("'%1' holds no tables: it is not a %2.")
                                                .arg(location.describe(), module(kind).description));
    }
    return database;
}

db::Database createDatabase(Kind kind, const QString& path) {
    return createDatabase(kind, db::DatabaseLocation::file(path));
}

db::Database createDatabase(Kind kind, const db::DatabaseLocation& location) {
    db::Database database = openForCreation(kind, location);
    makeSchema(database, kind);
    return database;
}

db::Database openForCreation(Kind kind, const db::DatabaseLocation& location) {
    if (!location.isServer() && QFileInfo::exists(location.path))
        throw db::DbError(db::err::General, QStringLiteral("'%1' exists already and is not replaced.").arg(location.path));
    if (location.isServer() && kind != Kind::Dealer)
        throw db::DbError(db::err::General, QStringLiteral("Only the dealer database is kept on a server."));
    db::OpenOptions options = optionsFor(kind);
    options.create = true;
    db::Database database = db::Database::open(location, options);
    if (location.isServer() && !database.tableNames().isEmpty()) {
        database.close();
        throw db::DbError(db::err::General,
                          QStringLiteral("The server database %1 holds tables already: Plankora makes its tables "
                                         "only in an empty database.").arg(location.describe()));
    }
    return database;
}

void makeSchema(db::Database& database, Kind kind) {
    database.setApplicationId(module(kind).applicationId);
    upgrade(database, kind);
}

bool isOfKind(db::Database& database, Kind kind) {
    const int id = database.applicationId();
    return id == 0 || id == module(kind).applicationId;
}

bool isNewerThanProgram(db::Database& database, Kind kind) { return database.userVersion() > module(kind).version(); }

int upgrade(db::Database& database, Kind kind) {
    const Module& m = module(kind);
    if (!isOfKind(database, kind))
        throw db::DbError(db::err::General, QStringLiteral("'%1' is not a %2.").arg(database.location().describe(), m.description));
    const int from = database.userVersion();
    if (from > m.version())
        throw db::DbError(db::err::General, QStringLiteral("'%1' was made by a newer version of Plankora (schema %2, this program knows %3).")
                                                .arg(database.location().describe()).arg(from).arg(m.version()));
    if (from == m.version())
        return 0;
    // A step may build a table anew, so relations stay still while the
    // steps run (the switch only takes effect outside a transaction); each
    // step checks before it commits that it has left no row without its
    // related row. Rows a file held without theirs before are not the
    // step's doing and do not stop it.
    // A server keeps every relation at all times, refusing any step that
    // would break one.
    const bool relationsSwitched = !database.isServer() && database.transactionDepth() == 0;
    // The steps' statements are not kept for the server's check: the
    // server suites run every step on a server themselves.
    database.keepStatements(false);
    if (relationsSwitched)
        database.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        for (int v = from; v < m.version(); ++v) {
            db::Transaction t(database);
            const int orphansBefore = relationsSwitched ? orphanRows(database) : 0;
            m.steps[static_cast<size_t>(v)](database);
            if (relationsSwitched && orphanRows(database) > orphansBefore)
                throw db::DbError(db::err::RelatedRecordRequired,
                                  QStringLiteral("Bringing '%1' up to date would leave rows without their related record.")
                                      .arg(database.location().describe()));
            database.setUserVersion(v + 1);
            t.commit();
        }
    } catch (...) {
        database.keepStatements(true);
        if (relationsSwitched)
            database.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    database.keepStatements(true);
    if (relationsSwitched)
        database.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    return m.version() - from;
}

}  // namespace plankora::schema
