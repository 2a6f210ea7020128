#pragma once

#include <memory>

namespace plankora {

class CApplication;
class FormConventions;
class PlankoraProgram;
class frmMain;
class frmSplash;

// The program's top-level forms: the splash that finishes the start and
// logs the operator in, and the main window it hands over to.
class PlankoraWindows {
public:
    PlankoraWindows();
    ~PlankoraWindows();

    // The last step of the start.
    void showSplash(CApplication& app, PlankoraProgram& program);
    // After the event loop: the main window's end, when it was shown.
    void terminate();

    frmSplash* splash() const { return splash_.get(); }
    frmMain* mainWindow() const { return mainWindow_.get(); }

private:
    // The rules every window keeps, for as long as the windows live.
    std::unique_ptr<FormConventions> conventions_;
    std::unique_ptr<frmSplash> splash_;
    std::unique_ptr<frmMain> mainWindow_;
};

}  // namespace plankora
