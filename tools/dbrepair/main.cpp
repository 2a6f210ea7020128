// DBRepair: checks the dealer database and compacts it; a damaged one is
// rebuilt from what can still be read. Plankora runs it at start when the
// last run did not end in order. It touches the file only when no other
// workstation has it open.

#include "DatabaseMaintenance.h"

#include "core/config/Folders.h"

#include <QCoreApplication>

#include <cstdio>

using namespace plankora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path = GetDirectory(QStringLiteral("Database")) + QStringLiteral("Plankora.mdb");
    const auto result = dbrepair::maintainDealerDatabase(path);
    const bool fine = result.outcome == dbrepair::Outcome::Compacted || result.outcome == dbrepair::Outcome::Repaired;
    for (const auto& line : result.lines)
        std::fprintf(fine ? stdout : stderr, "DBRepair: %s\n", qPrintable(line));
    switch (result.outcome) {
    case dbrepair::Outcome::Compacted:
    case dbrepair::Outcome::Repaired: return 0;
    case dbrepair::Outcome::InUse: return 2;
    case dbrepair::Outcome::Failed: break;
    }
    return 1;
}
