#include "core/context/COperator.h"
#include "core/context/CoreContext.h"
#include "core/context/Locks.h"
#include "core/context/Login.h"

#include "core/config/IniFile.h"
#include "core/db/Recordset.h"
#include "core/db/ServerMarks.h"
#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <barrier>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>

using namespace plankora;

namespace {

class OperatorsTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.stores().OpenDatabases(); }

    // A workstation of its own on the same installation.
    std::unique_ptr<CoreContext> workstation() {
        auto c = std::make_unique<CoreContext>(prompter);
        c->stores().OpenDatabases();
        return c;
    }
    std::shared_ptr<COperator> addOperator(const QString& login, const QString& password = QString(), bool admin = false) {
        auto op = std::make_shared<COperator>(ctx);
        op->setLogin(login);
        op->setFirstName(login + "first");
        op->setLastName(login + "last");
        op->setIsAdmin(admin);
        if (!password.isEmpty())
            op->setPassword(password);
        op->save();
        return op;
    }
    // As a login leaves it: the operator set, and the operator's mark held.
    void logIn(CoreContext& c, const std::shared_ptr<COperator>& op) {
        auto own = std::make_shared<COperator>(c);
        ASSERT_EQ(own->Load(op->OperatorID()), 0);
        c.setOperator(own);
        ASSERT_TRUE(c.Database().holdWhileRunning(kLockLogin, op->OperatorID()));
    }
    int lockRows() { return ctx.Database().openTable("ResourceLocks").recordCount(); }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CoreContext ctx{prompter};
};

TEST_F(OperatorsTest, SingleUserModeFollowsTheNumberOfOperatorRows) {
    // Operators 1 and 2 are built in: two rows.
    EXPECT_TRUE(ctx.SingleUserMode());
    ctx.Operators();
    EXPECT_TRUE(ctx.SingleUserMode());

    addOperator("three");
    auto three = workstation();
    EXPECT_TRUE(three->SingleUserMode());
    EXPECT_EQ(three->Operators().Count(), 3);  // holding three ends it for the run
    EXPECT_FALSE(three->SingleUserMode());

    auto early = workstation();
    early->Operators();  // before the first decision: no lasting effect
    EXPECT_TRUE(early->SingleUserMode());

    addOperator("four");
    EXPECT_FALSE(workstation()->SingleUserMode());
}

TEST_F(OperatorsTest, LocksAreTakenOnceRefusedToOthersAndClearedAtExit) {
    auto anna = addOperator("anna");
    auto ben = addOperator("ben");
    auto first = workstation();
    auto second = workstation();
    logIn(*first, anna);
    logIn(*second, ben);
    ASSERT_FALSE(first->SingleUserMode());

    EXPECT_TRUE(SetDBLock(*first, kLockOrder, 17, anna->OperatorID()));
    EXPECT_TRUE(SetDBLock(*first, kLockOrder, 17, anna->OperatorID()));  // the same operator again
    EXPECT_EQ(lockRows(), 1);

    EXPECT_FALSE(SetDBLock(*second, kLockOrder, 17, ben->OperatorID()));
    EXPECT_EQ(GetDBLockOwner(*second, kLockOrder, 17), anna->OperatorID());
    ClearDBLock(*second, kLockOrder, 17, ben->OperatorID());  // not his: nothing goes
    EXPECT_EQ(lockRows(), 1);
    EXPECT_EQ(GetDBLockOwner(*second, kLockOrder, 99), 0);

    // A holder the other workstation has never read is still a refusal.
    auto carl = addOperator("carl");
    auto third = workstation();
    logIn(*third, carl);
    ASSERT_TRUE(SetDBLock(*third, kLockProduct, 5, carl->OperatorID()));
    second->Operators();
    EXPECT_FALSE(SetDBLock(*second, kLockProduct, 5, ben->OperatorID()));

    // Function and login locks use object ids that are not rows.
    EXPECT_TRUE(SetDBLock(*first, kLockFunction, 0, anna->OperatorID()));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(SetDBLock(*first, kLockProduct, 0, anna->OperatorID()));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Programming Error - object ID in SetDBLock is zero or less!");

    ClearCurrentOperatorLocks(*first);
    EXPECT_EQ(GetDBLockOwner(*second, kLockOrder, 17), 0);
    EXPECT_EQ(lockRows(), 1);  // carl's stays
}

