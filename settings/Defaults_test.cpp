#include "settings/DefaultsLogic.h"
#include "settings/frmDefaults.h"

#include "app/CApplication.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/context/COperator.h"
#include "core/context/Locks.h"
#include "core/db/Recordset.h"
#include "core/text/LengthText.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestTriggers.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// A dealer database with three operators (so record locks are taken), two
// cuttable groups of which one has stock, and a group that is not cut.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.stores().OpenDatabases();
        anna = addOperator("anna", true, true);
        ben = addOperator("ben", false, true);
        addOperator("carl", false, false);
        logIn(app, anna);

        joists = newGroup("Joists", true);
        rims = newGroup("Rims", true);
        newGroup("Hangers", false);
        joist = newProduct(joists->ProductGroupID(), "J-240");
        rim = newProduct(rims->ProductGroupID(), "R-120");
        auto l = std::make_shared<CLength>(app);
        l->setProductID(joist->ProductID());
        l->setProductGroupID(joists->ProductGroupID());
        l->setLength(240);
        l->setName("20'");
        l->setNumberInStock(4);
        ASSERT_EQ(l->save(), 0);
        app.ProductGroups().Refresh();
    }
    std::shared_ptr<COperator> addOperator(const QString& login, bool cut, bool inv) {
        auto op = std::make_shared<COperator>(app);
        op->setLogin(login);
        op->setFirstName(login);
        op->setLastName("Sawyer");
        op->setCutRights(cut);
        op->setInvRights(inv);
        op->save();
        return op;
    }
    void logIn(CApplication& a, const std::shared_ptr<COperator>& op) {
        auto own = std::make_shared<COperator>(a);
        ASSERT_EQ(own->Load(op->OperatorID()), 0);
        a.setOperator(own);
    }
    std::shared_ptr<CProductGroup> newGroup(const QString& name, bool cuttable) {
        auto g = std::make_shared<CProductGroup>(app);
        g->setName(name);
        g->setIsCuttable(cuttable);
        g->setSawKerf(0.125f);
        g->setMaxWaste(12);
        EXPECT_EQ(g->save(), 0);
        return g;
    }
    std::shared_ptr<CProduct> newProduct(int32_t group, const QString& name) {
        auto p = std::make_shared<CProduct>(app);
        p->setProductGroupID(group);
        p->setName(name);
        p->setProductSKUNumber(name);
        EXPECT_EQ(p->save(), 0);
        return p;
    }
    // Another workstation on the same installation.
    std::unique_ptr<CApplication> workstation(const std::shared_ptr<COperator>& op) {
        auto a = std::make_unique<CApplication>(prompter);
        a->stores().OpenDatabases();
        logIn(*a, op);
        return a;
    }
    int functionLocks() {
        return app.Database()
            .openRecordset("SELECT * FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 1", {}, db::RecordsetType::Snapshot)
            .recordCount();
    }
    QString lastMessage() const { return prompter.messages.empty() ? QString() : prompter.messages.back().text; }
    // The dialog loaded and shown as Tools > Defaults shows it, active.
    static void show(frmDefaults& form) {
        form.Load();
        form.resize(1000, 700);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Types into a grid cell through its editor and leaves the row.
    static void typeCell(ctlEditableFlexGrid* grid, int row, int col, const QString& text) {
        // The editor opens as the focus comes into the grid.
        if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        grid->setRow(row);
        grid->setCol(col);
        grid->setFocus(Qt::TabFocusReason);
        if (!grid->inEditMode() || !QApplication::focusWidget()) {
            ADD_FAILURE() << "no editor on " << grid->objectName().toStdString() << " " << row << "," << col << " visible "
                          << grid->isVisible() << " rows " << grid->Rows();
            return;
        }
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CApplication app{prompter};
    std::shared_ptr<COperator> anna, ben;
    std::shared_ptr<CProductGroup> joists, rims;
    std::shared_ptr<CProduct> joist, rim;
};

TEST_F(DefaultsTest, TheFunctionLockAndTheRightsDecideTheTabs) {
    auto form = std::make_unique<frmDefaults>(app, [] { return false; });
    form->Load();
    form->show();
    for (int t = 0; t < 4; ++t)
        EXPECT_TRUE(form->tabDefaults->isTabEnabled(t)) << t;
    EXPECT_EQ(form->tabDefaults->currentIndex(), 0);
    EXPECT_EQ(form->tabDefaults->tabText(2), "Preferred Lengths");
    EXPECT_EQ(functionLocks(), 1);
    EXPECT_FALSE(form->cmdApply->isEnabled());
    // Only the cuttable groups are listed.
    ASSERT_EQ(form->grdCutGroups->Rows(), 3);
    EXPECT_EQ(form->grdCutGroups->TextMatrix(1, 1), "Joists");
    EXPECT_EQ(form->lblMinBlocking->buddy(), form->txtMinBlocking);
    const char* pages[] = {"cut-defaults", "inventory-defaults", "preferred-lengths", "program-defaults"};
    for (int t = 0; t < 4; ++t) {
        form->tabDefaults->setCurrentIndex(t);
        if (t == 1)
            form->grdInvGroups->setRow(1);
        if (t == 2)
            form->grdPrefGroups->setRow(1);
        test::saveScreenshot(*form, QString("frmDefaults-") + pages[t]);
    }

    // Ben at another workstation: the lock is anna's, so only the program
    // defaults, without the length display and the filter.
    auto other = workstation(ben);
    {
        frmDefaults refused(*other);
        refused.Load();
        refused.show();
        EXPECT_TRUE(lastMessage().contains("anna")) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().endsWith(app.GetMessage(353)));
        EXPECT_EQ(refused.tabDefaults->currentIndex(), 3);
        for (int t = 0; t < 3; ++t)
            EXPECT_FALSE(refused.tabDefaults->isTabEnabled(t));
        EXPECT_TRUE(refused.fraLengthDisplay->isHidden());
        EXPECT_TRUE(refused.chkGroupsWithInv->isHidden());
        test::saveScreenshot(refused, "frmDefaults-locked-elsewhere");
        refused.reject();
    }

    // Closed while the cut optimisation tab shows: the lock stays.
    frmDefaults keeping(app, [] { return true; });
    keeping.Load();
    keeping.reject();
    EXPECT_EQ(functionLocks(), 1);
    form->reject();
    EXPECT_EQ(functionLocks(), 0);

    // Ben alone: inventory rights only.
    frmDefaults inventoryOnly(*other);
    inventoryOnly.Load();
    EXPECT_FALSE(inventoryOnly.tabDefaults->isTabEnabled(0));
    EXPECT_TRUE(inventoryOnly.tabDefaults->isTabEnabled(1));
    EXPECT_FALSE(inventoryOnly.tabDefaults->isTabEnabled(2));
    EXPECT_EQ(inventoryOnly.tabDefaults->currentIndex(), 1);
    inventoryOnly.reject();
}

