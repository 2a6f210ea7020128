#include "frmOperatorLogin.h"

#include "core/context/CError.h"

#include "UserSecurity.h"

#include "core/context/CoreContext.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

namespace {

QLineEdit* box(QWidget* parent, const char* name, int maxLength, bool password) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}

}  // namespace

frmOperatorLogin::frmOperatorLogin(CoreContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmOperatorLogin"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto msg = [&](int32_t n) { return context_.GetMessage(n); };

    txtLogin = box(this, "txtLogin", 15, false);
    txtFirstName = box(this, "txtFirstName", 25, false);
    txtLastName = box(this, "txtLastName", 25, false);
    lblLogin = label(this, "lblLogin", msg(13203), txtLogin);
    lblFirstName = label(this, "lblFirstName", msg(13204), txtFirstName);
    lblLastName = label(this, "lblLastName", msg(13205), txtLastName);

    fraPassword = new QGroupBox(msg(13206), this);
    fraPassword->setObjectName(QStringLiteral("fraPassword"));
    txtOldPassword = box(fraPassword, "txtOldPassword", 15, true);
    txtNewPassword = box(fraPassword, "txtNewPassword", 15, true);
    txtConfirmPassword = box(fraPassword, "txtConfirmPassword", 15, true);
    lblOldPassword = label(fraPassword, "lblOldPassword", msg(13207), txtOldPassword);
    lblNewPassword = label(fraPassword, "lblNewPassword", msg(13208), txtNewPassword);
    lblConfirmPassword = label(fraPassword, "lblConfirmPassword", msg(13209), txtConfirmPassword);
    auto* pwd = new QFormLayout(fraPassword);
    pwd->addRow(lblOldPassword, txtOldPassword);
    pwd->addRow(lblNewPassword, txtNewPassword);
    pwd->addRow(lblConfirmPassword, txtConfirmPassword);

    cmdOK = new QPushButton(msg(13201), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(msg(13202), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);

    lblCleared = new QLabel(msg(13213), this);
    lblCleared->setObjectName(QStringLiteral("lblCleared"));
    lblCleared->setWordWrap(true);
    lblCleared->setVisible(false);

    auto* names = new QFormLayout;
    names->addRow(lblLogin, txtLogin);
    names->addRow(lblFirstName, txtFirstName);
    names->addRow(lblLastName, txtLastName);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCleared);
    layout->addLayout(names);
    layout->addWidget(fraPassword);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, command([this] { SaveConfig(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, command([this] { reject(); }));
}

void frmOperatorLogin::reject() {
    cancelled_ = true;
    QDialog::reject();
}

void frmOperatorLogin::lock(QLineEdit* edit) {
    edit->setReadOnly(true);
    // A locked box takes the dialog's background, so it reads as not editable,
    // and Tab passes it by.
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    edit->setPalette(p);
    edit->setFocusPolicy(Qt::NoFocus);
}

void frmOperatorLogin::withoutOldPassword() {
    // Nothing can be typed there: the box is not shown at all.
    lock(txtOldPassword);
    if (auto* rows = qobject_cast<QFormLayout*>(fraPassword->layout()))
        rows->setRowVisible(txtOldPassword, false);
}

void frmOperatorLogin::LoadForm(std::shared_ptr<COperator> op) {
    operator_ = std::move(op);
    cancelled_ = false;
    if (operator_->IsNew()) {
        withoutOldPassword();
        setWindowTitle(context_.GetMessage(13210));
    } else {
        txtLogin->setText(operator_->Login());
        txtFirstName->setText(operator_->FirstName());
        txtLastName->setText(operator_->LastName());
        lock(txtLogin);
        lock(txtFirstName);
        lock(txtLastName);
        if (operator_->PasswordCleared()) {
            // There is no old password to type: the login took an empty one.
            withoutOldPassword();
            lblCleared->setVisible(true);
            setWindowTitle(context_.GetMessage(13212));
        } else {
            setWindowTitle(context_.GetMessage(13211));
        }
    }
}

void frmOperatorLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // An existing operator can only change the password: start there.
    if (operator_ && !operator_->IsNew())
        (txtOldPassword->isReadOnly() ? txtNewPassword : txtOldPassword)->setFocus();
    else
        txtLogin->setFocus();
}

void frmOperatorLogin::SaveConfig() {
    if (!operator_)
        return;
    const int32_t result = SaveOperatorConfig(context_, *operator_, txtLogin->text(), txtFirstName->text(), txtLastName->text(),
                                              txtOldPassword->text(), txtNewPassword->text(), txtConfirmPassword->text());
    if (result == 0) {
        cancelled_ = false;
        accept();
    }
}

}  // namespace plankora