// Many locks taken together answer as SetDBLock takes each alone: free ones
// and the operator's own are held, another operator's are refused (in the
// order given, each once); given back together, only the operator's own go.
TEST_F(OperatorsTest, LocksTakenTogetherAreRefusedAndGivenBackAsEachAlone) {
    auto anna = addOperator("anna");
    auto ben = addOperator("ben");
    auto first = workstation();
    auto second = workstation();
    logIn(*first, anna);
    logIn(*second, ben);
    ASSERT_TRUE(SetDBLock(*first, kLockOrder, 1, anna->OperatorID()));
    ASSERT_TRUE(SetDBLock(*second, kLockProduct, 7, ben->OperatorID()));
    ASSERT_TRUE(SetDBLock(*second, kLockOrder, 3, ben->OperatorID()));

    using Key = ErrorSubject::LockKey;
    const std::vector<Key> wanted{{kLockOrder, 3}, {kLockOrder, 1}, {kLockOrder, 2}, {kLockProduct, 7}, {kLockOrder, 3}, {kLockProduct, 8}};
    const auto refused = SetDBLocks(*first, wanted, anna->OperatorID());
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].lockType, kLockOrder);
    EXPECT_EQ(refused[0].objectID, 3);
    EXPECT_EQ(refused[1].lockType, kLockProduct);
    EXPECT_EQ(refused[1].objectID, 7);
    for (const auto& [type, id, owner] : {std::tuple{kLockOrder, 1, anna->OperatorID()}, {kLockOrder, 2, anna->OperatorID()},
                                          {kLockProduct, 8, anna->OperatorID()}, {kLockProduct, 7, ben->OperatorID()},
                                          {kLockOrder, 3, ben->OperatorID()}})
        EXPECT_EQ(GetDBLockOwner(ctx, type, id), owner) << type << "/" << id;
    EXPECT_EQ(lockRows(), 5);

    ClearDBLocks(*first, wanted, anna->OperatorID());
    EXPECT_EQ(lockRows(), 2);  // ben's stay
    EXPECT_EQ(GetDBLockOwner(ctx, kLockProduct, 7), ben->OperatorID());
}

TEST_F(OperatorsTest, SingleUserModeTakesNoLocksButClearsAnOperatorsRows) {
    auto anna = addOperator("anna");
    logIn(ctx, anna);
    ASSERT_TRUE(ctx.SingleUserMode());
    EXPECT_TRUE(SetDBLock(ctx, kLockOrder, 0, anna->OperatorID()));
    EXPECT_EQ(lockRows(), 0);
    EXPECT_TRUE(prompter.messages.empty());
    ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, ?, 3)", {anna->OperatorID()});
    ClearDBLock(ctx, kLockOrder, 3, anna->OperatorID());
    EXPECT_EQ(lockRows(), 1);
    ClearOperatorLocks(ctx, anna->OperatorID());
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(OperatorsTest, OperatorsValidateLoadInLoginOrderAndDelete) {
    auto op = std::make_shared<COperator>(ctx);
    EXPECT_EQ(op->Validate(), 16301);
    op->setLogin("zed");
    op->setFirstName("Zed");
    EXPECT_EQ(op->IsValid(), "False");
    EXPECT_EQ(op->Validate(), 16303);
    op->setLastName("Smith");
    op->save();
    EXPECT_GT(op->OperatorID(), 2);
    EXPECT_FALSE(op->IsDirty());
    op->setLastName("Smith");  // the same value: not dirty
    EXPECT_FALSE(op->IsDirty());
    EXPECT_EQ(op->Validate(), 0);  // its own login is no duplicate

    auto twin = std::make_shared<COperator>(ctx);
    twin->setLogin("ZED");
    twin->setFirstName("A");
    twin->setLastName("B");
    EXPECT_EQ(twin->Validate(), 16302);
    try {
        twin->save();
        FAIL() << "an invalid operator was saved";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::kObjectErrorBase + 16302);
    }

    auto quoted = addOperator("o'neil");
    COperator byName(ctx);
    EXPECT_EQ(byName.Load("o'neil"), 0);
    EXPECT_EQ(byName.OperatorID(), quoted->OperatorID());
    EXPECT_EQ(byName.Load(QString::number(op->OperatorID())), 0);  // a number loads by id
    EXPECT_EQ(byName.Login(), "zed");
    EXPECT_EQ(byName.Load("nobody"), 16304);
    EXPECT_EQ(byName.Login(), "zed");  // left as it was

    QStringList logins;
    for (const auto& member : ctx.Operators())
        logins << member->Login();
    EXPECT_EQ(logins, (QStringList{"catalogue", "o'neil", "support", "zed"}));
    EXPECT_THROW(ctx.Operators().Add(std::make_shared<COperator>(ctx)), RuntimeError);

    ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, ?, 3)", {op->OperatorID()});
    op->Delete();
    EXPECT_EQ(lockRows(), 0);
    EXPECT_THROW(op->Delete(), RuntimeError);  // its row is gone
}