TEST_F(DefaultsTest, FoldersAreCheckedAndProgramDefaultsSaved) {
    app.setLengthDisplay(8);
    frmDefaults form(app);
    form.Load();
    EXPECT_TRUE(form.optLength[1]->isChecked());
    const QString database = app.DataBasePath();

    // Both folders missing: the import folder's message alone; nothing written.
    form.txtDatabase->setText("/no/such/database/");
    form.txtImport->setText("/no/such/jobs/");
    QTest::mouseClick(form.chkUseFixedInventory, Qt::LeftButton);
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), app.GetMessage(10431));
    EXPECT_TRUE(form.cmdApply->isEnabled());
    EXPECT_FALSE(app.UseFixedInventory());
    form.txtImport->clear();
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), app.GetMessage(10429));

    // A database folder that exists: told, stored, the open database kept.
    test::TempFolder elsewhere;
    form.txtDatabase->setText(elsewhere.path() + "/");
    QTest::mouseClick(form.chkTrackPO, Qt::LeftButton);
    QTest::mouseClick(form.optLength[3], Qt::LeftButton);
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), app.GetMessage(10451));
    EXPECT_FALSE(form.cmdApply->isEnabled());
    EXPECT_EQ(app.LengthDisplay(), 5);
    EXPECT_EQ(app.Units(), 2);
    EXPECT_TRUE(app.Database().isOpen());
    form.accept();

    // Another workstation reads the shared options and this one's folders.
    // The shared options as stored, and the folder in the INI file (another
    // workstation would now look for its database there).
    int16_t fixed = 0, track = 1;
    ASSERT_TRUE(app.GetGlobalDefault("App_UseFixedInv", fixed));
    ASSERT_TRUE(app.GetGlobalDefault("App_UsePOs", track));
    EXPECT_NE(fixed, 0);
    EXPECT_EQ(track, 0);
    {
        CApplication other(prompter);
        other.stores().OpenDatabases();
        EXPECT_EQ(QDir(other.DataBasePath()), QDir(elsewhere.path()));
    }
    frmDefaults again(app);
    again.Load();
    EXPECT_TRUE(again.txtImport->text().isEmpty());  // an empty import folder shows empty
    EXPECT_TRUE(again.optLength[3]->isChecked());
    EXPECT_TRUE(again.chkUseFixedInventory->isChecked());
    EXPECT_FALSE(again.chkTrackPO->isChecked());
    again.reject();
}

