// Stockmend: brings the maker's catalogue from the translation database into
// the dealer's product groups, products and stock lengths. Plankora runs it
// at every start and reads the outcome: the exit status, the report of what
// withdrawals removed and kept on standard output, an error on standard
// error.

#include "StockmendRun.h"

#include "core/config/DealerLocation.h"
#include "core/config/Folders.h"
#include "core/config/ProgramLog.h"
#include "tools/WaitWindow.h"

#include <QApplication>

#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const plankora::ProgramLog log(QStringLiteral("Stockmend"));

    const auto frmWait = plankora::tools::showWaitWindow(QStringLiteral("Updating Plankora Database, Please Wait..."));

    // The dealer database where Plankora.INI puts it; the translation
    // database is always the file in the database folder.
    QString folder;
    QString problem;
    std::optional<plankora::db::DatabaseLocation> dealer;
    try {
        folder = plankora::GetDirectory(QStringLiteral("Database"));
        dealer = plankora::dealerDatabaseLocation(folder, &problem);
    } catch (const std::runtime_error& e) {
        problem = QString::fromUtf8(e.what());  // a folder too long to be read whole
    }
    if (!dealer) {
        frmWait->hide();
        std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
        return plankora::stockmend::kCannotOpen;
    }
    const auto result = plankora::stockmend::RunStockmend(plankora::stockmend::RunDatabases::inFolder(folder, dealer));
    frmWait->hide();
    if (!result.report.isEmpty())
        std::fputs(result.report.toUtf8().constData(), stdout);
    if (!result.error.isEmpty())
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
    return result.status;
}
