// DBRepair: checks the dealer database and compacts it; a damaged one is
// rebuilt from what can still be read. Plankora runs it at start when the
// last run did not end in order. It touches the file only when no other
// workstation has it open. A dealer database on a server is checked and
// reported on, and never changed.

#include "DatabaseMaintenance.h"

#include "core/config/DealerLocation.h"
#include "core/config/Folders.h"
#include "core/config/ProgramLog.h"

#include <QCoreApplication>

#include <cstdio>
#include <stdexcept>

using namespace plankora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const ProgramLog log(QStringLiteral("DBRepair"));
    QString problem;
    std::optional<db::DatabaseLocation> dealer;
    try {
        dealer = dealerDatabaseLocation(GetDirectory(QStringLiteral("Database")), &problem);
    } catch (const std::runtime_error& e) {
        problem = QString::fromUtf8(e.what());  // a folder too long to be read whole
    }
    if (!dealer) {
        std::fprintf(stderr, "DBRepair: %s\n", qPrintable(problem));
        return 1;
    }
    const auto result = dbrepair::maintainDealerDatabase(*dealer);
    const bool fine = result.outcome == dbrepair::Outcome::Compacted || result.outcome == dbrepair::Outcome::Repaired ||
                      result.outcome == dbrepair::Outcome::Checked;
    for (const auto& line : result.lines)
        std::fprintf(fine ? stdout : stderr, "DBRepair: %s\n", qPrintable(line));
    switch (result.outcome) {
    case dbrepair::Outcome::Compacted:
    case dbrepair::Outcome::Repaired:
    case dbrepair::Outcome::Checked: return 0;
    case dbrepair::Outcome::InUse: return 2;
    case dbrepair::Outcome::Failed: break;
    }
    return 1;
}