// A folder too long for the INI file to keep is refused with a message,
// before anything else of the dialog is applied, and the file keeps the old
// folder.
TEST_F(DefaultsTest, AFolderTooLongToKeepIsRefusedAndNothingIsApplied) {
    test::TempFolder deep;
    QString folder = deep.path();
    while (folder.size() <= IniFile::kMaxValueLength)
        folder += "/" + QString(60, 'd');
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString jobsBefore = GetDirectory("Jobs");
    frmDefaults form(app);
    form.Load();
    form.txtImport->setFocus();
    form.txtImport->selectAll();
    QTest::keyClicks(form.txtImport, folder);
    QTest::mouseClick(form.chkUseFixedInventory, Qt::LeftButton);
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_TRUE(lastMessage().contains("cannot be kept in Plankora.INI")) << lastMessage().toStdString();
    EXPECT_TRUE(form.cmdApply->isEnabled());
    EXPECT_FALSE(app.UseFixedInventory());
    EXPECT_EQ(GetDirectory("Jobs"), jobsBefore);
    EXPECT_EQ(app.VelstronJobsPath(), jobsBefore);
    form.reject();
}

TEST_F(DefaultsTest, AnUnknownLengthDisplayOpensAsFractionalInchesAndOkWithoutEditsWritesNothing) {
    for (const auto& [stored, option] : std::vector<std::pair<int, int>>{{0, 0}, {7, 0}, {1, 2}, {6, 4}}) {
        EXPECT_EQ(DefaultsLogic::LengthOptionFor(stored), option) << stored;
    }
    app.setLengthDisplay(0);
    frmDefaults form(app);
    form.Load();
    EXPECT_TRUE(form.optLength[0]->isChecked());
    QTest::keyClick(&form, Qt::Key_Return);  // OK with Apply disabled closes at once
    EXPECT_FALSE(form.isVisible());
    QVariant stored;
    ASSERT_TRUE(app.GetDefault("LengthDisplay", false, stored));
    EXPECT_EQ(stored.toInt(), 0);
}

// The feet and inches displays' examples are ten feet six and a half inches
// written as the program writes lengths in that display (the captions of the
// other three are the system's own, kept as they stand).
TEST_F(DefaultsTest, TheLengthDisplaysShowTheirExamplesAsTheProgramWritesThem) {
    frmDefaults form(app);
    form.Load();
    for (const int option : {0, 1}) {
        const auto [display, units] = DefaultsLogic::LengthSettingsOf(option);
        double inches = 0;
        const QString written = FormattedOutput(QStringLiteral("126.5"), OutputUnitType(display, units), 0, inches);
        EXPECT_TRUE(form.optLength[static_cast<size_t>(option)]->text().endsWith("(" + written + ")"))
            << form.optLength[static_cast<size_t>(option)]->text().toStdString() << " against " << written.toStdString();
    }
}

