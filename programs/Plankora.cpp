// Plankora: the main program.

#include "app/Startup.h"
#include "app/WidgetPrompter.h"
#include "core/config/ProgramLog.h"
#include "mainwindow/PlankoraWindows.h"

#include <QApplication>

using namespace plankora;

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const ProgramLog log(QStringLiteral("Plankora"));
    WidgetPrompter prompter;
    PlankoraWindows windows;
    // The callback holds windows and program by reference; windows is declared first, so it
    // outlives program.
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    try {
        // A false result ends the program with code 0, before the event loop starts.
        if (!program.Main())
            return 0;
        const int code = qapp.exec();
        windows.terminate();
        return code;
    } catch (const ProgramExit& exit) {
        // Thrown within the block above, it carries the exit code.
        return exit.code;
    }
}