TEST_F(OperatorsTest, PasswordsAreStoredOnlyAsHashes) {
    auto anna = addOperator("anna", "Secret-42");
    auto rs = ctx.Database().openRecordset("SELECT Password FROM Operator WHERE OperatorID = ?", {anna->OperatorID()});
    const QString stored = rs.value(0).toString();
    EXPECT_FALSE(stored.contains("Secret-42"));
    EXPECT_TRUE(stored.startsWith("$argon2id$"));
    COperator loaded(ctx);
    ASSERT_EQ(loaded.Load("anna"), 0);
    EXPECT_TRUE(loaded.VerifyPassword("  Secret-42 "));
    EXPECT_FALSE(loaded.VerifyPassword("secret-42"));
    COperator reserved(ctx);
    ASSERT_EQ(reserved.Load(2), 0);
    EXPECT_FALSE(reserved.VerifyPassword(""));
}

class LoginTest : public OperatorsTest {
protected:
    void SetUp() override {
        OperatorsTest::SetUp();
        admin = addOperator("boss", "Admin-Pass", true);
        clerk = addOperator("clerk", "Clerk-Pass");
        addOperator("spare");  // four rows and more: locks are taken
    }
    std::shared_ptr<COperator> admin, clerk;
};

// What the start reads meanwhile runs on this thread while the password is
// checked, only once an operator is found; its failure changes nothing of
// the login.
TEST_F(LoginTest, WhatIsReadWhileThePasswordIsCheckedRunsHereAndItsFailureChangesNothing) {
    auto ws = workstation();
    const auto caller = std::this_thread::get_id();
    int runs = 0;
    const auto meanwhile = [&] {
        ++runs;
        EXPECT_EQ(std::this_thread::get_id(), caller);
        throw std::runtime_error("the server went away");
    };
    EXPECT_EQ(AttemptLogin(*ws, "nobody", "x", {}, meanwhile), LoginOutcome::NoSuchOperator);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "clerk-pass", {}, meanwhile), LoginOutcome::WrongPassword);
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass", {}, meanwhile), LoginOutcome::LoggedIn);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(ws->CurrentUserID(), clerk->OperatorID());
}