TEST_F(DefaultsTest, CutGroupsProductsAndRankedLengthsAreSavedByApply) {
    frmDefaults form(app);
    form.Load();
    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Maximum waste in feet, saw kerf in inches for a plain number.
    typeCell(form.grdCutGroups, 1, 2, "2");
    typeCell(form.grdCutGroups, 1, 3, "0.25");
    form.grdCutGroups->ForceUpdateRowEvent();
    EXPECT_TRUE(form.cmdApply->isEnabled());

    form.tabDefaults->setCurrentIndex(1);
    form.grdInvGroups->setRow(1);
    ASSERT_EQ(form.grdInvProducts->Rows(), 2);
    typeCell(form.grdInvProducts, 1, 2, "J-240-B");
    typeCell(form.grdInvProducts, 1, 4, "12");
    form.grdInvProducts->ForceUpdateRowEvent();
    // Each row edit joins the list, the same object again included; Enter in
    // a cell left the dialog open.
    EXPECT_EQ(form.logic().PendingCount(), 4u);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.grdInvProducts->TextMatrix(1, 2), "J-240-B");
    EXPECT_EQ(form.grdInvProducts->TextMatrix(1, 0).toInt(), joist->ProductID());

    form.tabDefaults->setCurrentIndex(2);
    form.grdPrefGroups->setRow(1);
    ASSERT_EQ(form.grdPrefProducts->Rows(), 2);
    ASSERT_EQ(form.grdPrefLength->Rows(), 11);
    typeCell(form.grdPrefLength, 2, 1, "16");
    typeCell(form.grdPrefLength, 4, 1, "20");
    form.grdPrefLength->ForceUpdateRowEvent();
    test::saveScreenshot(form, "frmDefaults-ranked-lengths-edited");
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_FALSE(form.cmdApply->isEnabled());
    EXPECT_EQ(form.logic().PendingCount(), 0u);
    form.reject();

    auto other = workstation(anna);
    auto& groups = other->ProductGroups();
    const auto g = groups.find(CProductGroupsCollection::keyOf(joists->ProductGroupID()));
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->MaxWaste(), 24.0f);
    EXPECT_FLOAT_EQ(g->SawKerf(), 0.25f);
    const auto p = groups.GetProductByID(joist->ProductID());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ProductSKUNumber(), "J-240-B");
    EXPECT_EQ(p->PiecesPerBundle(), 12);
    CProductRank rank(*other);
    rank.Load(joist->ProductID());
    // The lengths stand at the front in their order.
    EXPECT_FLOAT_EQ(rank.Length(1), 192.0f);
    EXPECT_FLOAT_EQ(rank.Length(2), 240.0f);
    EXPECT_FLOAT_EQ(rank.Length(3), 0.0f);
}

