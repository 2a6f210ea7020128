#include "frmSplash.h"

#include "app/CApplication.h"
#include "app/Release.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/CError.h"
#include "core/context/Locks.h"
#include "core/context/Login.h"
#include "settings/frmOperatorLogin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <optional>

namespace plankora {

frmSplash::frmSplash(CApplication& app, Steps steps, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), app_(app), steps_(std::move(steps)) {
    const auto command = [&prompter = app_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(kAppTitle);
    setAttribute(Qt::WA_DeleteOnClose, false);

    txtUserName = new ctlTextBoxPlus(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtUserName->setMaxLength(15);
    txtPassword = new ctlTextBoxPlus(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setMaxLength(15);
    txtPassword->setContentsFormat(ctlTextBoxPlus::Password);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setEnabled(false);
    lblVersion = new QLabel(this);
    lblReminder = new QLabel(this);
    lblReminder->setWordWrap(true);
    lblReminder->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setWordWrap(true);
    lblWait->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room kept from the start for what the login may wait for, so that the
    // form seldom has to grow while nothing but painting runs.
    lblWait->setMinimumHeight(4 * lblWait->fontMetrics().lineSpacing());

    Label2->setBuddy(txtUserName);
    Label3->setBuddy(txtPassword);

    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, command([this] {
        help_.setProgramPath(app_.ProgramPath());
        help_.open(QStringLiteral("start.html"), app_.prompter(), app_.AppName());
    }));

    auto* title = new QLabel(QStringLiteral("<h1>Plankora</h1>"), this);
    auto* fields = new QGridLayout;
    fields->addWidget(Label2, 0, 0);
    fields->addWidget(txtUserName, 0, 1);
    fields->addWidget(Label3, 1, 0);
    fields->addWidget(txtPassword, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblVersion);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(fields);
    layout->addWidget(lblReminder);
    layout->addWidget(lblWait);
    layout->addLayout(buttons);

    setTabOrder(txtUserName, txtPassword);
    setTabOrder(txtPassword, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    connect(cmdOK, &QPushButton::clicked, this, command([this] { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { cmdCancel_Click(); }));
}

namespace {

// The hourglass for as long as the load runs, also when it fails.
struct LoadCursor {
    LoadCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~LoadCursor() {
        if (active)
            QApplication::restoreOverrideCursor();
    }
    void restore() {
        if (active)
            QApplication::restoreOverrideCursor();
        active = false;
    }
    bool active = true;
};

}  // namespace

void frmSplash::Form_Load() {
    LoadCursor cursor;
    app_.EnsureGlobalDefaults();
    LoadCaptions();
    show();
    app_.prompter().letEventsRun();

    QVariant lastUser;
    if (app_.GetDefault(QStringLiteral("frmLogin_UserName"), true, lastUser))
        txtUserName->setText(lastUser.toString());

    app_.prompter().letEventsRun();
    if (steps_.runProductUpdate)
        steps_.runProductUpdate();
    app_.prompter().letEventsRun();
    app_.prompter().letEventsRun();

    cursor.restore();
    raise();
    activateWindow();
    app_.prompter().letEventsRun();
    cmdOK->setEnabled(true);
    cmdCancel->setEnabled(true);
    txtUserName->setFocus();
    if (!txtUserName->text().isEmpty())
        txtPassword->setFocus();
}

void frmSplash::LoadCaptions() {
    Label2->setText(app_.GetMessage(11301));
    Label3->setText(app_.GetMessage(11302));
    cmdOK->setText(app_.GetMessage(2));
    cmdCancel->setText(app_.GetMessage(3));
    lblVersion->setText(versionText(app_));
    ShowWarnings();
}

void frmSplash::ShowWarnings() {
    lblReminder->setText(CompactionReminderDue(app_, QDate::currentDate()) ? app_.GetMessage(13330) : QString());
}

void frmSplash::cmdOK_Click() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cmdOK->setEnabled(false);
    for (int i = 0; i < 3; ++i)
        app_.prompter().letEventsRun();
    std::optional<LoginOutcome> outcome;
    try {
        // A cleared password: the operator chooses a new one before going on.
        const auto chooseNewPassword = [this](const std::shared_ptr<COperator>& op) {
            QApplication::restoreOverrideCursor();
            frmOperatorLogin prompt(app_, this);
            prompt.LoadForm(op);
            prompt.exec();
            QApplication::setOverrideCursor(Qt::WaitCursor);
            return !prompt.Cancelled();
        };
        // A login that waits for the dealer database (the mark of a run that
        // may have ended watched for some seconds, a server slow to answer)
        // says what it waits for and keeps the splash painted meanwhile; the
        // main window tells its own.
        app_.Database().setWaitNotice([splash = QPointer<frmSplash>(this)](const QString& text) {
            if (splash)
                splash->tellWaiting(text);
        });
        outcome = AttemptLogin(app_, txtUserName->text(), txtPassword->text(), chooseNewPassword, steps_.readForMainWindow);
    } catch (const std::exception& e) {
        app_.Error().Handle(QStringLiteral("cmdOK_Click"), e);
    }
    QApplication::restoreOverrideCursor();
    if (outcome == LoginOutcome::LoggedIn) {
        try {
            if (steps_.showMainWindow)
                steps_.showMainWindow();
        } catch (const std::exception& e) {
            // Without its main window the program cannot go on: the login is
            // undone and the program ends in order.
            try {
                ClearCurrentOperatorLocks(app_);
            } catch (const std::exception&) {
            }
            app_.setOperator(nullptr);
            if (steps_.endAfterError)
                steps_.endAfterError(QString::fromLatin1(kMainWindowErrorTitle), e);
            close();
            return;
        }
        close();
        return;
    }
    cmdOK->setEnabled(true);
    // The entry to correct takes the focus, its text selected so that the
    // next keys replace it: the name when no operator has it, else the
    // password.
    ctlTextBoxPlus* correct = outcome == LoginOutcome::NoSuchOperator ? txtUserName : txtPassword;
    correct->setFocus(Qt::OtherFocusReason);
    correct->setSelStart(0);
    correct->setSelLength(static_cast<int>(correct->text().size()));
    app_.prompter().letEventsRun();
}

void frmSplash::tellWaiting(const QString& text) {
    if (lblWait->text() != text) {
        lblWait->setText(text);
        layout()->activate();
        // Grown at once where the text needs more lines than are kept for it.
        if (const int needed = heightForWidth(width()); needed > height())
            resize(width(), needed);
    }
    repaint();
}

void frmSplash::cmdCancel_Click() { close(); }

void frmSplash::reject() {
    if (cmdCancel->isEnabled())
        cmdCancel_Click();
}

void frmSplash::closeEvent(QCloseEvent* event) {
    // Closing unloads the form, whoever asks; a dialog's close would only
    // count as Escape.
    event->accept();
}

}  // namespace plankora