TEST_F(LoginTest, LoginTrimsTheNameComparesThePasswordExactlyAndTakesTheLoginLock) {
    auto ws = workstation();
    EXPECT_EQ(AttemptLogin(*ws, "  clerk ", "clerk-pass"), LoginOutcome::WrongPassword);
    EXPECT_EQ(ws->Operator(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages.back().text, ws->GetMessage(13326));

    EXPECT_EQ(AttemptLogin(*ws, "  clerk ", " Clerk-Pass "), LoginOutcome::LoggedIn);
    ASSERT_NE(ws->Operator(), nullptr);
    EXPECT_EQ(ws->CurrentUserID(), clerk->OperatorID());
    EXPECT_EQ(GetDBLockOwner(*ws, kLockLogin, clerk->OperatorID()), clerk->OperatorID());
    QVariant remembered;
    ASSERT_TRUE(ws->GetDefault("frmLogin_UserName", false, remembered));
    EXPECT_EQ(remembered.toString(), "clerk");

    EXPECT_EQ(AttemptLogin(*ws, QString::number(admin->OperatorID()), "Admin-Pass"), LoginOutcome::LoggedIn);
    EXPECT_EQ(AttemptLogin(*ws, "nobody", "x"), LoginOutcome::NoSuchOperator);
    EXPECT_EQ(prompter.messages.back().text, ws->GetMessage(13325));
    EXPECT_EQ(AttemptLogin(*ws, "support", ""), LoginOutcome::WrongPassword);  // built in, no password
}

// Another running copy holds the operator's mark: the login is refused as
// already logged in. An administrator is asked first whether to go on; Yes
// still needs the mark, which that copy lets go at its exit.
TEST_F(LoginTest, AnOperatorAlreadyLoggedInIsRefusedWhileTheOtherCopyRunsAdministratorsToo) {
    auto first = workstation();
    ASSERT_EQ(AttemptLogin(*first, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    auto second = workstation();
    EXPECT_EQ(AttemptLogin(*second, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
    EXPECT_EQ(prompter.messages.back().text, second->GetMessage(13328));
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(second->Operator(), nullptr);  // a refused login leaves nobody logged in

    ASSERT_EQ(AttemptLogin(*first, "boss", "Admin-Pass"), LoginOutcome::LoggedIn);
    prompter.messages.clear();
    prompter.answers = {Prompter::Answer::No, Prompter::Answer::Yes};
    EXPECT_EQ(AttemptLogin(*second, "boss", "Admin-Pass"), LoginOutcome::AlreadyLoggedIn);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(AttemptLogin(*second, "boss", "Admin-Pass"), LoginOutcome::AlreadyLoggedIn);
    EXPECT_EQ(prompter.messages.back().text, second->GetMessage(13328));
    EXPECT_EQ(second->Operator(), nullptr);
    ASSERT_EQ(prompter.questions.size(), 2u);
    EXPECT_EQ(prompter.questions[0].text, second->GetMessage(13327));
    EXPECT_EQ(prompter.questions[1].text, second->GetMessage(13327));

    // The question stays up while the administrator exits the other copy.
    prompter.answers = {Prompter::Answer::Yes};
    prompter.onAsk = [&](const QString&) {
        ClearCurrentOperatorLocks(*first);
        first->Database().releaseHold(kLockLogin, admin->OperatorID());
        first.reset();
    };
    EXPECT_EQ(AttemptLogin(*second, "boss", "Admin-Pass"), LoginOutcome::LoggedIn);
    prompter.onAsk = {};
    ASSERT_NE(second->Operator(), nullptr);
    EXPECT_EQ(second->Operator()->OperatorID(), admin->OperatorID());
    EXPECT_EQ(ctx.Database().openRecordset("SELECT * FROM ResourceLocks WHERE LockType = 4 AND ObjectID = ?",
                                           {admin->OperatorID()}).recordCount(), 1);
}

// Two logins of one operator at the same moment, from two workstations
// (each in a thread of its own, as on two machines), over a network slow
// enough that each reads the lock rows before the other writes its own:
// exactly one goes in, every time and for every operator, and the other
// takes no mark and leaves no lock. Its exit takes the rows away.
TEST_F(LoginTest, TwoLoginsOfOneOperatorAtTheSameMomentLetExactlyOneIn) {
    if (ctx.Database().isServer())
        inst.dealerThroughProxy().setLatency(std::chrono::milliseconds(15));
    for (int round = 0; round < 10; ++round) {
        const bool byAdmin = round % 2 == 1;
        SCOPED_TRACE(testing::Message() << "round " << round << (byAdmin ? ", the administrator" : ", the clerk"));
        const std::shared_ptr<COperator>& who = byAdmin ? admin : clerk;
        std::barrier phase(3);
        std::array<std::optional<LoginOutcome>, 2> outcomes;
        std::array<QString, 2> told;
        std::array<QString, 2> failures;
        std::vector<std::thread> stations;
        for (size_t i = 0; i < 2; ++i) {
            stations.emplace_back([&, i] {
                test::ScriptedPrompter own;
                own.answers = {Prompter::Answer::Yes};
                std::unique_ptr<CoreContext> ws;
                try {
                    ws = std::make_unique<CoreContext>(own);
                    ws->stores().OpenDatabases();
                } catch (const std::exception& e) {
                    failures[i] = QString::fromUtf8(e.what());
                }
                phase.arrive_and_wait();  // released together
                try {
                    if (ws)
                        outcomes[i] = AttemptLogin(*ws, who->Login(), byAdmin ? "Admin-Pass" : "Clerk-Pass");
                } catch (const std::exception& e) {
                    failures[i] = QString::fromUtf8(e.what());
                }
                if (!own.messages.empty())
                    told[i] = own.messages.back().text;
                phase.arrive_and_wait();  // looked at
                phase.arrive_and_wait();  // its exit
                try {
                    if (ws && ws->Operator()) {
                        ClearCurrentOperatorLocks(*ws);
                        ws->Database().releaseHold(kLockLogin, who->OperatorID());
                    }
                } catch (const std::exception& e) {
                    failures[i] = QString::fromUtf8(e.what());
                }
                ws.reset();
            });
        }
        phase.arrive_and_wait();
        phase.arrive_and_wait();
        EXPECT_TRUE(failures[0].isEmpty() && failures[1].isEmpty()) << failures[0].toStdString() << failures[1].toStdString();
        const int in = int(outcomes[0] == LoginOutcome::LoggedIn) + int(outcomes[1] == LoginOutcome::LoggedIn);
        const int refused = int(outcomes[0] == LoginOutcome::AlreadyLoggedIn) + int(outcomes[1] == LoginOutcome::AlreadyLoggedIn);
        EXPECT_EQ(in, 1);
        EXPECT_EQ(refused, 1);
        const size_t loser = outcomes[0] == LoginOutcome::LoggedIn ? 1 : 0;
        EXPECT_EQ(told[loser], ctx.GetMessage(13328));
        EXPECT_EQ(GetDBLockOwner(ctx, kLockLogin, who->OperatorID()), who->OperatorID());
        EXPECT_EQ(ctx.Database().openRecordset("SELECT COUNT(*) FROM ResourceLocks").value(0).toInt(), 1);
        phase.arrive_and_wait();
        for (auto& station : stations)
            station.join();
        EXPECT_EQ(ctx.Database().openRecordset("SELECT COUNT(*) FROM ResourceLocks").value(0).toInt(), 0);
    }
}

// A login lock stays behind when a run ends without its exit (the program
// stopped, or the dealer database could not be reached at its end). A run
// holds its operator's mark for as long as it goes on: a lock whose run goes
// on refuses the login as before; one whose run has ended is taken over
// without a question, and that run's other locks go with it.
TEST_F(LoginTest, ALoginLockLeftByARunThatEndedDoesNotLockTheOperatorOut) {
    const int32_t id = clerk->OperatorID();
    auto lockRowsOf = [&](int32_t op) {
        return ctx.Database().openRecordset("SELECT COUNT(*) FROM ResourceLocks WHERE OperatorID = ?", {op}).value(0).toInt();
    };
    // The clerk is logged in at another workstation, which has an order open.
    test::DatabaseHolder other(inst.dealerLocation());
    ASSERT_TRUE(other.ready()) << other.failure().toStdString();
    ASSERT_TRUE(other.lock(kLockLogin, id, id));
    ASSERT_TRUE(other.lock(kLockOrder, 77, id));
    ASSERT_TRUE(other.hold(kLockLogin, id));
    auto ws = workstation();
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
    EXPECT_EQ(prompter.messages.back().text, ws->GetMessage(13328));
    EXPECT_EQ(lockRowsOf(id), 2);

    // That workstation stops at once; its rows stay, its mark goes with it.
    other.kill();
    EXPECT_EQ(lockRowsOf(id), 2);
    auto probe = workstation();
    // The server lets a session go soon after its process.
    ASSERT_TRUE(test::eventually([&] { return probe->Database().holdWhileRunning(kLockLogin, id); }));
    probe->Database().releaseHold(kLockLogin, id);
    prompter.messages.clear();
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(GetDBLockOwner(*ws, kLockLogin, id), id);
    EXPECT_EQ(lockRowsOf(id), 1);  // the ended run's order lock is gone

    // The run logged in now goes on: another workstation is refused again.
    auto third = workstation();
    EXPECT_EQ(AttemptLogin(*third, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
    EXPECT_EQ(prompter.messages.back().text, third->GetMessage(13328));
    // A refused login takes no mark: once this run has ended, the next login
    // goes through.
    ws.reset();
    EXPECT_EQ(AttemptLogin(*third, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
}

// On a file a run's mark is a lock the system keeps for its process on the
// mark file: a file left behind by a run that crashed is free whatever it
// holds, and the next login clears that run's locks without a question.
TEST_F(LoginTest, ADamagedMarkFileLeftByARunThatEndedLetsTheNextLoginIn) {
    if (ctx.Database().isServer())
        GTEST_SKIP() << "a server keeps no mark file";
    const int32_t id = clerk->OperatorID();
    const QString markFile = ctx.Database().path() + QStringLiteral(".hold-%1-%2").arg(kLockLogin).arg(id);
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\xff\xfe#!not a mark\x01\x02\x03 at all")},
        {"NULs", QByteArray(512, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the crashed run left: its login lock, an order it had open
        // and its mark file.
        ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?), (?, ?, ?)",
                               {kLockLogin, id, id, kLockOrder, id, 77});
        QFile file(markFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        prompter.messages.clear();
        auto ws = workstation();
        EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
        EXPECT_TRUE(prompter.messages.empty());
        EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), 0);
        // The new run holds the mark: another login is refused.
        auto other = workstation();
        EXPECT_EQ(AttemptLogin(*other, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
        // Its end lets it go; the file stays, free.
        ClearCurrentOperatorLocks(*ws);
        ws.reset();
        EXPECT_TRUE(QFileInfo::exists(markFile));
    }
}

// A login refused for its password keeps nothing open on the server: the
// session its operator's mark would have been kept on, made while the
// password was checked, goes with the refusal.
TEST_F(LoginTest, ALoginRefusedForItsPasswordKeepsNoSessionOpen) {
    if (!ctx.Database().isServer())
        GTEST_SKIP() << "a file has no sessions";
    auto ws = workstation();
    ws->Database();
    const auto sessions = [&] {
        return ctx.Database()
            .openRecordset("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()")
            .value(0)
            .toInt();
    };
    const int before = sessions();
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "clerk-pass"), LoginOutcome::WrongPassword);
    EXPECT_TRUE(test::eventually([&] { return sessions() == before; }));
    // The next login makes it again and holds the mark on it (a session
    // closed just before may take the server a moment to end).
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    EXPECT_TRUE(test::eventually([&] { return sessions() == before + 1; }));
}

// A workstation whose sessions the server ended (a restart, an
// administrator) goes on: it takes its mark again at once, so a login as the
// same operator elsewhere is refused and clears none of its locks, and its
// work goes on.
TEST_F(LoginTest, AWorkstationWhoseSessionsTheServerEndedKeepsItsLogin) {
    if (!ctx.Database().isServer())
        GTEST_SKIP() << "a file has no sessions to end";
    const int32_t id = clerk->OperatorID();
    auto ws = workstation();
    ASSERT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    ASSERT_TRUE(SetDBLock(*ws, kLockOrder, 77, id));
    // Every session but this test's own ends, the workstation's mark's too.
    ASSERT_GE(test::endSessionsBut(ctx.Database()), 2);

    auto second = workstation();
    prompter.messages.clear();
    EXPECT_EQ(AttemptLogin(*second, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_EQ(prompter.messages.back().text, second->GetMessage(13328));
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), id);
    EXPECT_EQ(GetDBLockOwner(ctx, kLockLogin, id), id);
    EXPECT_FALSE(ws->Database().holdTakenOver());
    ClearDBLock(*ws, kLockOrder, 77, id);
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), 0);
}

// A workstation cut off from the server while its operator logs in at
// another counts as ended once its mark has stayed free long enough: the
// login goes through and clears its locks. Back in reach, it finds its mark
// taken and is told its session was taken over: it writes nothing more, and
// its end leaves the operator's locks, now the other workstation's, alone.
TEST_F(LoginTest, AWorkstationCutOffWhileItsOperatorLogsInElsewhereIsToldItsSessionWasTakenOver) {
    if (!ctx.Database().isServer())
        GTEST_SKIP() << "a file has no network to cut";
    const int32_t id = clerk->OperatorID();
    test::ServerProxy& proxy = inst.dealerThroughProxy();
    auto cutOff = workstation();
    ASSERT_EQ(AttemptLogin(*cutOff, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    ASSERT_TRUE(SetDBLock(*cutOff, kLockOrder, 77, id));
    const QString cutOffServer = cutOff->Database().location().describe();
    // The other workstation reaches the server directly.
    IniFile(inst.iniPath()).write("DATABASE", "Server", inst.dealerLocation().server->toString());

    proxy.setDown(true);
    auto elsewhere = workstation();
    prompter.messages.clear();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(AttemptLogin(*elsewhere, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(db::server::kMarkEndedAfterMs));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), 0);
    ASSERT_TRUE(SetDBLock(*elsewhere, kLockOrder, 77, id));

    proxy.setDown(false);
    ASSERT_TRUE(test::eventually([&] { return cutOff->Database().holdTakenOver(); }));
    try {
        SetDBLock(*cutOff, kLockOrder, 78, id);
        ADD_FAILURE() << "a lock was written for a run taken over";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.number(), db::err::TakenOver);
        EXPECT_TRUE(e.description().contains("taken over")) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(cutOffServer)) << e.description().toStdString();
    }
    // It still reads what is stored.
    EXPECT_EQ(GetDBLockOwner(*cutOff, kLockOrder, 77), id);
    ClearCurrentOperatorLocks(*cutOff);
    cutOff.reset();
    EXPECT_EQ(GetDBLockOwner(ctx, kLockLogin, id), id);
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), id);
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 78), 0);
    auto third = workstation();
    EXPECT_EQ(AttemptLogin(*third, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
}

// On a file only a plain file is a mark. A link or a folder at the path of
// the operator's mark is refused, naming it, and nothing is written through
// the link; a mark file deleted while its workstation runs does not let a
// second login of the operator in, and that workstation's exit still
// takes its locks away.
TEST_F(LoginTest, AMarkFileThatIsNoPlainFileOrWasDeletedLetsNoSecondLoginIn) {
    if (ctx.Database().isServer())
        GTEST_SKIP() << "a server keeps no mark file";
    const int32_t id = clerk->OperatorID();
    const QString markFile = ctx.Database().path() + QStringLiteral(".hold-%1-%2").arg(kLockLogin).arg(id);
    const QString dealerFile = ctx.Database().path();
    const struct {
        const char* name;
        std::function<bool()> make;
        std::function<bool()> remove;
    } cases[] = {
        {"a link to the dealer database", [&] { return QFile::link(dealerFile, markFile); }, [&] { return QFile::remove(markFile); }},
        {"a folder", [&] { return QDir().mkdir(markFile); }, [&] { return QDir().rmdir(markFile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What a crashed run left beside it: its login lock.
        ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?)", {kLockLogin, id, id});
        ASSERT_TRUE(c.make());
        for (const bool lockLeft : {true, false}) {
            auto ws = workstation();
            try {
                AttemptLogin(*ws, "clerk", "Clerk-Pass");
                ADD_FAILURE() << "logged in";
            } catch (const db::DbError& e) {
                EXPECT_TRUE(e.description().contains(markFile)) << e.description().toStdString();
            }
            EXPECT_EQ(ws->Operator(), nullptr);
            if (lockLeft)
                ClearOperatorLocks(ctx, id);  // and with no lock left either
        }
        // Nothing written through the link: the dealer database is whole.
        QFile dealer(dealerFile);
        ASSERT_TRUE(dealer.open(QIODevice::ReadOnly));
        EXPECT_EQ(dealer.read(16), QByteArray("SQLite format 3", 16));
        EXPECT_TRUE(ctx.Database().integrityCheck());
        EXPECT_EQ(ctx.Database().openRecordset("SELECT COUNT(*) FROM ResourceLocks").value(0).toInt(), 0);
        ASSERT_TRUE(c.remove());
    }

    auto ws = workstation();
    ASSERT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    ASSERT_TRUE(SetDBLock(*ws, kLockOrder, 77, id));
    ASSERT_TRUE(QFile::remove(markFile));
    auto second = workstation();
    prompter.messages.clear();
    EXPECT_EQ(AttemptLogin(*second, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
    EXPECT_EQ(prompter.messages.back().text, second->GetMessage(13328));
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), id);
    ClearCurrentOperatorLocks(*ws);
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 77), 0);
    ws.reset();
    EXPECT_TRUE(QFileInfo::exists(markFile)) << "made again by its run";
    EXPECT_EQ(AttemptLogin(*second, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
}

// One operator alone at a workstation whose network is cut for two seconds
// and then comes back with the workstation's own ends of its connections
// reset (a Wi-Fi or VPN reconnect), while the server learns of the old
// ones only five seconds later: the run's mark is still held by its own
// earlier session, not by another run. It goes on: its saves go through,
// a login elsewhere is still refused, and its exit takes its locks away.
TEST_F(LoginTest, AWorkstationWhoseOwnConnectionsAreResetAfterACutSavesAgain) {
    if (!ctx.Database().isServer())
        GTEST_SKIP() << "a file has no network to cut";
    const int32_t id = clerk->OperatorID();
    test::ServerProxy& proxy = inst.dealerThroughProxy();
    auto ws = workstation();
    ASSERT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LoggedIn);
    for (int cut = 0; cut < 3; ++cut) {
        SCOPED_TRACE(cut);
        proxy.setFrozen(true);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        proxy.resetWorkstationSides(std::chrono::seconds(5));
        proxy.setFrozen(false);
        EXPECT_TRUE(SetDBLock(*ws, kLockOrder, 70 + cut, id));
        EXPECT_FALSE(ws->Database().holdTakenOver());
        EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, 70 + cut), id);
        auto elsewhere = workstation();
        EXPECT_EQ(AttemptLogin(*elsewhere, "clerk", "Clerk-Pass"), LoginOutcome::AlreadyLoggedIn);
    }
    EXPECT_TRUE(ws->Database().holdsNow(kLockLogin, id));
    ClearCurrentOperatorLocks(*ws);
    EXPECT_EQ(ctx.Database().openRecordset("SELECT COUNT(*) FROM ResourceLocks").value(0).toInt(), 0);
}

TEST_F(LoginTest, ARefusedLoginLockLeavesNobodyLoggedIn) {
    // The clerk's login lock row stands in another operator's name.
    ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (4, ?, ?)",
                           {admin->OperatorID(), clerk->OperatorID()});
    auto ws = workstation();
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass"), LoginOutcome::LockRefused);
    EXPECT_EQ(prompter.messages.back().text, ws->GetMessage(13329));
    EXPECT_EQ(ws->Operator(), nullptr);
    EXPECT_THROW(ws->CurrentUserID(), RuntimeError);
}

