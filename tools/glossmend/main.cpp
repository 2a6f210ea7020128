// Glossmend: merges the shipped translation update ProdXLT.stm into the
// translation database XltProd.stm, both in the Database folder, and gives
// the links of its new rows to the dealer database where Plankora.INI puts
// it. The exit status tells the program that started it how the run ended;
// an error is written to standard error. PLANKORA_KILL_AT lets a test stop
// it at a moment of its merge (KillPoints.h).

#include "TranslationMerge.h"

#include "core/config/DealerLocation.h"
#include "core/config/Folders.h"
#include "core/config/ProgramLog.h"
#include "core/config/KillPoints.h"
#include "tools/WaitWindow.h"
#include "core/schema/Schema.h"

#include <QApplication>

#include <cstdio>
#include <stdexcept>

using namespace plankora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const ProgramLog log(QStringLiteral("Glossmend"));

    const auto frmWait = plankora::tools::showWaitWindow(QStringLiteral("Updating Translation Table, Please Wait..."));

    KillPoints killPoints = KillPoints::fromEnvironment();
    int status = 0;
    try {
        QString problem;
        std::optional<db::DatabaseLocation> dealerLocation;
        QString folder;
        try {
            folder = GetDirectory(QStringLiteral("Database"));
            dealerLocation = dealerDatabaseLocation(folder, &problem);
        } catch (const std::runtime_error& e) {
            problem = QString::fromUtf8(e.what());  // a folder too long to be read whole
        }
        if (!dealerLocation)
            throw db::DbError(db::err::CannotOpen, problem);
        auto target = schema::openDatabase(schema::Kind::Translation, folder + QStringLiteral("XltProd.stm"));
        auto source = schema::openDatabase(schema::Kind::Translation, folder + QStringLiteral("ProdXLT.stm"), true);
        auto dealer = schema::openDatabase(schema::Kind::Dealer, *dealerLocation);
        schema::upgrade(target, schema::Kind::Translation);
        // The same upgrade as Plankora's start, which keeps the links.
        schema::upgrade(dealer, schema::Kind::Dealer);
        glossmend::MergeTranslationUpdate(target, source, dealer, killPoints.checkpoint());
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "Error %d: %s\n", e.number(), e.description().toUtf8().constData());
        status = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 2;
    }
    frmWait->hide();
    return status;
}