// Ranked lengths typed and then left by Escape: the product's ranks in the
// catalogue, which the cut run reads, and its stored row stay as they were.
TEST_F(DefaultsTest, EscapeLeavesTheRankedLengthsAsTheyWere) {
    {
        CProductRank rank(app);
        rank.Load(joist->ProductID());
        rank.setLength(1, 240);
        rank.save();
    }
    const auto sharedRank = [this]() -> CProductRank& { return app.ProductGroups().GetProductByID(joist->ProductID())->ProductRank(); };
    ASSERT_FLOAT_EQ(sharedRank().Length(1), 240.0f);
    frmDefaults form(app);
    form.Load();
    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.tabDefaults->setCurrentIndex(2);
    form.grdPrefGroups->setRow(1);
    ASSERT_EQ(form.grdPrefLength->Rows(), 11);
    typeCell(form.grdPrefLength, 1, 1, "16");
    typeCell(form.grdPrefLength, 2, 1, "12");
    form.grdPrefLength->ForceUpdateRowEvent();
    // Another product and back: the edit is kept and shown again.
    form.grdPrefGroups->setRow(2);
    form.grdPrefGroups->setRow(1);
    EXPECT_EQ(form.grdPrefLength->TextMatrix(1, 1), form.logic().LengthText(192));
    EXPECT_FLOAT_EQ(sharedRank().Length(1), 240.0f);
    ASSERT_TRUE(form.isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FLOAT_EQ(sharedRank().Length(1), 240.0f);
    EXPECT_FLOAT_EQ(sharedRank().Length(2), 0.0f);
    EXPECT_FLOAT_EQ(sharedRank().MaxLength(), 240.0f);
    CProductRank storedRank(app);
    storedRank.Load(joist->ProductID());
    EXPECT_FLOAT_EQ(storedRank.Length(1), 240.0f);
    EXPECT_FLOAT_EQ(storedRank.Length(2), 0.0f);
}

// The filter is kept by OK like every other change; Cancel leaves the one
// stored before.
TEST_F(DefaultsTest, TheInventoryFilterListsStockedGroupsAndIsRememberedByOkOnly) {
    const auto tickAndClose = [this](bool ok) {
        frmDefaults form(app);
        form.Load();
        EXPECT_FALSE(form.chkGroupsWithInv->isChecked());
        ASSERT_EQ(form.grdCutGroups->Rows(), 3);
        QTest::mouseClick(form.chkGroupsWithInv, Qt::LeftButton);
        ASSERT_EQ(form.grdCutGroups->Rows(), 2);
        EXPECT_EQ(form.grdCutGroups->TextMatrix(1, 1), "Joists");
        EXPECT_EQ(form.grdPrefProducts->Rows(), 1);
        EXPECT_FALSE(form.cmdApply->isEnabled());
        if (ok)
            QTest::mouseClick(form.cmdOK, Qt::LeftButton);
        else
            QTest::mouseClick(form.cmdCancel, Qt::LeftButton);
    };
    tickAndClose(false);
    QVariant stored;
    EXPECT_FALSE(app.GetDefault("frmDefault_ProdWithInvOnly", false, stored)) << "Cancel wrote the filter";
    tickAndClose(true);
    frmDefaults again(app);
    again.Load();
    EXPECT_TRUE(again.chkGroupsWithInv->isChecked());
    EXPECT_EQ(again.grdInvGroups->Rows(), 2);
    again.reject();
}

TEST_F(DefaultsTest, BlockingLimitsAndThePreferenceOrderReachTheEngine) {
    frmDefaults form(app);
    form.Load();
    form.show();
    ASSERT_EQ(form.lstPrefs->count(), 4);
    const int firstType = form.lstPrefs->item(0)->data(Qt::UserRole).toInt();
    const int secondType = form.lstPrefs->item(1)->data(Qt::UserRole).toInt();
    // Up on the first entry changes nothing.
    form.lstPrefs->setCurrentRow(0);
    QTest::mouseClick(form.cmdUp, Qt::LeftButton);
    EXPECT_FALSE(form.cmdApply->isEnabled());
    EXPECT_FALSE(form.txtPrefDesc->toPlainText().isEmpty());
    QTest::mouseClick(form.cmdDown, Qt::LeftButton);
    EXPECT_EQ(form.lstPrefs->currentRow(), 1);
    EXPECT_EQ(form.lstPrefs->item(1)->data(Qt::UserRole).toInt(), firstType);
    form.lstPrefs->item(3)->setCheckState(Qt::Unchecked);
    const int lastType = form.lstPrefs->item(3)->data(Qt::UserRole).toInt();

    // A minimum above the maximum is accepted; plain numbers count in feet.
    form.txtMinBlocking->setText("3");
    form.txtMaxBlocking->setText("2");
    test::saveScreenshot(form, "frmDefaults-cut-preferences-edited");
    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());

    auto other = workstation(anna);
    auto& engine = other->CutEngine();
    EXPECT_FLOAT_EQ(engine.MinBlocking(), 36.0f);
    EXPECT_FLOAT_EQ(engine.MaxBlocking(), 24.0f);
    auto& list = engine.CutPreferenceList();
    EXPECT_EQ(list.Item(1).CutPreferenceType(), secondType);
    EXPECT_EQ(list.Item(2).CutPreferenceType(), firstType);
    EXPECT_FALSE(list.PreferenceByPreferenceType(lastType)->Enabled());
    // The engine's own order of enabled preferences follows.
    EXPECT_EQ(list.Preferences(1), secondType);
}