TEST_F(LoginTest, AClearedPasswordTakesAnEmptyOneOnceAndANewOneBeforeTheLogin) {
    ClearOperatorPassword(ctx, clerk->OperatorID());
    auto stored = [&] {
        return ctx.Database().openRecordset("SELECT Password FROM Operator WHERE OperatorID = ?", {clerk->OperatorID()})
            .value(0);
    };
    // Cleared is a marker of its own: an empty text, neither a hash nor NULL.
    ASSERT_FALSE(stored().isNull());
    EXPECT_EQ(stored().toString(), "");
    COperator cleared(ctx);
    ASSERT_EQ(cleared.Load(clerk->OperatorID()), 0);
    EXPECT_TRUE(cleared.PasswordCleared());
    EXPECT_FALSE(cleared.HasPassword());
    EXPECT_FALSE(cleared.VerifyPassword(""));
    EXPECT_FALSE(cleared.VerifyPassword("Clerk-Pass"));

    auto ws = workstation();
    int asked = 0;
    auto giveUp = [&](const std::shared_ptr<COperator>&) { return ++asked, false; };
    auto choose = [&](const std::shared_ptr<COperator>& op) {
        ++asked;
        op->setPassword("Clerk-New");
        op->save();
        return true;
    };
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-Pass", choose), LoginOutcome::WrongPassword);  // the old one is gone
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "", {}), LoginOutcome::NoNewPassword);  // nobody to ask: no login
    EXPECT_EQ(AttemptLogin(*ws, "clerk", " ", giveUp), LoginOutcome::NoNewPassword);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ws->Operator(), nullptr);
    EXPECT_EQ(GetDBLockOwner(*ws, kLockLogin, clerk->OperatorID()), 0);
    EXPECT_EQ(stored().toString(), "");  // still cleared

    EXPECT_EQ(AttemptLogin(*ws, "clerk", "", choose), LoginOutcome::LoggedIn);
    EXPECT_EQ(ws->CurrentUserID(), clerk->OperatorID());
    EXPECT_TRUE(stored().toString().startsWith("$argon2id$"));
    ClearCurrentOperatorLocks(*ws);
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "", choose), LoginOutcome::WrongPassword);  // once only
    EXPECT_EQ(AttemptLogin(*ws, "clerk", "Clerk-New"), LoginOutcome::LoggedIn);
    EXPECT_EQ(asked, 2);
}

