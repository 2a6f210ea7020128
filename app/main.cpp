// Plankora's start: finds the installation through Plankora.INI and opens the
// dealer database.

#include "core/config/IniFile.h"
#include "core/schema/Schema.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>

using namespace plankora;

int main(int argc, char** argv) {
    // Must exist before the message box below, since Qt widgets need an application object.
    QApplication app(argc, argv);
    IniFile ini(iniFilePath());
    const QString databaseFolder = ini.read("DIRECTORIES", "Database");
    try {
        // An empty folder makes QDir stand for the working directory, so the file name is then
        // resolved there.
        auto dealer = schema::openDatabase(schema::Kind::Dealer, QDir(databaseFolder).filePath("Plankora.mdb"));
        std::printf("Plankora: dealer database %s open (schema %d)\n", qPrintable(dealer.path()), dealer.userVersion());
    } catch (const db::DbError& e) {
        // Shown without a parent window; the exit code then tells the caller of the failure.
        QMessageBox::critical(nullptr, "Plankora", e.description());
        return 1;
    }
    return 0;
}