// Apply reads the blocking limits as the dialog's boxes take them: a text that
// is no length, a negative length or one beyond 32000 inches (read whole, not
// by its first number) is refused with its message before anything is
// written, never stored as 0; the length a box shows is what is stored.
TEST_F(DefaultsTest, ABlockingLimitIsStoredAsShownOrRefusedNeverAsZero) {
    app.CutEngine().setMinBlocking(24);
    DefaultsLogic logic(app);
    logic.ApplyLockAndRights();
    DefaultsLogic::Screen screen;
    screen.database = app.DataBasePath();
    screen.maxBlocking = "10'";
    const struct {
        const char* typed;
        const char* told;  // null: stored as `inches`
        float inches;
    } cases[] = {
        {"3\\4", "\"3\\4\" is not a length.", 0},
        {"[10 6+[2 3", "\"[10 6+[2 3\" is not a length.", 0},
        {"-0' 6\"", "The length must be from 0 to 2666' 8\".", 0},
        {"0 ft 40000 in", "The length must be from 0 to 2666' 8\".", 0},
        {"1' 6 1/64\"", nullptr, 18},  // the length the display shows
        {"", nullptr, 0},               // an emptied box is no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const float stored = app.CutEngine().MinBlocking();
        prompter.messages.clear();
        screen.minBlocking = QString::fromUtf8(c.typed);
        const bool applied = logic.ApplyChanges(screen);
        auto other = workstation(anna);
        if (c.told) {
            EXPECT_FALSE(applied);
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_TRUE(lastMessage().startsWith(QString::fromUtf8(c.told))) << lastMessage().toStdString();
            EXPECT_FLOAT_EQ(other->CutEngine().MinBlocking(), stored);
            continue;
        }
        EXPECT_TRUE(applied) << lastMessage().toStdString();
        EXPECT_FLOAT_EQ(other->CutEngine().MinBlocking(), c.inches);
    }
}

// A save that fails part-way through Apply: what was saved before it is in
// memory and stored alike, the object that failed keeps its values as
// stored, and Cancel afterwards takes nothing of the edits into the catalogue.
TEST_F(DefaultsTest, APartlyFailedApplyLeavesTheCatalogueAsStored) {
    auto stored = [this](const QString& sql) {
        return app.Database().openRecordset(sql, {joist->ProductID()}, db::RecordsetType::Snapshot).value(0);
    };
    const auto sharedGroup = [this] { return app.ProductGroups().find(CProductGroupsCollection::keyOf(joists->ProductGroupID())); };
    const auto sharedProduct = [this] { return app.ProductGroups().GetProductByID(joist->ProductID()); };
    frmDefaults form(app);
    form.Load();
    form.resize(1000, 700);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The product first, then its group.
    form.tabDefaults->setCurrentIndex(1);
    form.grdInvGroups->setRow(1);
    typeCell(form.grdInvProducts, 1, 4, "12");
    form.grdInvProducts->ForceUpdateRowEvent();
    form.tabDefaults->setCurrentIndex(0);
    typeCell(form.grdCutGroups, 1, 3, "0.25");
    form.grdCutGroups->ForceUpdateRowEvent();
    ASSERT_EQ(form.logic().PendingCount(), 2u);

    // The group's row cannot be written.
    test::addRefusingTrigger(app.Database(), "NoGroupWrites", "BEFORE UPDATE", "ProductGroups", "1 = 1", "disk full");
    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.cmdApply->isEnabled());
    EXPECT_FALSE(prompter.messages.empty() && prompter.unexpected.empty() && prompter.questions.empty());
    EXPECT_EQ(sharedProduct()->PiecesPerBundle(), 12);
    EXPECT_EQ(stored("SELECT PiecesPerBundle FROM Products WHERE ProductID = ?").toInt(), 12);
    EXPECT_FLOAT_EQ(sharedGroup()->SawKerf(), 0.125f);
    EXPECT_FLOAT_EQ(app.Database()
                        .openRecordset("SELECT SawKerf FROM ProductGroups WHERE ProductGroupID = ?", {joists->ProductGroupID()},
                                       db::RecordsetType::Snapshot)
                        .value(0)
                        .toFloat(),
                    0.125f);
    // The dialog still shows the edit, for another Apply.
    EXPECT_EQ(form.grdCutGroups->TextMatrix(1, 3), form.logic().LengthText(0.25));

    test::dropTrigger(app.Database(), "NoGroupWrites", "ProductGroups");
    QTest::mouseClick(form.cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FLOAT_EQ(sharedGroup()->SawKerf(), 0.125f);
    EXPECT_EQ(sharedProduct()->PiecesPerBundle(), 12);
    frmDefaults again(app);
    again.Load();
    EXPECT_EQ(again.grdCutGroups->TextMatrix(1, 3), again.logic().LengthText(0.125));
    again.reject();
}