TEST_F(OperatorsTest, AnEmptyNewPasswordIsStoredClearedNeverHashed) {
    auto dora = addOperator("dora");
    dora->setPassword("  ");
    dora->save();
    COperator loaded(ctx);
    ASSERT_EQ(loaded.Load("dora"), 0);
    EXPECT_TRUE(loaded.PasswordCleared());
    EXPECT_TRUE(loaded.CanLogIn());
    // A later save of names keeps the marker.
    loaded.setLastName("Dell");
    loaded.save();
    ASSERT_EQ(loaded.Load("dora"), 0);
    EXPECT_TRUE(loaded.PasswordCleared());
    COperator reserved(ctx);
    ASSERT_EQ(reserved.Load(2), 0);
    EXPECT_FALSE(reserved.PasswordCleared());
    EXPECT_FALSE(reserved.CanLogIn());
}

TEST_F(OperatorsTest, CompactionReminderAfterMoreThanThirtyDays) {
    const QDate today(2026, 12, 14);
    EXPECT_FALSE(CompactionReminderDue(ctx, today));  // no date stored
    ctx.SaveGlobalDefault("DateLastCompacted", today.addDays(-30));
    EXPECT_FALSE(CompactionReminderDue(ctx, today));
    ctx.SaveGlobalDefault("DateLastCompacted", today.addDays(-31));
    EXPECT_TRUE(CompactionReminderDue(ctx, today));
}

}  // namespace
