#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace plankora {

// Shown when the program cannot go on as it should: the error's title and
// information, and Close (which ends the program) or, when offered, Continue.
class frmUnexpectedError : public QDialog {
    Q_OBJECT
public:
    explicit frmUnexpectedError(QWidget* parent = nullptr);

    // Fills the dialog and shows it modally; true when the operator chose
    // Continue, false for Close.
    bool HandleError(const QString& title, const QString& info, bool showContinue);

    QLabel* lblTitle;
    QPlainTextEdit* txtErrorMessage;
    QLabel* lblSupportMessage;
    QPushButton* cmdContinue;
    QPushButton* cmdClose;
};

}  // namespace plankora