// The program reaching its dealer database through a proxy the test breaks.
class DefaultsThroughProxy : public DefaultsTest {
protected:
    void SetUp() override {
        if (!test::dealerOnServer())
            GTEST_SKIP() << "a database file has no link to fail";
        proxy = &inst.dealerThroughProxy();
        DefaultsTest::SetUp();
    }
    test::ServerProxy* proxy = nullptr;
};

// The answer to a product's save is lost and the server goes away just
// after it kept the save: OK says that it may have been written and keeps
// the dialog open. Once the server is back, OK takes the product's save as
// stored and closes the dialog, without asking about a change "by another
// user", which was the operator's own.
TEST_F(DefaultsThroughProxy, AProductKeptAfterAllIsTakenAsStoredAtTheNextOk) {
    frmDefaults form(app);
    show(form);
    form.tabDefaults->setCurrentIndex(1);
    form.grdInvGroups->setRow(1);
    typeCell(form.grdInvProducts, 1, 2, "J-240-K");
    form.grdInvProducts->ForceUpdateRowEvent();
    ASSERT_EQ(form.logic().PendingCount(), 1u);

    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "J-240-K");
    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(lastMessage().contains("may have been written")) << lastMessage().toStdString();
    EXPECT_TRUE(form.isVisible());
    prompter.messages.clear();
    proxy->setDown(false);
    const auto storedSku = [this] {
        return app.Database()
            .openRecordset("SELECT \"ProductSKU#\" FROM Products WHERE ProductID = ?", {joist->ProductID()}, db::RecordsetType::Snapshot)
            .value(0)
            .toString();
    };
    EXPECT_EQ(storedSku(), "J-240-K");

    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    EXPECT_EQ(app.ProductGroups().GetProductByID(joist->ProductID())->ProductSKUNumber(), "J-240-K");
    EXPECT_TRUE(prompter.questions.empty()) << prompter.questions.front().text.toStdString();
    EXPECT_TRUE(prompter.messages.empty()) << lastMessage().toStdString();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(storedSku(), "J-240-K");
}

// Apply of a product's SKU and a group's waste whose answers are lost with
// the server going away, the dialog then left with Cancel, and the product
// and the group renamed once the server is back, as the Inventory grid
// renames them. Kept after all, the applied values stay stored and held;
// not kept, the catalogue has its own values back and the renames store
// them. Nothing is told of another user.
class DefaultsApplyInDoubt : public DefaultsThroughProxy, public ::testing::WithParamInterface<bool> {};

