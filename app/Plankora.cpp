// Plankora: the main program.

#include "app/Startup.h"
#include "app/WidgetPrompter.h"
#include "mainwindow/frmMain.h"

#include <QApplication>

using namespace plankora;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    WidgetPrompter prompter;
    std::unique_ptr<frmMain> mainWindow;
    PlankoraProgram program(prompter, [&](CApplication& app) {
        app.EnsureGlobalDefaults();
        program.RunProductUpdate();
        mainWindow = std::make_unique<frmMain>(app, [&] { program.ReleaseApplication(); });
        mainWindow->Form_Load();
        mainWindow->show();
    });
    try {
        if (!program.Main())
            return 0;
        const int code = qapp.exec();
        if (mainWindow)
            mainWindow->Form_Terminate();
        return code;
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}
