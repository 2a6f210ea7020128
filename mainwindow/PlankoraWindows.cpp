/*
 * Builds the splash and hands it the start's remaining steps as callbacks, one of which creates,
 * loads and shows the main window that terminate() later ends.
 */
#include "PlankoraWindows.h"

#include "model/CProductGroup.h"

#include "frmMain.h"
#include "frmSplash.h"

#include "controls/FormConventions.h"
#include "app/Startup.h"

#include <QApplication>

namespace plankora {

PlankoraWindows::PlankoraWindows() : conventions_(std::make_unique<FormConventions>()) {
    qApp->installEventFilter(conventions_.get());
}

// Defined here, where the form types are complete, because unique_ptr cannot delete the types the
// header only declares.
PlankoraWindows::~PlankoraWindows() = default;

void PlankoraWindows::showSplash(CApplication& app, PlankoraProgram& program) {
    frmSplash::Steps steps;
    steps.runProductUpdate = [&program] { program.RunProductUpdate(); };
    // Captured by reference: app and program must still exist whenever a step runs.
    steps.showMainWindow = [this, &app, &program] {
        mainWindow_ = std::make_unique<frmMain>(app, [&program] { program.ReleaseApplication(); });
        mainWindow_->Form_Load();
        mainWindow_->show();
    };
    // The catalogue, the largest part of the window's load, is read while
    // the password is checked.
    steps.readForMainWindow = [&app] { app.ProductGroups().LoadAllProducts(); };
    steps.endAfterError = [&program](const QString& title, const std::exception& error) {
        program.EndAfterError(title, error);
    };
    splash_ = std::make_unique<frmSplash>(app, steps);
    splash_->Form_Load();
}

void PlankoraWindows::terminate() {
    // Still null if the showMainWindow step never ran.
    if (mainWindow_)
        mainWindow_->Form_Terminate();
}

}  // namespace plankora
