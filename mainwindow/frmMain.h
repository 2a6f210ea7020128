#pragma once

#include <QMainWindow>

#include <functional>

class QAction;
class QDateEdit;
class QTabWidget;

namespace plankora {

class CApplication;

// The main window: the program's only top-level form once an operator has
// logged in; its end is the end of the run.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // onTerminate releases the application object once the window has done
    // with it.
    frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent = nullptr);
    ~frmMain() override;

    void Form_Load();
    // The end of the window: the operator's locks go, the dealer database is
    // closed and the application object released.
    void Form_Terminate();

    QString helpFile() const { return helpFile_; }

    QTabWidget* tabMain;
    QDateEdit* dtpHistoryCutoffDate;
    QAction* mnuFileExit;
    QAction* mnuHelpAbout;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void mnuHelpAbout_Click();

    CApplication* app_;
    std::function<void()> onTerminate_;
    QString helpFile_;
    bool terminated_ = false;
};

}  // namespace plankora
