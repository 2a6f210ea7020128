// A second process for tests: opens a database the way a workstation does
// and keeps it open, writing into it on request.
//   holder PATH | holder server:ADDRESS     (ADDRESS as in Plankora.INI:
//                                            "host=... port=... dbname=... user=...")
// then on standard input, one command a line:
//   save NAME                      a row of GlobalDefaults
//   lock TYPE OBJECT OPERATOR      the row a workstation writes into
//   unlock TYPE OBJECT OPERATOR    ResourceLocks for an operator who edits a
//                                  record or uses a program function
//   hold KIND ID                   the mark of a running workstation
//                                  (Database::holdWhileRunning): 1 taken
//   order ID OPERATOR MS TEXT      the operator's save of an order's
//                                  description, stamped as a workstation
//                                  stamps it; the save's transaction stays
//                                  open MS milliseconds before it commits
//   exclusive MS                   a file's write lock (BEGIN EXCLUSIVE),
//                                  waited for at most MS milliseconds and
//                                  held until
//   release                        (its transaction ends, having written
//                                  nothing)
//   quit                           the database closed, as a workstation's
//                                  exit closes it; answers "threads N",
//                                  how many threads the process still runs
// It answers "ready" once the database is open and, for each command, the
// number of rows written or removed (0 when it failed, with the reason).

#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/db/ServerAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

using namespace plankora;

namespace {

db::Database openDatabase(const QString& where) {
    static const QLatin1String serverPrefix("server:");
    if (!where.startsWith(serverPrefix))
        return db::Database::open(where, {.wal = true});
    QString why;
    const auto address = db::ServerAddress::parse(where.mid(serverPrefix.size()), &why);
    if (!address)
        throw db::DbError(db::err::General, why);
    return db::Database::open(*address);
}

// Runs one command; the rows it wrote.
int run(db::Database& database, const QStringList& args) {
    const QString command = args.value(0);
    if (command == QLatin1String("save"))
        return database.execute(QStringLiteral("INSERT INTO GlobalDefaults (Identifier, Value) VALUES (?, 1)"), {args.value(1)});
    if (command == QLatin1String("lock") || command == QLatin1String("unlock")) {
        const QVariantList values = {args.value(1).toInt(), args.value(2).toInt(), args.value(3).toInt()};
        return database.execute(
            command == QLatin1String("lock")
                ? QStringLiteral("INSERT INTO ResourceLocks (LockType, ObjectID, OperatorID) VALUES (?, ?, ?)")
                : QStringLiteral("DELETE FROM ResourceLocks WHERE LockType = ? AND ObjectID = ? AND OperatorID = ?"),
            values);
    }
    if (command == QLatin1String("hold"))
        return database.holdWhileRunning(args.value(1).toInt(), args.value(2).toInt()) ? 1 : 0;
    if (command == QLatin1String("order")) {
        db::Transaction save(database);
        const int rows = database.execute(
            QStringLiteral("UPDATE \"Order\" SET Description = ?, LastModified = ?, LastModifiedBy = ? WHERE OrderID = ?"),
            {args.mid(4).join(QLatin1Char(' ')), QDateTime::currentDateTime(), args.value(2).toInt(), args.value(1).toInt()});
        QThread::msleep(args.value(3).toULong());
        save.commit();
        return rows;
    }
    if (command == QLatin1String("exclusive")) {
        database.setBusyTimeout(args.value(1).toInt());
        database.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        return 1;
    }
    if (command == QLatin1String("release")) {
        database.execute(QStringLiteral("ROLLBACK"));
        return 1;
    }
    throw db::DbError(db::err::General, QStringLiteral("unknown command '%1'").arg(command));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    db::Database database;
    try {
        database = openDatabase(QString::fromLocal8Bit(argv[1]));
        // Read once, as a workstation does at start, so the database is in use.
        database.openRecordset(QStringLiteral("SELECT COUNT(*) FROM GlobalDefaults"));
    } catch (const db::DbError& e) {
        std::printf("failed %s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList args = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (args.value(0) == QLatin1String("quit")) {
            database = db::Database();
            const auto threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
            std::printf("threads %lld\n", static_cast<long long>(threads));
            std::fflush(stdout);
            break;
        }
        try {
            std::printf("%d\n", run(database, args));
        } catch (const db::DbError& e) {
            // One line an answer: a server's reason comes in several.
            std::printf("0 %s\n", qPrintable(e.description().simplified()));
        }
        std::fflush(stdout);
    }
    return 0;
}
