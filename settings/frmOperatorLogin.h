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
// caller reads Cancelled.
class frmOperatorLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmOperatorLogin(CoreContext& context, QWidget* parent = nullptr);

    bool Cancelled() const { return cancelled_; }
    void LoadForm(std::shared_ptr<COperator> op);

    QLabel *lblLogin, *lblFirstName, *lblLastName, *lblOldPassword, *lblNewPassword, *lblConfirmPassword;
    QLineEdit *txtLogin, *txtFirstName, *txtLastName, *txtOldPassword, *txtNewPassword, *txtConfirmPassword;
    QGroupBox* fraPassword;
    QPushButton *cmdOK, *cmdCancel;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveConfig();
    void lock(QLineEdit* box);

    CoreContext& context_;
    std::shared_ptr<COperator> operator_;
    bool cancelled_ = false;
};

}  // namespace plankora
