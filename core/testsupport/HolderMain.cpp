// A second process for tests: opens a database the way a workstation does
// and keeps it open, saving a row each time it is asked.
//   holder PATH      then on standard input: "save NAME",
//                    "lock TYPE OBJECT OPERATOR", "unlock TYPE OBJECT OPERATOR"
//                    or "quit"
// It answers "ready" once the file is open and, for each save or lock, the
// number of rows written or removed (0 when it failed, with the reason). A
// lock is the row a workstation writes into ResourceLocks for an operator
// who edits a record or uses a program function.

#include "core/db/Database.h"
#include "core/db/Recordset.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

using namespace plankora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    db::Database database;
    try {
        database = db::Database::open(QString::fromLocal8Bit(argv[1]), {.wal = true});
        // Read once, as a workstation does at start, so the file is in use.
        database.openRecordset(QStringLiteral("SELECT COUNT(*) FROM GlobalDefaults"));
    } catch (const db::DbError& e) {
        std::printf("failed %s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("save ", 0) == 0) {
            try {
                const int rows = database.execute(QStringLiteral("INSERT INTO GlobalDefaults (Identifier, Value) VALUES (?, 1)"),
                                                  {QString::fromStdString(line.substr(5))});
                std::printf("%d\n", rows);
            } catch (const db::DbError& e) {
                std::printf("0 %s\n", qPrintable(e.description()));
            }
            std::fflush(stdout);
        } else if (line.rfind("lock ", 0) == 0 || line.rfind("unlock ", 0) == 0) {
            const bool take = line[0] == 'l';
            const QStringList args = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            try {
                const QVariantList values = {args.value(1).toInt(), args.value(2).toInt(), args.value(3).toInt()};
                const int rows = database.execute(
                    take ? QStringLiteral("INSERT INTO ResourceLocks (LockType, ObjectID, OperatorID) VALUES (?, ?, ?)")
                         : QStringLiteral("DELETE FROM ResourceLocks WHERE LockType = ? AND ObjectID = ? AND OperatorID = ?"),
                    values);
                std::printf("%d\n", rows);
            } catch (const db::DbError& e) {
                std::printf("0 %s\n", qPrintable(e.description()));
            }
            std::fflush(stdout);
        } else if (line == "quit") {
            break;
        }
    }
    return 0;
}
