// Plankora: the main program.

#include "app/Startup.h"
#include "app/WidgetPrompter.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"

#include <QApplication>

using namespace plankora;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    WidgetPrompter prompter;
    std::unique_ptr<frmSplash> splash;
    std::unique_ptr<frmMain> mainWindow;
    PlankoraProgram program(prompter, [&](CApplication& app) {
        frmSplash::Steps steps;
        steps.runProductUpdate = [&] { program.RunProductUpdate(); };
        steps.showMainWindow = [&] {
            // The main window gets the release as a callback, since program owns the application
            // object.
            mainWindow = std::make_unique<frmMain>(app, [&] { program.ReleaseApplication(); });
            mainWindow->Form_Load();
            mainWindow->show();
        };
        splash = std::make_unique<frmSplash>(app, steps);
        splash->Form_Load();
    });
    try {
        // A start refused by Main() ends with status 0; failures arrive as ProgramExit below.
        if (!program.Main())
            return 0;
        const int code = qapp.exec();
        // Still null when the run ended before the splash called showMainWindow.
        if (mainWindow)
            mainWindow->Form_Terminate();
        return code;
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}
