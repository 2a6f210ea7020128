// A new installation's first start brings the shipped sample catalogue into
// the dealer's catalogue through Stockmend; a second start says nothing.
// Stockmend's compaction at each start keeps the reminder to compact away.

#include "app/Startup.h"
#include "mainwindow/PlankoraWindows.h"
#include "mainwindow/frmSplash.h"
#include "tools/setup/Installation.h"

#include "controls/ctlTextBoxPlus.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

int count(db::Database& d, const QString& sql) {
    auto rs = d.openRecordset(sql, {}, db::RecordsetType::Snapshot);
    return rs.value(0).toInt();
}

// A new installation laid out by the set-up in a folder of its own, with
// its configuration folder in place while the object lives.
class NewInstallation {
public:
    NewInstallation() {
        setup::layOutInstallation(test::stageFolder(), dir_.file("plankora"), dir_.file("config/Plankora.INI"),
                                  [] { return QString("First-Admin-1"); }, dealerPlace_.server());
    }
    ~NewInstallation() { qputenv("PLANKORA_CONFIG_DIR", previousConfig_); }
    NewInstallation(const NewInstallation&) = delete;
    NewInstallation& operator=(const NewInstallation&) = delete;

    db::DatabaseLocation dealer() const { return dealerPlace_.location(dir_.file("plankora")); }
    QString file(const QString& name) const { return dir_.file("plankora/" + name); }

private:
    static QByteArray placeConfig(const QString& folder) {
        const QByteArray previous = qgetenv("PLANKORA_CONFIG_DIR");
        qputenv("PLANKORA_CONFIG_DIR", folder.toUtf8());
        return previous;
    }

    test::TempFolder dir_;
    const QByteArray previousConfig_ = placeConfig(dir_.file("config"));
    const test::InstallationDealer dealerPlace_;
};

// A start as far as the login window (Stockmend has run), then the orderly
// end; what the operator is told goes to the prompter.
void startAsFarAsTheLogin(test::ScriptedPrompter& prompter) {
    PlankoraWindows windows;
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    ASSERT_TRUE(program.Main());
    ASSERT_TRUE(windows.splash()->cmdOK->isEnabled());
    windows.terminate();
}

TEST(FirstStart, TheSampleCatalogueFillsTheDealersGroupsProductsAndStockLengths) {
    const NewInstallation installation;
    const db::DatabaseLocation dealerAt = installation.dealer();
    {
        auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerAt);
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 0);
    }

    for (int start = 1; start <= 2; ++start) {
        test::ScriptedPrompter prompter;
        startAsFarAsTheLogin(prompter);
        EXPECT_TRUE(prompter.messages.empty()) << start << ": " << prompter.messages.front().text.toStdString();
        EXPECT_TRUE(prompter.reports.empty()) << start;
    }

    auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerAt);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups WHERE IsKVO <> 0"), 5);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 17);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Lengths"), 14);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE Name = 'OJ-20 9-1/2\"' AND MinimumFall = 120"), 1);
}

// The maker's catalogue gives a product a depth beyond what its fall length
// is counted in: the start tells the operator which product, field, value
// and file, merges nothing of the catalogue, and goes on to the login.
TEST(FirstStart, ACatalogueValueOutOfRangeIsToldByNameAndNothingIsMerged) {
    const NewInstallation installation;
    const QString translationFile = installation.file("Database/XltProd.stm");
    {
        auto xlt = schema::openDatabase(schema::Kind::Translation, translationFile);
        ASSERT_GT(xlt.execute("UPDATE ProductTranslationTable SET ProductDepth = 40000 WHERE VelstronLabel = 'OJ-20 9-1/2\"'"), 0);
    }

    test::ScriptedPrompter prompter;
    startAsFarAsTheLogin(prompter);
    ASSERT_EQ(prompter.messages.size(), 1u);
    const QString told = prompter.messages[0].text;
    for (const QString& named : {QString("product \"OJ-20 9-1/2\"\""), QString("ProductDepth of 40000"), translationFile})
        EXPECT_TRUE(told.contains(named)) << named.toStdString() << " in " << told.toStdString();
    EXPECT_FALSE(told.contains("numeric overflow"));
    EXPECT_EQ(prompter.messages[0].title, "Catalogue Update");

    auto dealer = schema::openDatabase(schema::Kind::Dealer, installation.dealer());
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 0);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 0);
}

// Stockmend compacts the dealer database at every start and records the day,
// so the reminder to compact stays away after such a start and comes back
// only when the last compaction lies more than 30 days back.
TEST(FirstStart, TheCompactionReminderCountsFromTheLastCompactionStockmendRecorded) {
    const NewInstallation installation;
    const db::DatabaseLocation dealerAt = installation.dealer();
    auto setLastCompacted = [&](const QDate& day) {
        auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerAt);
        dealer.execute("UPDATE GlobalDefaults SET Value = ? WHERE Identifier = 'DateLastCompacted'", {day});
    };
    auto storedLastCompacted = [&] {
        auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerAt);
        auto rs = dealer.openRecordset("SELECT Value FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'", {},
                                       db::RecordsetType::Snapshot);
        return rs.eof() ? QString() : rs.value(0).toString();
    };
    // One start, a login and an orderly end (so the next start runs no
    // DBRepair): the reminder the splash showed, and the catalogue's text of
    // the reminder.
    auto start = [&](const char* screenshot = nullptr) {
        test::ScriptedPrompter prompter;
        PlankoraWindows windows;
        QString shown, reminder;
        {
            PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
            EXPECT_TRUE(program.Main());
            frmSplash* splash = windows.splash();
            if (!splash) {
                ADD_FAILURE() << "no splash";
                return std::pair{shown, reminder};
            }
            shown = splash->lblReminder->text();
            reminder = program.application()->GetMessage(13330);
            if (screenshot)
                test::saveScreenshot(*splash, screenshot);
            splash->txtUserName->innerTextBox()->clear();  // the last user's name is filled in
            QTest::keyClicks(splash->txtUserName->innerTextBox(), "admin");
            QTest::keyClicks(splash->txtPassword->innerTextBox(), "First-Admin-1");
            QTest::mouseClick(splash->cmdOK, Qt::LeftButton);
            EXPECT_NE(windows.mainWindow(), nullptr);
            windows.terminate();
        }
        EXPECT_TRUE(prompter.messages.empty());
        return std::pair{shown, reminder};
    };
    const QDate today = QDate::currentDate();

    // The reminder is read before Stockmend runs: a file last compacted 45
    // days ago is reminded of once, and Stockmend's compaction is recorded.
    setLastCompacted(today.addDays(-45));
    const auto [overdue, text] = start("frmSplash-compaction-reminder");
    EXPECT_EQ(overdue, text);
    EXPECT_FALSE(text.isEmpty());
    // It names what the dealer can run; no menu of Plankora compacts.
    EXPECT_TRUE(text.contains("DBRepair")) << text.toStdString();
    EXPECT_EQ(storedLastCompacted(), today.toString(Qt::ISODate));

    EXPECT_EQ(start().first, QString());

    setLastCompacted(today.addDays(-31));
    EXPECT_EQ(start().first, text);
    setLastCompacted(today.addDays(-30));
    EXPECT_EQ(start().first, QString());
}

}  // namespace
