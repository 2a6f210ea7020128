#pragma once

#include "app/HelpDocument.h"

#include <QDialog>

#include <exception>

#include <functional>

class QLabel;
class QPushButton;

namespace plankora {

class CApplication;
class ctlTextBoxPlus;

// The first form: finishes the start (global defaults, the compaction
// reminder, the catalogue update) and then logs the operator in. Shown
// modeless; Enter presses OK and Escape Cancel, as in any dialog.
class frmSplash : public QDialog {
    Q_OBJECT
public:
    struct Steps {
        std::function<void()> runProductUpdate;  // Stockmend, waited for
        std::function<void()> showMainWindow;    // after a successful login
        // An error that leaves the program unable to go on after a login.
        std::function<void(const QString& title, const std::exception& error)> endAfterError;
        std::function<void()> readForMainWindow;  // while the password is checked
    };

    frmSplash(CApplication& app, Steps steps, QWidget* parent = nullptr);

    // The load: everything up to enabling OK and Cancel.
    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    // Escape: Cancel, once Cancel is enabled.
    void reject() override;

    // The help window, once F1 opened the help's page on logging in.
    frmHelp* helpWindow() const { return help_.window(); }

    static constexpr auto kMainWindowErrorTitle = "Error opening the main window";

    ctlTextBoxPlus* txtUserName;
    ctlTextBoxPlus* txtPassword;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLabel* lblVersion;
    QLabel* lblReminder;
    // What the login waits for, while it waits long (a run that may have
    // ended being watched, a server slow to answer); empty otherwise.
    QLabel* lblWait;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadCaptions();
    void ShowWarnings();
    // Told by the dealer database while a statement of the login waits.
    void tellWaiting(const QString& text);

    CApplication& app_;
    Steps steps_;
    HelpDocument help_;
};

}  // namespace plankora
