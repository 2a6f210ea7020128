#pragma once

#include "UserSecurity.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;

namespace plankora {

class CoreContext;

// User security: the operators, their names and rights, new operators,
// deletion, cleared passwords and stale record locks. For administrators only.
// The dialog fills itself as it is shown, however it is shown (exec, open,
// show): it is never seen empty, and for an operator who is no administrator
// it tells so and stays closed.
class frmNetwork : public QDialog {
    Q_OBJECT
public:
    explicit frmNetwork(CoreContext& context, QWidget* parent = nullptr);

    int exec() override;
    void open() override;
    void setVisible(bool visible) override;

    UserSecurity& security() { return security_; }

    QLabel *lblCurUser, *lblFirstName, *lblLastName;
    QComboBox* cboCurUser;
    QLineEdit *txtFirstName, *txtLastName;
    QGroupBox* fraRights;
    QCheckBox *chkAdmin, *chkOrder, *chkCutOpt, *chkInv;
    QPushButton *cmdAdd, *cmdDelete, *cmdClearPwd, *cmdClearUserLocks, *cmdClearDBLocks, *cmdOK, *cmdCancel;

private:
    // Checks the logged-in operator's right and fills the dialog, once; false
    // for an operator who is no administrator.
    bool Form_Load();
    void cboCurUser_Click();
    void rightsClicked(QCheckBox* box);
    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdOK_Click();
    OperatorScreen screen() const;
    void LoadCurrentOperator(int32_t id);
    void ClearPermissions();
    int32_t selectedID() const;
    // Once something is written, Cancel can no longer take it back: it
    // closes, and says so.
    void showWhatCloseDoes();

    CoreContext& context_;
    UserSecurity security_;
    bool loading_ = false;
    bool loaded_ = false;
};

}  // namespace plankora
