/*
 * Connects the widgets of the operator dialog to a UserSecurity object, which holds the operators
 * and carries out the loading, saving and deleting. Each way of showing the dialog goes through
 * Form_Load first, which lets it open or keeps it closed. After that the combo box drives the
 * work: a change of its index hands the fields to security_ for the operator shown so far, then
 * fills them from the one now selected. Adding and deleting reach the fields through that same
 * index change. While loading_ is set, the handlers for the combo box and the rights ignore
 * signals.
 */
#include "frmNetwork.h"

#include "frmOperatorLogin.h"

#include "core/context/CError.h"
#include "core/context/CoreContext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

namespace {

// Returns the pointer with its own type, so creating, naming and assigning a widget fit in one
// expression.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

frmNetwork::frmNetwork(CoreContext& context, QWidget* parent) : QDialog(parent), context_(context), security_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmNetwork"));
    // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back only
    // the title, so the dialog is left through OK, Cancel or the keyboard.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto msg = [&](int32_t n) { return context_.GetMessage(n); };
    setWindowTitle(msg(11400));

    cboCurUser = named(new QComboBox(this), "cboCurUser");
    cboCurUser->setEditable(false);
    lblCurUser = named(new QLabel(msg(11401), this), "lblCurUser");
    lblCurUser->setBuddy(cboCurUser);
    cmdAdd = named(new QPushButton(msg(3003), this), "cmdAdd");
    cmdDelete = named(new QPushButton(msg(3005), this), "cmdDelete");
    txtFirstName = named(new QLineEdit(this), "txtFirstName");
    txtLastName = named(new QLineEdit(this), "txtLastName");
    lblFirstName = named(new QLabel(msg(11409), this), "lblFirstName");
    lblFirstName->setBuddy(txtFirstName);
    lblLastName = named(new QLabel(msg(11410), this), "lblLastName");
    lblLastName->setBuddy(txtLastName);
    fraRights = named(new QGroupBox(msg(11404), this), "fraRights");
    chkAdmin = named(new QCheckBox(msg(11405), fraRights), "chkAdmin");
    chkOrder = named(new QCheckBox(msg(3002), fraRights), "chkOrder");
    chkCutOpt = named(new QCheckBox(msg(11406), fraRights), "chkCutOpt");
    chkInv = named(new QCheckBox(msg(11407), fraRights), "chkInv");
    auto* rights = new QVBoxLayout(fraRights);
    for (QCheckBox* b : {chkAdmin, chkOrder, chkCutOpt, chkInv})
        rights->addWidget(b);
    cmdClearPwd = named(new QPushButton(msg(11411), this), "cmdClearPwd");
    cmdClearUserLocks = named(new QPushButton(msg(11412), this), "cmdClearUserLocks");
    cmdClearDBLocks = named(new QPushButton(msg(11408), this), "cmdClearDBLocks");
    cmdOK = named(new QPushButton(msg(2), this), "cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = named(new QPushButton(msg(3), this), "cmdCancel");

    auto* top = new QHBoxLayout;
    top->addWidget(lblCurUser);
    top->addWidget(cboCurUser, 1);
    top->addWidget(cmdAdd);
    top->addWidget(cmdDelete);
    auto* names = new QFormLayout;
    names->addRow(lblFirstName, txtFirstName);
    names->addRow(lblLastName, txtLastName);
    auto* locks = new QVBoxLayout;
    locks->addWidget(cmdClearPwd);
    locks->addWidget(cmdClearUserLocks);
    locks->addWidget(cmdClearDBLocks);
    locks->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(fraRights);
    middle->addLayout(locks);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(names);
    layout->addLayout(middle);
    layout->addWidget(buttons);
    // The window follows the layout's size hint, so it adapts when showWhatCloseDoes changes the
    // caption of Cancel.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Connected while the combo box is still empty: Form_Load relies on this signal to fill the
    // fields as entries arrive.
    connect(cboCurUser, qOverload<int>(&QComboBox::currentIndexChanged), this, command([this] { cboCurUser_Click(); }));
    // clicked comes from the user's action and not from setChecked, so filling the boxes from an
    // operator does not ask for the right to change them.
    for (QCheckBox* b : {chkAdmin, chkOrder, chkCutOpt, chkInv})
        connect(b, &QCheckBox::clicked, this, command([this, b] { rightsClicked(b); }));
    connect(cmdAdd, &QPushButton::clicked, this, command([this] { cmdAdd_Click(); }));
    connect(cmdDelete, &QPushButton::clicked, this, command([this] { cmdDelete_Click(); }));
    connect(cmdClearPwd, &QPushButton::clicked, this, command([this] {
        if (cboCurUser->currentIndex() >= 0)
            security_.ClearPassword(selectedID());
        showWhatCloseDoes();
    }));
    connect(cmdClearUserLocks, &QPushButton::clicked, this, command([this] {
        if (cboCurUser->currentIndex() >= 0)
            security_.ClearUserLocks(selectedID());
        showWhatCloseDoes();
    }));
    connect(cmdClearDBLocks, &QPushButton::clicked, this, command([this] {
        security_.ClearAllLocks();
        showWhatCloseDoes();
    }));
    // The box's accepted signal stays unconnected; cmdOK_Click saves first and then calls accept
    // itself. Cancel goes straight to reject, without handing over the fields.
    connect(cmdOK, &QPushButton::clicked, this, command([this] { cmdOK_Click(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, command([this] { reject(); }));
}

// Loading comes before QDialog::exec, so a refusal returns Rejected without entering the event
// loop.
int frmNetwork::exec() {
    if (!Form_Load())
        return QDialog::Rejected;
    return QDialog::exec();
}

void frmNetwork::open() {
    if (Form_Load())
        QDialog::open();
}

// Hiding passes straight through; only showing depends on Form_Load. exec and open also arrive
// here through QDialog, and find the dialog already loaded.
void frmNetwork::setVisible(bool visible) {
    if (visible && !Form_Load())
        return;
    QDialog::setVisible(visible);
}

bool frmNetwork::Form_Load() {
    if (loaded_)
        return true;
    if (!security_.MayOpen())
        return false;
    try {
        security_.Load();
    } catch (const std::exception& e) {
        // Without its operators the dialog has nothing to show: it stays closed.
        CError(context_.prompter()).Handle(QStringLiteral("Form_Load"), e);
        return false;
    }
    // Set only after Load has succeeded, so a refused or failed opening is tried again next time,
    // while a later show keeps the entries and the edits.
    loaded_ = true;
    loading_ = true;
    cboCurUser->clear();
    loading_ = false;
    // loading_ is off here, and Qt selects the first item added to an empty combo box, so that
    // operator is loaded at once. With ids 4, 7 and 9 and operator 7 logged in, adding 4 loads 4;
    // then findData gives 1, and setting that index loads 7. Had it given 0, the index would not
    // change and the operator would already be loaded.
    for (const auto& e : security_.Entries())
        cboCurUser->addItem(e.login, e.id);
    const int mine = context_.Operator() ? cboCurUser->findData(context_.Operator()->OperatorID()) : -1;
    if (mine >= 0)
        cboCurUser->setCurrentIndex(mine);
    else if (cboCurUser->count() > 0 && cboCurUser->currentIndex() < 0)
        cboCurUser->setCurrentIndex(0);
    if (cboCurUser->currentIndex() >= 0 && !security_.Current())
        cboCurUser_Click();
    return true;
}

// Without a selection the data is an invalid variant and this gives 0, so callers check
// currentIndex first.
int32_t frmNetwork::selectedID() const { return cboCurUser->currentData().toInt(); }

OperatorScreen frmNetwork::screen() const {
    return {txtFirstName->text(), txtLastName->text(), chkAdmin->isChecked(), chkOrder->isChecked(), chkCutOpt->isChecked(),
            chkInv->isChecked()};
}

// Used when no operator is selected, as after the last one has been deleted.
void frmNetwork::ClearPermissions() {
    loading_ = true;
    for (QCheckBox* b : {chkAdmin, chkOrder, chkCutOpt, chkInv})
        b->setChecked(false);
    loading_ = false;
}

void frmNetwork::LoadCurrentOperator(int32_t id) {
    security_.LoadCurrentOperator(id);
    const auto op = security_.Current();
    if (!op)
        return;
    txtFirstName->setText(op->FirstName());
    txtLastName->setText(op->LastName());
    loading_ = true;
    chkAdmin->setChecked(op->IsAdmin());
    chkOrder->setChecked(op->OrderRights());
    chkCutOpt->setChecked(op->CutRights());
    chkInv->setChecked(op->InvRights());
    loading_ = false;
}

void frmNetwork::cboCurUser_Click() {
    if (loading_)
        return;
    if (cboCurUser->currentIndex() < 0) {
        ClearPermissions();
        return;
    }
    // The combo box already points to the new operator, but the fields still hold the former one's
    // values. Saving must therefore come before loading, which overwrites them.
    security_.SaveCurrentOperator(screen());
    LoadCurrentOperator(selectedID());
    cmdClearUserLocks->setEnabled(!security_.IsCurrentUser(selectedID()));
    showWhatCloseDoes();
}

// Called after each action that may have written. The caption only changes in one direction: once
// replaced, it stays so until the dialog is destroyed.
void frmNetwork::showWhatCloseDoes() {
    if (security_.Wrote())
        cmdCancel->setText(context_.GetMessage(11008));
}

void frmNetwork::rightsClicked(QCheckBox* box) {
    if (loading_)
        return;
    // The box has already switched when clicked arrives, so a refusal turns it back: a ticked box
    // that was just cleared is ticked again.
    if (!security_.MayChangeRights()) {
        loading_ = true;
        box->setChecked(!box->isChecked());
        loading_ = false;
    }
}

void frmNetwork::cmdAdd_Click() {
    try {
        auto op = std::make_shared<COperator>(context_);
        frmOperatorLogin dialog(context_, this);
        dialog.LoadForm(op);
        dialog.exec();
        // An operator still new after the dialog was not stored, so it gets no entry in the list.
        if (dialog.Cancelled() || op->IsNew())
            return;
        // Comes before the entry is added, because selecting the entry makes cboCurUser_Click load
        // the operator by its id. If this throws, the list stays as it was.
        security_.AddOperator(op);
        showWhatCloseDoes();
        cboCurUser->addItem(op->Login(), op->OperatorID());
        // The new entry is the last: with three operators before, it gets index 3. Selecting it
        // also saves the fields of the operator shown until now.
        cboCurUser->setCurrentIndex(cboCurUser->count() - 1);
    } catch (const std::exception& e) {
        CError(context_.prompter()).Handle(QStringLiteral("cmdAdd_Click"), e);
    }
}

void frmNetwork::cmdDelete_Click() {
    if (!security_.DeleteCurrent())
        return;
    showWhatCloseDoes();
    // Removing the selected item makes Qt select a neighbour and signal it, which would save and
    // load in the middle of the removal. Index -1 then makes the later step to 0 a real change, so
    // the signal comes even if the neighbour had already moved to row 0.
    loading_ = true;
    cboCurUser->removeItem(cboCurUser->currentIndex());
    cboCurUser->setCurrentIndex(-1);
    loading_ = false;
    if (cboCurUser->count() > 0)
        cboCurUser->setCurrentIndex(0);
    else
        ClearPermissions();
}

void frmNetwork::cmdOK_Click() {
    // Only the operator on screen is left to save; the others were handed over when the selection
    // moved away from them.
    security_.SaveCurrentOperator(screen());
    accept();
}

}  // namespace plankora
