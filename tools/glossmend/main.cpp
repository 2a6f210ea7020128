// Glossmend: merges the shipped translation update ProdXLT.stm into the
// translation database XltProd.stm, both in the Database folder. The exit
// status tells the program that started it how the run ended; an error is
// written to standard error.

#include "TranslationMerge.h"

#include "core/config/Folders.h"
#include "tools/WaitWindow.h"
#include "core/schema/Schema.h"

#include <QApplication>

#include <cstdio>

using namespace plankora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    const auto frmWait = plankora::tools::showWaitWindow(QStringLiteral("Updating Translation Table, Please Wait..."));

    const QString folder = GetDirectory(QStringLiteral("Database"));
    int status = 0;
    try {
        auto target = schema::openDatabase(schema::Kind::Translation, folder + QStringLiteral("XltProd.stm"));
        auto source = schema::openDatabase(schema::Kind::Translation, folder + QStringLiteral("ProdXLT.stm"), true);
        schema::upgrade(target, schema::Kind::Translation);
        glossmend::MergeTranslationTables(target, source);
    } catch (const db::DbError& e) {
        std::fprintf(stderr, "Error %d: %s\n", e.number(), e.description().toUtf8().constData());
        status = 2;
    }
    frmWait->hide();
    return status;
}
