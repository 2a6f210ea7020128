// DBRepair: checks the dealer database and compacts it; a damaged one is
// rebuilt from what can still be read. Plankora runs it at start when the
// last run did not end in order.

#include "core/config/Folders.h"
#include "core/db/Database.h"
#include "core/schema/Schema.h"

#include <QCoreApplication>

#include <cstdio>

using namespace plankora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path = GetDirectory(QStringLiteral("Database")) + QStringLiteral("Plankora.mdb");
    try {
        bool sound = false;
        try {
            auto dealer = schema::openDatabase(schema::Kind::Dealer, path);
            sound = dealer.integrityCheck();
            if (sound)
                dealer.compact();
        } catch (const db::DbError& e) {
            if (e.number() != db::err::Damaged)
                throw;
        }
        if (!sound) {
            schema::repairDatabaseFile(path, schema::Kind::Dealer);
            std::printf("DBRepair: %s was damaged and has been rebuilt\n", qPrintable(path));
        }
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "DBRepair: %s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
