#pragma once

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plankora {

class COperator;
class CoreContext;

// A new operator's login, names and password, or the change of an existing
// operator's password. The dialog checks and saves the operator itself; the
// caller reads Cancelled. For an operator whose password was cleared it is
// the prompt for a new one: no old password, and the new one not empty.
class frmOperatorLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmOperatorLogin(CoreContext& context, QWidget* parent = nullptr);

    bool Cancelled() const { return cancelled_; }
    void LoadForm(std::shared_ptr<COperator> op);

    QLabel *lblLogin, *lblFirstName, *lblLastName, *lblOldPassword, *lblNewPassword, *lblConfirmPassword;
    // Shown only when a cleared password is replaced: why the prompt comes.
    QLabel* lblCleared;
    QLineEdit *txtLogin, *txtFirstName, *txtLastName, *txtOldPassword, *txtNewPassword, *txtConfirmPassword;
    QGroupBox* fraPassword;
    QPushButton *cmdOK, *cmdCancel;

    // Cancel, Escape and the window's close alike.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveConfig();
    void lock(QLineEdit* box);
    void withoutOldPassword();

    CoreContext& context_;
    std::shared_ptr<COperator> operator_;
    bool cancelled_ = false;
};

}  // namespace plankora
