// Glossmend: merges the shipped translation update ProdXLT.stm into the
// translation database XltProd.stm, both in the Database folder. The exit
// status tells the program that started it how the run ended; an error is
// written to standard error.

#include "TranslationMerge.h"

#include "core/config/Folders.h"
#include "core/schema/Schema.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace plankora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget frmWait;
    frmWait.setObjectName(QStringLiteral("frmWait"));
    frmWait.setWindowTitle(QStringLiteral("Please Wait"));
    auto* lblLabel = new QLabel(QStringLiteral("Updating Translation Table, Please Wait..."), &frmWait);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    QFont font = lblLabel->font();
    font.setBold(true);
    font.setPointSizeF(13.5);
    lblLabel->setFont(font);
    auto* layout = new QVBoxLayout(&frmWait);
    layout->addWidget(lblLabel);
    frmWait.show();
    QApplication::processEvents();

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
    frmWait.hide();
    return status;
}
