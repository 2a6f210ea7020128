// Lays out a Plankora installation from the built files:
//   PlankoraSetup [--stage FOLDER] [--install FOLDER]
// prints what it did and, last, the installation's Program folder.

#include "Installation.h"

#include "core/config/IniFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lays out a ready Plankora installation."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("stage"), QStringLiteral("Folder of the built programs and shipped files."),
                      QStringLiteral("folder"), QStringLiteral(PLANKORA_STAGE_DIR)});
    parser.addOption({QStringLiteral("install"), QStringLiteral("Installation folder."), QStringLiteral("folder"),
                      plankora::setup::defaultInstallFolder()});
    parser.process(app);
    try {
        const QString install = parser.value(QStringLiteral("install"));
        for (const auto& line : plankora::setup::layOutInstallation(parser.value(QStringLiteral("stage")), install,
                                                                    plankora::iniFilePath()))
            std::printf("%s\n", qPrintable(line));
        std::printf("%s\n", qPrintable(QDir(install).absoluteFilePath(QStringLiteral("Program"))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PlankoraSetup: %s\n", e.what());
        return 1;
    }
    return 0;
}
