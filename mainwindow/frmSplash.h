#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace plankora {

class CApplication;
class ctlTextBoxPlus;

// The first form: finishes the start (global defaults, the compaction
// reminder, the catalogue update) and then logs the operator in.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    struct Steps {
        std::function<void()> runProductUpdate;  // Stockmend, waited for
        std::function<void()> showMainWindow;    // after a successful login
    };

    frmSplash(CApplication& app, Steps steps, QWidget* parent = nullptr);

    // The load: everything up to enabling OK and Cancel.
    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    ctlTextBoxPlus* txtUserName;
    ctlTextBoxPlus* txtPassword;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QLabel* lblVersion;
    QLabel* lblReminder;

private:
    void LoadCaptions();
    void ShowWarnings();

    CApplication& app_;
    Steps steps_;
};

}  // namespace plankora
