#pragma once

#include "PatchwellRun.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace plankora::patchwell {

// The updater's one window: a frame with the status line and a picture, no
// buttons. Form_Load shows it, runs the whole update and closes it; the
// operator only answers the message boxes.
class frmPatchwell : public QDialog {
    Q_OBJECT
public:
    frmPatchwell(Prompter& prompter, PatchwellSettings settings, QWidget* parent = nullptr);

    // True when the installation was updated.
    bool Form_Load();

    PatchwellRun& run() { return run_; }

    QGroupBox* Frame1;
    QLabel* lblStatInfo;
    QLabel* Image1;
    QLineEdit* Text1;

private:
    void showStatus(const QString& text);

    PatchwellRun run_;
};

}  // namespace plankora::patchwell