TEST_P(DefaultsApplyInDoubt, TheRenamesAfterItKeepWhatTheServerKept) {
    const bool kept = GetParam();
    frmDefaults form(app);
    show(form);
    typeCell(form.grdCutGroups, 1, 2, "30");
    form.grdCutGroups->ForceUpdateRowEvent();
    form.tabDefaults->setCurrentIndex(1);
    form.grdInvGroups->setRow(1);
    typeCell(form.grdInvProducts, 1, 2, "J-240-K");
    form.grdInvProducts->ForceUpdateRowEvent();
    ASSERT_EQ(form.logic().PendingCount(), 2u);

    // The product's save is the second: the group's is stored first.
    proxy->failNextCommit(kept ? test::ServerProxy::CommitFault::AnswerLostThenDown
                               : test::ServerProxy::CommitFault::CommitLostThenDown,
                          "J-240-K");
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_TRUE(proxy->commitFailed());
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    proxy->setDown(false);
    prompter.messages.clear();
    prompter.questions.clear();

    const auto product = app.ProductGroups().GetProductByID(joist->ProductID());
    product->setName(QStringLiteral("J-240 renamed"));
    EXPECT_EQ(product->save(), 0);
    const auto group = app.ProductGroups().find(CProductGroupsCollection::keyOf(joists->ProductGroupID()));
    group->setName(QStringLiteral("Joists renamed"));
    EXPECT_EQ(group->save(), 0);

    const auto stored = [this](const QString& sql, int32_t id) {
        return app.Database().openRecordset(sql, {id}, db::RecordsetType::Snapshot).value(0);
    };
    const QString sku = kept ? QStringLiteral("J-240-K") : QStringLiteral("J-240");
    EXPECT_EQ(stored("SELECT \"ProductSKU#\" FROM Products WHERE ProductID = ?", joist->ProductID()).toString(), sku);
    EXPECT_EQ(product->ProductSKUNumber(), sku);
    EXPECT_EQ(stored("SELECT Name FROM Products WHERE ProductID = ?", joist->ProductID()).toString(), "J-240 renamed");
    EXPECT_FLOAT_EQ(stored("SELECT MaxWaste FROM ProductGroups WHERE ProductGroupID = ?", joists->ProductGroupID()).toFloat(),
                    group->MaxWaste());
    EXPECT_TRUE(prompter.messages.empty()) << lastMessage().toStdString();
    EXPECT_TRUE(prompter.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DefaultsApplyInDoubt, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "KeptAfterAll" : "NotKept");
                         });

TEST_F(DefaultsTest, AFailedSaveAnsweredNoKeepsTheDialogOpenAndWritesNothingElse) {
    frmDefaults form(app);
    show(form);
    typeCell(form.grdCutGroups, 1, 2, "3");
    form.grdCutGroups->ForceUpdateRowEvent();
    // Another workstation changes the group meanwhile: the save is refused.
    auto other = workstation(anna);
    const auto theirs = other->ProductGroups().find(CProductGroupsCollection::keyOf(joists->ProductGroupID()));
    QTest::qWait(5);
    theirs->setMaxWaste(60);
    ASSERT_EQ(theirs->save(), 0);
    QTest::mouseClick(form.chkTrackPO, Qt::LeftButton);
    prompter.answers = {Prompter::Answer::No};
    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions.back().text.endsWith(app.GetMessage(10450)));
    EXPECT_TRUE(form.cmdApply->isEnabled());
    EXPECT_EQ(form.logic().PendingCount(), 1u);
    // The refused edit stays the dialog's own.
    const auto shared = [this] { return app.ProductGroups().find(CProductGroupsCollection::keyOf(joists->ProductGroupID())); };
    EXPECT_FLOAT_EQ(shared()->MaxWaste(), 12.0f);
    auto third = workstation(anna);
    EXPECT_TRUE(third->TrackProductsOnOrder());

    // Yes: the group is read again and Apply goes on.
    prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(form.cmdApply, Qt::LeftButton);
    EXPECT_FALSE(form.cmdApply->isEnabled());
    EXPECT_EQ(form.grdCutGroups->TextMatrix(1, 2), form.logic().LengthText(60));
    EXPECT_FLOAT_EQ(shared()->MaxWaste(), 60.0f);
    form.reject();
}

}  // namespace
