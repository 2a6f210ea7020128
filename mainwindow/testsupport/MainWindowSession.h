#pragma once

#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"
#include "mainwindow/PlankoraWindows.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace plankora {
class CApplication;
class PlankoraProgram;
class frmMain;
class frmSplash;
}  // namespace plankora

namespace plankora::test {

// A new installation in a folder of its own, the program started on it and
// the first administrator logged in: the main window as an operator finds
// it at the start of the day. Messages and questions go to the scripted
// prompter. The dealer database is on the test server in a run of the
// suites on the server, else the installation's file.
class MainWindowSession {
public:
    // Shared: a second operator, Pat Other (login "pat", every right), is
    // on the dealer database before the start, so the program runs with
    // record and function locks; otherOperatorID() is Pat's.
    enum class Operators { One, Shared };
    // ThroughProxy: on the server, the program reaches its dealer database
    // through a proxy the test can break (proxy()); dealerLocation() still
    // reaches it directly.
    enum class Link { Direct, ThroughProxy };
    // beforeStart runs on the new dealer database (where it is given) before
    // the program starts, e.g. to change the first administrator's rights.
    explicit MainWindowSession(Operators operators = Operators::One,
                               const std::function<void(const db::DatabaseLocation& dealer)>& beforeStart = {},
                               Link link = Link::Direct);
    ~MainWindowSession();
    MainWindowSession(const MainWindowSession&) = delete;
    MainWindowSession& operator=(const MainWindowSession&) = delete;

    // False (with the reason in failure()) when the start or the login did
    // not reach the main window.
    bool started() const { return window() != nullptr; }
    QString failure() const { return failure_; }

    frmMain* window() const { return windows_->mainWindow(); }
    CApplication& app() const;

    // The first administrator's password, chosen at the set-up.
    static QString firstAdministratorPassword();

    db::DatabaseLocation dealerLocation() const { return dealer_.location(dir_.file("plankora")); }
    // Runs SQL on the dealer database through a connection of its own.
    void dealerExecute(const QString& sql, const QVariantList& params = {}) const;
    int otherOperatorID() const { return otherOperatorID_; }
    // Another process with the dealer database open, as a second workstation
    // (see DatabaseHolder::lock for its record and function locks).
    std::unique_ptr<DatabaseHolder> otherWorkstation() const;

    // The operator closes the window: its unload and end run.
    void closeWindow();

    // The dealer database on the test server taken out of reach and brought
    // back (ServerOutage); none when it is a file, which cannot go away.
    std::unique_ptr<ServerOutage> outage() const;
    // The proxy between the program and its dealer database on the server
    // (Link::ThroughProxy); none on a file or with a direct link.
    ServerProxy* proxy() const { return proxy_.get(); }
    // Whether a message tells, in Plankora's words, that the dealer database
    // cannot be reached and what that stopped: naming the server, without a
    // word of the driver's (test::saysOutOfReach).
    ::testing::AssertionResult saysOutOfReach(const ScriptedPrompter::Shown& shown, OutOfReach stopped = OutOfReach::Save) const;

    // The program ends (its window closed, as above) and starts again on the
    // same installation; logIn then works the login window as a person would
    // (types, presses OK, answers what comes up). False when the start did not
    // reach the login window; started() tells whether the login reached the
    // main window.
    using LogIn = std::function<void(frmSplash& splash)>;
    bool startAgain(const LogIn& logIn);
    // The program ends as it does once its window is closed (the window's
    // end runs); startAgain starts it again.
    void end();
    // The login window while no main window has taken over from it.
    frmSplash* splash() const { return windows_->splash(); }

    ScriptedPrompter prompter;

private:
    bool start(const LogIn& logIn);

    TempFolder dir_;
    InstallationDealer dealer_;
    std::unique_ptr<ServerProxy> proxy_;
    QByteArray previousConfig_;
    std::unique_ptr<PlankoraWindows> windows_ = std::make_unique<PlankoraWindows>();
    std::unique_ptr<PlankoraProgram> program_;
    QString failure_;
    int otherOperatorID_ = 0;
};

}  // namespace plankora::test
