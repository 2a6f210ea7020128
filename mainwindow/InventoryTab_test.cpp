// The inventory tab of the main window, driven offscreen on a new installation.

#include "mainwindow/InventoryTabModel.h"
#include "mainwindow/InventoryTab.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "app/CApplication.h"
#include "app/WidgetPrompter.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "controls/frmAddSubtractInv.h"
#include "controls/frmInvTotals.h"
#include "core/config/IniFile.h"
#include "core/context/Locks.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/testsupport/Screenshot.h"
#include "cutting/CCutEngine.h"
#include "cutting/CutProduct.h"
#include "cutting/cCutOrders.h"
#include "cutting/cCutPatterns.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "purchasing/CPurchaseOrder.h"
#include "purchasing/frmPO.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QAction>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace plankora::test {
namespace {

TEST(MainWindowInventoryTab, OpensOnANewInstallation) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(2);
    ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 2);
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->tabText(2), "Inventory");
    saveScreenshot(w, "frmMain-inventory-new-installation");
    EXPECT_TRUE(session.prompter.messages.empty());
}

// A logged-in window with a small catalogue of the dealer's own beside the
// maker's: "Test Joists" (cuttable) with a product shown by length, one
// shown by name and one without stock, and the maker group "Test Maker".
class InventoryTab : public ::testing::Test {
protected:
    void start(MainWindowSession::Operators operators = MainWindowSession::Operators::One,
               MainWindowSession::Link link = MainWindowSession::Link::Direct,
               const std::function<void(const db::DatabaseLocation&)>& beforeStart = {}) {
        session = std::make_unique<MainWindowSession>(operators, beforeStart, link);
        ASSERT_TRUE(session->started()) << session->failure().toStdString();
        w = session->window();
        CApplication& app = session->app();
        joists = group("Test Joists", false);
        byLength = product(*joists, "Joist 9.5", true, 12);
        low = length(*byLength, 192, "", 10, 4, 6);
        plain = length(*byLength, 240, "", 3, 0, 0);
        byName = product(*joists, "Joist Hangers", false, 0);
        length(*byName, 0, "Box of 50", 2, 0, 0);
        empty = product(*joists, "Joist Empty", true, 0);
        maker = group("Test Maker", true);
        makerProduct = product(*maker, "Maker Beam", true, 0);
        length(*makerProduct, 288, "", 1, 0, 0);
        app.ProductGroups().Refresh();
        w->UpdateTabCaptions();
        w->resize(1400, 900);
        w->show();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        control<QTabWidget>(w, "tabMain")->setCurrentIndex(2);
        ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 2);
    }

    std::shared_ptr<CProductGroup> group(const QString& name, bool isKVO) {
        auto g = std::make_shared<CProductGroup>(session->app());
        g->setName(name);
        g->setIsCuttable(true);
        g->setIsKVO(isKVO);
        EXPECT_EQ(g->save(), 0);
        return g;
    }
    std::shared_ptr<CProduct> product(const CProductGroup& g, const QString& name, bool displayByLength, int16_t bundle) {
        auto p = std::make_shared<CProduct>(session->app());
        p->setProductGroupID(g.ProductGroupID());
        p->setName(name);
        p->setPiecesPerBundle(bundle);
        p->setDisplayInvAsLength(displayByLength);
        EXPECT_EQ(p->save(), 0);
        session->dealerExecute("UPDATE Products SET DisplayInvAsLength = ? WHERE ProductID = ?",
                               {displayByLength, p->ProductID()});
        return p;
    }
    std::shared_ptr<CLength> length(const CProduct& p, float inches, const QString& name, int32_t inStock, int16_t allocated,
                                    int16_t orderAt) {
        auto l = std::make_shared<CLength>(session->app());
        l->setProductID(p.ProductID());
        l->setProductGroupID(p.ProductGroupID());
        l->setLength(inches);
        l->setName(name);
        l->setNumberInStock(inStock);
        l->setNumberAllocated(allocated);
        l->setOrderAt(orderAt);
        EXPECT_EQ(l->save(), 0);
        return l;
    }

    // The row of the grid whose hidden column 0 holds the id; 0 when none does.
    static int rowOf(ctlEditableFlexGrid* grid, int32_t id) {
        for (int row = 1; row < grid->Rows(); ++row)
            if (grid->TextMatrix(row, 0) == QString::number(id))
                return row;
        return 0;
    }
    static int rowNamed(ctlEditableFlexGrid* grid, const QString& name) {
        for (int row = 1; row < grid->Rows(); ++row)
            if (grid->TextMatrix(row, 1) == name)
                return row;
        return 0;
    }
    // The operator clicks a row of a grid.
    void clickRow(ctlEditableFlexGrid* grid, int row, int col = 1) {
        ASSERT_GT(row, 0);
        QTableWidget* table = grid->grid();
        const QRect cell = table->visualRect(table->model()->index(row - grid->FixedRows(), col - grid->FixedCols()));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void showProduct(const CProductGroup& g, const CProduct& p) {
        clickRow(control<ctlEditableFlexGrid>(w, "grdProductGroups"),
                 rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), g.ProductGroupID()));
        clickRow(control<ctlEditableFlexGrid>(w, "grdProducts"),
                 rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), p.ProductID()));
    }
    bool red(int row, int col) const {
        return control<ctlEditableFlexGrid>(w, "grdInventory")->grid()->item(row - 1, col - 1)->foreground().color() ==
               QColor(255, 0, 0);
    }
    QVariant stored(const QString& sql, const QVariantList& params = {}) const {
        auto rs = db::Database::open(session->dealerLocation()).openRecordset(sql, params);
        return rs.eof() ? QVariant() : rs.value(0);
    }
    static void type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    // Answers the quantity pop-up the key opens.
    void popUp(Qt::Key k, Qt::KeyboardModifiers modifiers, const QString& count, bool bundles, const QString& screenshot = {}) {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<frmAddSubtractInv*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            dialog->chkBundle->setChecked(bundles);
            QTest::keyClicks(dialog->txtPlusMinus, count);
            if (!screenshot.isEmpty())
                saveScreenshot(*dialog, screenshot);
            QTest::keyClick(dialog->txtPlusMinus, Qt::Key_Return);
        });
        QWidget* focus = QApplication::focusWidget();
        key(k, modifiers);
        EXPECT_TRUE(shown) << (focus ? focus->objectName().toStdString() : "no focus");
        // The window is active again once the pop-up has gone, as on a desktop.
        QApplication::setActiveWindow(w);
    }

    // Products on order are tracked, Joist 9.5 numbered J95 (the catalogue
    // read again).
    void trackProductsOnOrder() {
        byLength->setProductSKUNumber("J95");
        ASSERT_EQ(byLength->save(), 0);
        session->app().ProductGroups().Refresh();
        session->app().setTrackProductsOnOrder(true);
        w->ApplyOperatorRights();
    }
    // Runs act in the purchase order window opened as the operator opens it,
    // by the tab's Track Product On Order, with Joist 9.5 numbered J95; the
    // test fails where the window never shows.
    void inPurchaseOrders(const std::function<void(frmPO&)>& act) {
        trackProductsOnOrder();
        openPurchaseOrders(act);
    }
    void openPurchaseOrders(const std::function<void(frmPO&)>& act) {
        const auto shown = whenShown<frmPO>([&](frmPO& po) {
            activate(&po);
            act(po);
        });
        clickButton(control<QPushButton>(w, "cmdViewOrders"));
    }
    // The stored lines of a purchase order: pieces ordered, the stock
    // length's inches and product, the order's vendor and contact.
    db::Recordset storedOrderLines(const QString& number) const {
        return db::Database::open(session->dealerLocation())
            .openRecordset("SELECT d.NumOrdered, l.Length, l.ProductID, o.VendorName, o.ContactName FROM PO o"
                           " JOIN PODetails d ON d.PurchaseOrderID = o.PurchaseOrderID"
                           " JOIN Lengths l ON l.LengthsID = d.LengthID WHERE o.PONum = ?",
                           {number});
    }

    // Every message shown, for a failure's report.
    std::string toldAll() const {
        QStringList all;
        for (const auto& m : session->prompter.messages)
            all << m.title + ": " + m.text;
        return all.join(" | ").toStdString();
    }

    std::unique_ptr<MainWindowSession> session;
    frmMain* w = nullptr;
    std::shared_ptr<CProductGroup> joists, maker;
    std::shared_ptr<CProduct> byLength, byName, empty, makerProduct;
    std::shared_ptr<CLength> low, plain;
};

TEST_F(InventoryTab, TheThreeGridsFillFromTheCatalogueAndLowStockIsMarked) {
    start();
    // The first visit lists every group and selects the first.
    EXPECT_GT(rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), joists->ProductGroupID()), 0);
    EXPECT_GT(rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), maker->ProductGroupID()), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProductGroups")->Row(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProductGroups")->TextMatrix(0, 1), session->app().GetMessage(10301));

    showProduct(*joists, *byLength);
    EXPECT_EQ(w->inventoryTab().currentProductGroup()->ProductGroupID(), joists->ProductGroupID());
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProducts")->Rows(), 4);  // the heading and three products
    EXPECT_EQ(w->inventoryTab().currentProduct()->ProductID(), byLength->ProductID());
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Rows(), 3);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(0, 1), session->app().GetMessage(3035));
    const int lowRow = rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), low->LengthsID()),
              plainRow = rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID());
    EXPECT_EQ(plainRow, 1) << "longest first";
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(lowRow, 1),
              inventorytab::lengthCellText(192, session->app()));
    const QStringList counts{"6", "10", "4", "6", "0"};
    for (int col = 2; col <= 6; ++col)
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(lowRow, col), counts[col - 2]) << col;
    EXPECT_TRUE(red(lowRow, 1) && red(lowRow, 2));
    EXPECT_FALSE(red(lowRow, 3));
    EXPECT_FALSE(red(plainRow, 1) || red(plainRow, 2));
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddInv")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "cmdEditProdGroup")->isEnabled() &&
                control<QPushButton>(w, "cmdDelProdGroup")->isEnabled() &&
                control<QPushButton>(w, "cmdAddProducts")->isEnabled());
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->tabText(2), session->app().GetMessage(12003).split('|').value(2));
    saveScreenshot(*w, "frmMain-inventory-low-stock");

    // A product shown by name: the name column, its own heading.
    clickRow(control<ctlEditableFlexGrid>(w, "grdProducts"),
             rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), byName->ProductID()));
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Rows(), 2);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(0, 1), session->app().GetMessage(3009));
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(1, 1), "Box of 50");

    // Only stock with inventory: the product without any goes from the list.
    control<QCheckBox>(w, "chkShowInventory")->click();
    EXPECT_EQ(rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), empty->ProductID()), 0);
    EXPECT_EQ(w->inventoryTab().currentProduct()->ProductID(), byName->ProductID())
        << "the selection stays where it is still listed";
    QVariant remembered;
    ASSERT_TRUE(session->app().GetDefault("frmMain__WithInvOnly", false, remembered));
    EXPECT_EQ(remembered.toInt(), 1);
    saveScreenshot(*w, "frmMain-inventory-with-stock-only");
    EXPECT_TRUE(session->prompter.messages.empty());
}

TEST_F(InventoryTab, EditedRowsAreSavedRowByRowAndACountKeepsItsExactLength) {
    start();
    // A length whose display rounds it: a count saved on its row leaves the
    // stored length alone.
    const float odd = 192.01f;
    session->dealerExecute("UPDATE Lengths SET Length = ? WHERE LengthsID = ?", {odd, low->LengthsID()});
    session->app().ProductGroups().Refresh();
    w->inventoryTab().RefreshInventoryTab(true);
    showProduct(*joists, *byLength);
    const int lowRow = rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), low->LengthsID());
    ASSERT_GT(lowRow, 0);
    clickRow(control<ctlEditableFlexGrid>(w, "grdInventory"), lowRow, inventorytab::kColOrderAt);
    ASSERT_TRUE(control<ctlEditableFlexGrid>(w, "grdInventory")->inEditMode());
    control<ctlEditableFlexGrid>(w, "grdInventory")->editor()->innerTextBox()->selectAll();
    type("5");
    key(Qt::Key_Up);  // to the row above: the row is saved
    EXPECT_EQ(stored("SELECT OrderAt FROM Lengths WHERE LengthsID = ?", {low->LengthsID()}).toInt(), 5);
    EXPECT_EQ(stored("SELECT Length FROM Lengths WHERE LengthsID = ?", {low->LengthsID()}).toFloat(), odd);
    EXPECT_FALSE(red(lowRow, 1)) << "no longer low once saved";
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->tabText(2), session->app().GetMessage(12002).split('|').value(2));

    // A new stock length: "16" is sixteen feet; the empty counts are 0.
    control<QPushButton>(w, "cmdAddInv")->click();
    const int newRow = control<ctlEditableFlexGrid>(w, "grdInventory")->Rows() - 1;
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Row(), newRow);
    EXPECT_FALSE(control<QPushButton>(w, "cmdEditInv")->isEnabled() ||
                 control<QPushButton>(w, "cmdDelInv")->isEnabled());
    type("16");
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    type("7");
    saveScreenshot(*w, "frmMain-inventory-new-stock-length");
    key(Qt::Key_Up);
    auto rs = db::Database::open(session->dealerLocation())
                  .openRecordset("SELECT Length, NumInStock, NumAllocated, LengthsID FROM Lengths "
                                 "WHERE ProductID = ? AND Length = 192",
                                 {byLength->ProductID()});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value(1).toInt(), 7);
    EXPECT_EQ(rs.value(2).toInt(), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(newRow, 0), rs.value(3).toString());
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(newRow, 4), "0");

    // A new group, then a new product in it: each saved as its row is left.
    control<QPushButton>(w, "cmdAddProdGroup")->click();
    type("Test Rim");
    control<QCheckBox>(w, "chkShowInventory")->setFocus();  // the grid loses the focus: its row is saved
    const int32_t rimID = stored("SELECT ProductGroupID FROM ProductGroups WHERE Name = 'Test Rim'").toInt();
    ASSERT_GT(rimID, 0);
    EXPECT_NE(session->app().ProductGroups().Item(CProductGroupsCollection::keyOf(rimID)), nullptr);
    clickRow(control<ctlEditableFlexGrid>(w, "grdProductGroups"),
             rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), rimID));
    EXPECT_EQ(w->inventoryTab().currentProductGroup()->ProductGroupID(), rimID);
    control<QPushButton>(w, "cmdAddProducts")->click();
    type("Rim 1.25");
    control<QCheckBox>(w, "chkShowInventory")->setFocus();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Products WHERE Name = 'Rim 1.25' AND ProductGroupID = ?", {rimID}).toInt(), 1);
    EXPECT_GT(rowNamed(control<ctlEditableFlexGrid>(w, "grdProducts"), "Rim 1.25"), 0);

    // A new product with no name is dropped with the refusal.
    control<QPushButton>(w, "cmdAddProducts")->click();
    control<QCheckBox>(w, "chkShowInventory")->setFocus();
    EXPECT_EQ(rowNamed(control<ctlEditableFlexGrid>(w, "grdProducts"), ""), 0);
    EXPECT_TRUE(session->prompter.messages.empty()) << "an untouched new row is dropped silently";
}

TEST_F(InventoryTab, RefusedRowsShowTheirMessageAndTheStoredValuesAgain) {
    start();
    // A stock length shown by name needs its name.
    showProduct(*joists, *byName);
    control<QPushButton>(w, "cmdAddInv")->click();
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    type("5");
    key(Qt::Key_Up);
    ASSERT_EQ(session->prompter.messages.size(), 1u);
    EXPECT_TRUE(session->prompter.messages[0].text.contains(session->app().GetMessage(16201)))
        << session->prompter.messages[0].text.toStdString();
    EXPECT_EQ(session->prompter.messages[0].icon, Prompter::Icon::Warning);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Rows(), 2) << "the new row is gone";
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ?", {byName->ProductID()}).toInt(), 1);

    // A product renamed here after another operator changed it.
    showProduct(*joists, *byLength);
    const int row = rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), byLength->ProductID());
    session->dealerExecute("UPDATE Products SET Name = 'Joist 9.5 LVL', LastModified = '2030-01-01T00:00:00.000' "
                           "WHERE ProductID = ?",
                           {byLength->ProductID()});
    control<QPushButton>(w, "cmdEditProducts")->click();
    ASSERT_TRUE(control<ctlEditableFlexGrid>(w, "grdProducts")->inEditMode());
    control<ctlEditableFlexGrid>(w, "grdProducts")->editor()->innerTextBox()->selectAll();
    type("Joist 9.5 Mine");
    control<QCheckBox>(w, "chkShowInventory")->setFocus();
    ASSERT_EQ(session->prompter.messages.size(), 2u);
    EXPECT_TRUE(session->prompter.messages[1].text.contains(session->app().GetMessage(304)))
        << session->prompter.messages[1].text.toStdString();
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProducts")->Row(), row);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProducts")->TextMatrix(row, 1), "Joist 9.5 LVL");
    EXPECT_EQ(stored("SELECT Name FROM Products WHERE ProductID = ?", {byLength->ProductID()}).toString(), "Joist 9.5 LVL");

    // A group name longer than 50 characters: the old name comes back.
    const int groupRow = rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), joists->ProductGroupID());
    clickRow(control<ctlEditableFlexGrid>(w, "grdProductGroups"), groupRow);
    control<QPushButton>(w, "cmdEditProdGroup")->click();
    ASSERT_TRUE(control<ctlEditableFlexGrid>(w, "grdProductGroups")->inEditMode());
    control<ctlEditableFlexGrid>(w, "grdProductGroups")->editor()->innerTextBox()->selectAll();
    type(QString(55, 'x'));
    control<QCheckBox>(w, "chkShowInventory")->setFocus();
    ASSERT_EQ(session->prompter.messages.size(), 3u);
    EXPECT_EQ(session->prompter.messages[2].text, session->app().GetMessage(101));
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProductGroups")->TextMatrix(groupRow, 1), "Test Joists");
    EXPECT_FALSE(control<ctlEditableFlexGrid>(w, "grdProductGroups")->ColIsEditable(1));
}

// A new stock length typed into the Stock Lengths grid (Inventory, a
// product, Add Length) that is no length, negative or beyond the column's
// range, left by Enter, by Tab, or by a click on another row: one message box,
// the text kept in its cell's editor to be mended, and no stock length
// written; so also when Tools > Defaults, opened meanwhile, has the tab read
// the catalogue again.
TEST_F(InventoryTab, ARefusedStockLengthIsToldOnceAndNoStockLengthIsWritten) {
    start();
    showProduct(*joists, *byLength);
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    auto* add = control<QPushButton>(w, "cmdAddInv");
    const auto lengths = [this] {
        return stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ?", {byLength->ProductID()}).toInt();
    };
    const int before = lengths();
    const int rows = grid->Rows();
    WidgetPrompter screen;
    session->prompter.shownBy = &screen;
    const auto shownByTests = qScopeGuard([this] { session->prompter.shownBy = nullptr; });
    // A new row waiting to be typed, its length's editor open.
    const auto newRow = [&] {
        clickButton(add);
        ASSERT_EQ(grid->Rows(), rows + 1);
        ASSERT_TRUE(grid->inEditMode());
        ASSERT_EQ(grid->Col(), 1);
    };
    const auto expectKept = [&](const char* typed) {
        EXPECT_TRUE(grid->inEditMode());
        EXPECT_EQ(grid->Row(), rows);
        EXPECT_EQ(grid->editor()->text(), QString::fromUtf8(typed)) << "the text stays to be mended";
        EXPECT_TRUE(grid->editor()->innerTextBox()->hasFocus());
        EXPECT_EQ(lengths(), before) << "a stock length was written";
    };
    const auto dropNewRow = [&] {
        key(Qt::Key_Escape);
        control<QCheckBox>(w, "chkShowInventory")->setFocus();  // the grid left: its untouched new row goes
        ASSERT_EQ(grid->Rows(), rows);
    };
    enum Way { Enter, Tab, Click };
    for (const Way way : {Enter, Tab, Click}) {
        // No length; a text with a part left over; one without a number
        // (once stored as a row of 0); two lengths with units and no sign
        // (once added up), a plus that is no operator (once a sign), a
        // fraction finer than a ruler's (once a row of 0); a length outside
        // the range.
        for (const char* typed :
             {"3\\4", "14-", "10 6 1/2", "-", "10' 6\" 2 ft", "6 in 10 ft", "9 +7", "1/128 in", "-0' 6\"", "0 ft 200000 in"}) {
            SCOPED_TRACE(testing::Message() << typed << " left by " << way);
            newRow();
            type(QString::fromUtf8(typed));
            const auto told = session->prompter.messages.size();
            MessageBoxesDismissed boxes;
            switch (way) {
            case Enter: key(Qt::Key_Return); break;
            case Tab: key(Qt::Key_Tab); break;
            case Click: clickRow(grid, rowOf(grid, low->LengthsID()), 3); break;
            }
            activate(w);  // as the desktop gives the keys back once the box has gone
            EXPECT_EQ(boxes.count(), 1) << toldAll();
            ASSERT_EQ(session->prompter.messages.size(), told + 1) << toldAll();
            const QString text = session->prompter.messages.back().text;
            EXPECT_TRUE(text == "The length must be from 0 to 8333' 4\"." ||
                        text.startsWith(QStringLiteral("\"%1\" is not a length.").arg(QString::fromUtf8(typed))))
                << text.toStdString();
            expectKept(typed);
            if (way == Click && std::string(typed) == "3\\4")
                saveScreenshot(*w, "frmMain-inventory-stock-length-refused");
            dropNewRow();
        }
    }

    // Tools > Defaults opened meanwhile takes nothing and tells nothing while
    // it shows; closed, the tab reads the catalogue again, and the entry, which
    // is refused, is told once and not written.
    newRow();
    type("3\\4");
    const auto told = session->prompter.messages.size();
    {
        MessageBoxesDismissed boxes;
        const auto defaultsShown = whenShown<QDialog>(
            [&](QDialog& defaults) {
                EXPECT_EQ(boxes.count(), 0);
                activate(&defaults);
                QTest::keyClick(&defaults, Qt::Key_Escape);
            },
            [](QDialog& d) { return d.objectName() == "frmDefaults"; });
        control<QAction>(w, "mnuToolsDefaults")->trigger();
        activate(w);
        EXPECT_EQ(boxes.count(), 1);
        ASSERT_EQ(session->prompter.messages.size(), told + 1) << toldAll();
        EXPECT_TRUE(session->prompter.messages.back().text.startsWith("\"3\\4\" is not a length.")) << toldAll();
        EXPECT_EQ(grid->Rows(), rows);
        EXPECT_EQ(lengths(), before);
    }

    // Mended, it is written as it is shown, however a length is written.
    const struct {
        const char* typed;
        const char* shown;
        double inches;
    } mended[] = {{"=10' 6\"", "10' 6\"", 126}, {"13 ft 6 in", "13' 6\"", 162}, {"[10 6]+[2 3]", "12' 9\"", 153}};
    for (const auto& m : mended) {
        SCOPED_TRACE(m.typed);
        clickButton(add);
        ASSERT_TRUE(grid->inEditMode());
        type(QString::fromUtf8(m.typed));
        key(Qt::Key_Return);
        EXPECT_GT(rowNamed(grid, QString::fromUtf8(m.shown)), 0) << "shown as it is kept";
        EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ? AND Length = ?", {byLength->ProductID(), m.inches})
                      .toInt(),
                  1);
    }
    EXPECT_EQ(lengths(), before + 3);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE Length < 0 OR Length > 100000").toInt(), 0);
}

TEST_F(InventoryTab, MakerGroupsCanNeitherBeRenamedNorDeleted) {
    start();
    clickRow(control<ctlEditableFlexGrid>(w, "grdProductGroups"),
             rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), maker->ProductGroupID()));
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddProdGroup")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "cmdEditProdGroup")->isEnabled() ||
                 control<QPushButton>(w, "cmdDelProdGroup")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "cmdAddProducts")->isEnabled() ||
                 control<QPushButton>(w, "cmdEditProducts")->isEnabled() ||
                 control<QPushButton>(w, "cmdDelProducts")->isEnabled());
    // Its products' stock lengths stay open when shown by length.
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddInv")->isEnabled());
    saveScreenshot(*w, "frmMain-inventory-maker-group");

    // The commands refuse even when called.
    session->prompter.answers.push_back(Prompter::Answer::Yes);
    emit control<QPushButton>(w, "cmdDelProdGroup")->clicked();
    ASSERT_EQ(session->prompter.messages.size(), 1u);
    EXPECT_EQ(session->prompter.messages[0].text, session->app().ErrMsg(15604, maker.get()));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM ProductGroups WHERE ProductGroupID = ?", {maker->ProductGroupID()}).toInt(), 1);

    // A rename typed into the cell is refused and the name comes back.
    const int row = rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), maker->ProductGroupID());
    control<ctlEditableFlexGrid>(w, "grdProductGroups")->setColIsEditable(1, true);
    control<ctlEditableFlexGrid>(w, "grdProductGroups")->setRow(row);  // opens the cell's editor
    ASSERT_TRUE(control<ctlEditableFlexGrid>(w, "grdProductGroups")->inEditMode());
    QTest::keyClicks(QApplication::focusWidget(), "Renamed");
    control<QCheckBox>(w, "chkShowInventory")->setFocus();
    ASSERT_EQ(session->prompter.messages.size(), 2u);
    EXPECT_EQ(session->prompter.messages[1].text, session->app().GetMessage(15605));
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProductGroups")->TextMatrix(row, 1), "Test Maker");
    EXPECT_EQ(stored("SELECT Name FROM ProductGroups WHERE ProductGroupID = ?", {maker->ProductGroupID()}).toString(),
              "Test Maker");
}

TEST_F(InventoryTab, TheQuantityPopUpAddsAndSubtractsPiecesAndBundles) {
    start();
    showProduct(*joists, *byLength);
    const int row =
        rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID());  // 3 in stock, 12 to a bundle
    clickRow(control<ctlEditableFlexGrid>(w, "grdInventory"), row, inventorytab::kColInStock);
    ASSERT_TRUE(control<ctlEditableFlexGrid>(w, "grdInventory")->inEditMode());

    popUp(Qt::Key_Minus, Qt::KeypadModifier, "5", false);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Text(), "3") << "a count never goes below 0";
    popUp(Qt::Key_Minus, {}, "3", false);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Text(), "0");
    popUp(Qt::Key_Plus, Qt::ShiftModifier, "2", true, "frmMain-inventory-quick-add");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Text(), "24");
    // Beyond the range of a count: a message, nothing added.
    popUp(Qt::Key_Plus, Qt::KeypadModifier, "3000", true);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Text(), "24");
    ASSERT_EQ(session->prompter.messages.size(), 1u);

    // Ctrl with Shift and "=" opens nothing; the length column takes none.
    key(Qt::Key_Plus, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Text(), "24");
    key(Qt::Key_Up);
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 24);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->TextMatrix(row, 2), "24");
    control<ctlEditableFlexGrid>(w, "grdInventory")->setCol(inventorytab::kColLength);
    EXPECT_FALSE(w->inventoryTab().AddSubtractInventory("+"));
    control<ctlEditableFlexGrid>(w, "grdInventory")->setCol(inventorytab::kColAvailable);
    EXPECT_FALSE(w->inventoryTab().AddSubtractInventory("+"));
}

// Escape in the quantity pop-up adds nothing and leaves the count's cell
// closed with its stored count, also once the window is active again: a
// digit typed next does not replace the count.
TEST_F(InventoryTab, EscapeInTheQuantityPopUpLeavesTheCountsCellClosed) {
    start();
    showProduct(*joists, *byLength);
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    const int row = rowOf(grid, plain->LengthsID());  // 3 in stock
    clickRow(grid, row, inventorytab::kColInStock);
    ASSERT_TRUE(grid->inEditMode());
    const auto popUpShown =
        whenShown<frmAddSubtractInv>([](frmAddSubtractInv& popUp) { QTest::keyClick(popUp.txtPlusMinus, Qt::Key_Escape); });
    key(Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_TRUE(popUpShown.shown());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QApplication::processEvents();
    EXPECT_FALSE(grid->inEditMode()) << "the cell is open with its count selected";
    EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget()));
    saveScreenshot(*w, "frmMain-inventory-quick-add-escaped");
    type("7");
    key(Qt::Key_Down);
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "3");
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 3);
}

// Assistive tools read the quantity pop-up where it shows, just below the
// middle of the main window, from the moment it first appears, and, as it
// serves the whole run, find it there between uses as well, hidden, never at
// (0,0).
TEST_F(InventoryTab, AssistiveToolsReadTheQuantityPopUpWhereItShowsAlsoBetweenUses) {
    start();
    showProduct(*joists, *byLength);
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    // Where assistive tools read the pop-up the moment it first appears.
    struct Appearing : QObject {
        std::vector<QRect> read;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show && qobject_cast<frmAddSubtractInv*>(watched))
                read.push_back(QAccessible::queryAccessibleInterface(watched)->rect());
            return false;
        }
    } appearing;
    qApp->installEventFilter(&appearing);
    QRect shownAt;
    QPointer<frmAddSubtractInv> popUp;
    const auto popUpShown = whenShown<frmAddSubtractInv>([&](frmAddSubtractInv& dialog) {
        popUp = &dialog;
        shownAt = QAccessible::queryAccessibleInterface(&dialog)->rect();
        EXPECT_EQ(shownAt, QRect(dialog.mapToGlobal(QPoint(0, 0)), dialog.size()));
        const QPoint middle = w->mapToGlobal(w->rect().center());
        EXPECT_LE(std::abs(shownAt.center().x() - middle.x()), 2);
        EXPECT_GT(shownAt.top(), middle.y() - shownAt.height());
        QTest::keyClick(dialog.txtPlusMinus, Qt::Key_Escape);
    });
    key(Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_TRUE(popUp);
    ASSERT_FALSE(popUp->isVisible());
    QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
    QAccessibleInterface* listed = nullptr;
    for (int i = 0; i < program->childCount(); ++i)
        if (QAccessibleInterface* window = program->child(i); window && window->object() == popUp)
            listed = window;
    ASSERT_NE(listed, nullptr) << "the pop-up is not among the program's windows";
    EXPECT_TRUE(listed->state().invisible);
    EXPECT_EQ(listed->rect(), shownAt);
    qApp->removeEventFilter(&appearing);
    ASSERT_EQ(appearing.read.size(), 1u);
    EXPECT_EQ(appearing.read[0], shownAt) << "read at " << appearing.read[0].x() << "," << appearing.read[0].y()
                                          << " as it appeared, at " << shownAt.x() << "," << shownAt.y() << " once shown";
}

TEST_F(InventoryTab, AProductEditedByAnotherOperatorIsRefusedWithTheHolderNamed) {
    start(MainWindowSession::Operators::Shared);
    auto other = session->otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    ASSERT_TRUE(other->lock(2, byLength->ProductID(), session->otherOperatorID()));

    showProduct(*joists, *byLength);
    const int row = rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID());
    clickRow(control<ctlEditableFlexGrid>(w, "grdInventory"), row, inventorytab::kColInStock);
    control<ctlEditableFlexGrid>(w, "grdInventory")->editor()->innerTextBox()->selectAll();
    type("40");
    key(Qt::Key_Down);
    ASSERT_EQ(session->prompter.messages.size(), 1u);
    const QString refusal = session->prompter.messages[0].text;
    EXPECT_TRUE(refusal.contains("Pat Other")) << refusal.toStdString();
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 3);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")
                  ->TextMatrix(rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID()), 3),
              "3")
        << "the stored count is shown again";
    saveScreenshot(*w, "frmMain-inventory-refused");

    // Deleting the group: nothing goes, and the holder is named.
    session->prompter.answers.push_back(Prompter::Answer::Yes);
    clickRow(control<ctlEditableFlexGrid>(w, "grdProductGroups"),
             rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), joists->ProductGroupID()));
    control<QPushButton>(w, "cmdDelProdGroup")->click();
    ASSERT_EQ(session->prompter.messages.size(), 2u);
    EXPECT_TRUE(session->prompter.messages[1].text.contains("Pat Other")) << session->prompter.messages[1].text.toStdString();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Products WHERE ProductGroupID = ?", {joists->ProductGroupID()}).toInt(), 3);
    EXPECT_GT(rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), joists->ProductGroupID()), 0);

    ASSERT_TRUE(other->unlock(2, byLength->ProductID(), session->otherOperatorID()));
    session->prompter.answers.push_back(Prompter::Answer::Yes);
    const int groupRow = rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), joists->ProductGroupID());
    control<QPushButton>(w, "cmdDelProdGroup")->click();
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Products WHERE ProductGroupID = ?", {joists->ProductGroupID()}).toInt(), 0);
    EXPECT_EQ(rowOf(control<ctlEditableFlexGrid>(w, "grdProductGroups"), joists->ProductGroupID()), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProductGroups")->Row(),
              std::min(groupRow, control<ctlEditableFlexGrid>(w, "grdProductGroups")->Rows() - 1));
}

TEST_F(InventoryTab, DeletingAsksWhereThereIsSomethingToLoseAndNoKeepsEverything) {
    start();
    showProduct(*joists, *byLength);
    // A stock length: its question names it.
    const int row = rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID());
    clickRow(control<ctlEditableFlexGrid>(w, "grdInventory"), row, inventorytab::kColInStock);
    session->prompter.answers.push_back(Prompter::Answer::No);
    control<QPushButton>(w, "cmdDelInv")->click();
    ASSERT_EQ(session->prompter.questions.size(), 1u);
    // It names the length, says what goes with it and keeps it on Enter.
    EXPECT_TRUE(session->prompter.questions[0].text.startsWith(session->app().GetMessage(12334) + " " + plain->ObjDesc() +
                                                               session->app().GetMessage(12336)))
        << session->prompter.questions[0].text.toStdString();
    EXPECT_TRUE(session->prompter.questions[0].text.contains(
        QString::number(plain->NumberInStock()) + " pieces are in stock: they leave the inventory with it."));
    EXPECT_EQ(session->prompter.questions[0].buttons, Prompter::Buttons::DestructiveYesNo);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Rows(), 3);
    session->prompter.answers.push_back(Prompter::Answer::Yes);
    control<QPushButton>(w, "cmdDelInv")->click();
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->Rows(), 2);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 0);

    // A product with stock lengths asks; No leaves it.
    session->prompter.answers.push_back(Prompter::Answer::No);
    control<QPushButton>(w, "cmdDelProducts")->click();
    ASSERT_EQ(session->prompter.questions.size(), 3u);
    EXPECT_TRUE(session->prompter.questions[2].text.startsWith(session->app().GetMessage(12326)));
    EXPECT_TRUE(session->prompter.questions[2].text.contains("Going with it: 1 stock length with 10 pieces in stock."))
        << session->prompter.questions[2].text.toStdString();
    EXPECT_EQ(session->prompter.questions[2].buttons, Prompter::Buttons::DestructiveYesNo);
    EXPECT_GT(rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), byLength->ProductID()), 0);
    // A product without stock lengths goes without a question.
    clickRow(control<ctlEditableFlexGrid>(w, "grdProducts"),
             rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), empty->ProductID()));
    control<QPushButton>(w, "cmdDelProducts")->click();
    EXPECT_EQ(session->prompter.questions.size(), 3u);
    EXPECT_EQ(rowOf(control<ctlEditableFlexGrid>(w, "grdProducts"), empty->ProductID()), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProducts")->Row(),
              control<ctlEditableFlexGrid>(w, "grdProducts")->Rows() - 1)
        << "the row above the deleted last row";
    EXPECT_TRUE(session->prompter.messages.empty());
}

// The header typed and Tab pressed on into the line, as a person at the
// counter types ahead: each value lands in its field, the order's commands,
// enabled once the header is valid, are not in the way, and the line added
// and the order saved hold what was typed.
TEST_F(InventoryTab, APurchaseOrderLineTypedAheadByTabLandsInItsFields) {
    start();
    const auto typeThenTab = [](const QString& text, int tabs = 1) {
        type(text);
        for (int i = 0; i < tabs; ++i)
            key(Qt::Key_Tab);
    };
    inPurchaseOrders([&](frmPO& form) {
        frmPO* po = &form;
        auto* add = po->findChild<QPushButton*>(QStringLiteral("cmdNewPO"));
        ASSERT_TRUE(add && add->isEnabled());
        add->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        ASSERT_EQ(QApplication::focusWidget(), po->findChild<ctlTextBoxPlus*>(QStringLiteral("txtOrderNum"))->innerTextBox());
        typeThenTab("PO-78");
        typeThenTab("Yardline Supply");
        typeThenTab("Sam Porter", 3);
        // The order's commands are enabled now and stay where they are drawn.
        EXPECT_TRUE(po->findChild<QPushButton*>(QStringLiteral("cmdApply"))->isEnabled());
        typeThenTab("5", 2);
        typeThenTab("32'");
        typeThenTab("J95");
        const auto text = [po](const char* name) { return po->findChild<ctlTextBoxPlus*>(QLatin1String(name))->text(); };
        EXPECT_EQ(text("txtOrderNum"), "PO-78");
        EXPECT_EQ(po->findChild<QComboBox*>(QStringLiteral("cboVendor"))->currentText(), "Yardline Supply");
        EXPECT_EQ(po->findChild<QComboBox*>(QStringLiteral("cboContact"))->currentText(), "Sam Porter");
        EXPECT_EQ(text("txtQty"), "5");
        EXPECT_EQ(text("txtLength"), "32'");
        EXPECT_EQ(text("txtSKU"), "J95");
        EXPECT_EQ(text("txtProduct"), "Joist 9.5") << "the product of the number typed is shown";
        saveScreenshot(*po, "frmPO-typed-ahead");

        // Enter in the length adds the line; OK saves the order.
        po->findChild<ctlTextBoxPlus*>(QStringLiteral("txtLength"))->innerTextBox()->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Return);
        ASSERT_EQ(po->findChild<ctlEditableFlexGrid*>(QStringLiteral("grdPO"))->Rows(), 2);
        po->findChild<QPushButton*>(QStringLiteral("cmdOK"))->setFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        EXPECT_FALSE(po->isVisible()) << "OK saved the order and closed the window";
    });

    auto line = storedOrderLines("PO-78");
    ASSERT_FALSE(line.eof()) << "no line stored for PO-78";
    EXPECT_EQ(line.value(0).toInt(), 5);
    EXPECT_DOUBLE_EQ(line.value(1).toDouble(), 384.0);
    EXPECT_EQ(line.value(2).toInt(), byLength->ProductID());
    EXPECT_EQ(line.value(3).toString(), "Yardline Supply");
    EXPECT_EQ(line.value(4).toString(), "Sam Porter");
    line.moveNext();
    EXPECT_TRUE(line.eof()) << "one line";
}

// A purchase order line's length typed key by key that is no length (two
// lengths with units and no sign, a plus that is no operator, a fraction
// finer than a ruler's) is told at once however the box is left: by Tab, by
// a click on another box, by Add Item clicked (which stays enabled for it)
// and by Enter; each time once, the text kept and the focus in the box, and
// no line added. Mended, the line is added and stored with the length shown.
TEST_F(InventoryTab, ARefusedPurchaseOrderLengthIsToldAtOnceHoweverTheBoxIsLeft) {
    start();
    WidgetPrompter screen;
    session->prompter.shownBy = &screen;
    const auto shownByTests = qScopeGuard([this] { session->prompter.shownBy = nullptr; });
    inPurchaseOrders([&](frmPO& form) {
        frmPO* po = &form;
        const auto box = [po](const char* name) { return po->findChild<ctlTextBoxPlus*>(QLatin1String(name)); };
        auto* add = po->findChild<QPushButton*>(QStringLiteral("cmdAddProducts"));
        auto* lines = po->findChild<ctlEditableFlexGrid*>(QStringLiteral("grdPO"));
        ctlTextBoxPlus* length = box("txtLength");
        clickButton(po->findChild<QPushButton*>(QStringLiteral("cmdNewPO")));
        typeInto(box("txtOrderNum"), "PO-95");
        typeInto(box("txtQty"), "4");
        typeInto(box("txtSKU"), "J95");
        ASSERT_EQ(box("txtProduct")->text(), "Joist 9.5");

        enum Way { Tab, ClickQuantity, ClickAdd, Enter };
        for (const char* refused : {"10' 6\" 2 ft", "6 in 10 ft", "1 ft 1 ft", "9 +7", "3'+8", "1/128 in"}) {
            for (const Way way : {Tab, ClickQuantity, ClickAdd, Enter}) {
                SCOPED_TRACE(testing::Message() << refused << " left by " << way);
                typeInto(length, QString::fromUtf8(refused));
                const auto told = session->prompter.messages.size();
                MessageBoxesDismissed boxes;
                switch (way) {
                case Tab: key(Qt::Key_Tab); break;
                case ClickQuantity: QTest::mouseClick(box("txtQty")->innerTextBox(), Qt::LeftButton); break;
                case ClickAdd:
                    ASSERT_TRUE(add->isEnabled()) << "Add Item greyed for a length to mend";
                    QTest::mouseClick(add, Qt::LeftButton);
                    break;
                case Enter: key(Qt::Key_Return); break;
                }
                activate(po);  // as the desktop gives the keys back once the box has gone
                EXPECT_EQ(boxes.count(), 1) << toldAll();
                ASSERT_EQ(session->prompter.messages.size(), told + 1) << toldAll();
                EXPECT_TRUE(session->prompter.messages.back().text.startsWith(
                    QStringLiteral("\"%1\" is not a length.").arg(QString::fromUtf8(refused))))
                    << toldAll();
                EXPECT_EQ(length->text(), QString::fromUtf8(refused)) << "the text stays to be mended";
                EXPECT_EQ(QApplication::focusWidget(), length->innerTextBox());
                EXPECT_EQ(lines->Rows(), 1) << "no line added";
                if (way == ClickAdd && std::string(refused) == "9 +7")
                    saveScreenshot(*po, "frmPO-length-refused");
            }
        }

        // Mended, Add Item takes the line with the length shown; OK saves it.
        typeInto(length, "10 ft 6 in");
        clickButton(add);
        ASSERT_EQ(lines->Rows(), 2);
        EXPECT_EQ(lines->TextMatrix(1, 3), "10' 6\"");
        clickButton(po->findChild<QPushButton*>(QStringLiteral("cmdOK")));
        EXPECT_FALSE(po->isVisible()) << "OK saved the order and closed the window";
    });

    auto line = storedOrderLines("PO-95");
    ASSERT_FALSE(line.eof()) << "no line stored for PO-95";
    EXPECT_EQ(line.value(0).toInt(), 4);
    EXPECT_DOUBLE_EQ(line.value(1).toDouble(), 126.0);
    line.moveNext();
    EXPECT_TRUE(line.eof()) << "one line";
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ? AND Length NOT IN (126, 192, 240)",
                     {byLength->ProductID()})
                  .toInt(),
              0)
        << "no stock length of a refused text";
}

TEST_F(InventoryTab, PurchaseOrdersOpenUnderTheirLockAndTheTabReloadsAfterwards) {
    start(MainWindowSession::Operators::Shared);
    session->app().setTrackProductsOnOrder(true);
    w->ApplyOperatorRights();
    ASSERT_TRUE(control<QPushButton>(w, "cmdViewOrders")->isVisible() &&
                control<QPushButton>(w, "cmdViewOrders")->isEnabled());
    EXPECT_FALSE(control<ctlEditableFlexGrid>(w, "grdInventory")->ColIsEditable(inventorytab::kColOnOrder))
        << "purchase orders keep the on-order count";
    showProduct(*joists, *byLength);

    auto other = session->otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    ASSERT_TRUE(other->lock(3, 3, session->otherOperatorID()));
    control<QPushButton>(w, "cmdViewOrders")->click();
    ASSERT_EQ(session->prompter.messages.size(), 1u);
    EXPECT_EQ(session->prompter.messages[0].text, session->app().ErrMsg(352));
    EXPECT_TRUE(session->prompter.messages[0].text.contains("Pat Other"));
    EXPECT_EQ(session->prompter.messages[0].icon, Prompter::Icon::Information);
    EXPECT_TRUE(w->isEnabled());
    ASSERT_TRUE(other->unlock(3, 3, session->otherOperatorID()));

    // A count typed but not yet saved is saved before the purchase orders
    // open; another workstation's change shows once they close.
    const int row = rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID());
    clickRow(control<ctlEditableFlexGrid>(w, "grdInventory"), row, inventorytab::kColInStock);
    control<ctlEditableFlexGrid>(w, "grdInventory")->editor()->innerTextBox()->selectAll();
    type("8");
    QString opened;
    int holder = 0;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        opened = dialog->objectName();
        holder = stored("SELECT OperatorID FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 3").toInt();
        EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 8);
        session->dealerExecute("UPDATE Lengths SET NumOnOrder = 24 WHERE LengthsID = ?", {plain->LengthsID()});
        saveScreenshot(*dialog, "frmMain-inventory-purchase-orders");
        dialog->close();
    });
    control<QPushButton>(w, "cmdViewOrders")->click();
    EXPECT_EQ(opened, "frmPO");
    EXPECT_EQ(holder, session->app().CurrentUserID());
    EXPECT_TRUE(stored("SELECT OperatorID FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 3").isNull());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->inventoryTab().currentProduct()->ProductID(), byLength->ProductID())
        << "the same product is selected again";
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")
                  ->TextMatrix(rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID()),
                               inventorytab::kColOnOrder),
              "24");
    EXPECT_EQ(session->prompter.messages.size(), 1u);
}

TEST_F(InventoryTab, ADoubleClickShowsTheProductsTotalsInLengths) {
    start();
    showProduct(*joists, *byLength);
    std::array<QString, 4> shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<frmInvTotals*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (size_t i = 0; i < shown.size(); ++i)
            shown[i] = box->lblTotals[i]->text();
        saveScreenshot(*box, "frmMain-inventory-totals");
        box->close();
    });
    QTableWidget* table = control<ctlEditableFlexGrid>(w, "grdInventory")->grid();
    // An item view takes a double click on the row it was pressed on.
    const QPoint at = table->visualRect(table->model()->index(0, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    // 6 × 16' + 3 × 20' available, 10 × 16' + 3 × 20' in stock, 4 × 16' allocated.
    auto inches = [&](double value) { return inventorytab::lengthCellText(value, session->app()); };
    EXPECT_EQ(shown[0], inches(6 * 192 + 3 * 240));
    EXPECT_EQ(shown[1], inches(10 * 192 + 3 * 240));
    EXPECT_EQ(shown[2], inches(4 * 192));
    EXPECT_EQ(shown[3], inches(0));
}

TEST_F(InventoryTab, RefreshDataShowsAnotherWorkstationsCatalogueAndPrintOpensTheInventoryReport) {
    start(MainWindowSession::Operators::Shared);
    showProduct(*joists, *byLength);
    session->dealerExecute("INSERT INTO ProductGroups (Name, IsCuttable) VALUES ('Test Blocking', 1)");
    session->dealerExecute("UPDATE Lengths SET NumInStock = 50 WHERE LengthsID = ?", {plain->LengthsID()});
    ASSERT_TRUE(control<QAction>(w, "mnuToolsRefreshData")->isVisible());
    control<QAction>(w, "mnuToolsRefreshData")->trigger();
    EXPECT_GT(rowNamed(control<ctlEditableFlexGrid>(w, "grdProductGroups"), "Test Blocking"), 0);
    EXPECT_EQ(w->inventoryTab().currentProductGroup()->ProductGroupID(), joists->ProductGroupID());
    EXPECT_EQ(w->inventoryTab().currentProduct()->ProductID(), byLength->ProductID());
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")
                  ->TextMatrix(rowOf(control<ctlEditableFlexGrid>(w, "grdInventory"), plain->LengthsID()),
                               inventorytab::kColInStock),
              "50");

    QString opened;
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = dialog->objectName();
            dialog->close();
        }
    });
    control<QPushButton>(w, "cmdPrintInv")->click();
    EXPECT_EQ(opened, "frmCurrentInventory");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(session->prompter.messages.empty());
}

TEST_F(InventoryTab, TheFilterIsRestoredOnTheFirstVisitOnly) {
    MainWindowSession first;
    ASSERT_TRUE(first.started());
    first.app().SaveDefault("frmMain__WithInvOnly", 1);
    frmMain& window = *first.window();
    control<QTabWidget>(window, "tabMain")->setCurrentIndex(2);
    EXPECT_TRUE(control<QCheckBox>(window, "chkShowInventory")->isChecked());
    control<QCheckBox>(window, "chkShowInventory")->setChecked(false);
    control<QTabWidget>(window, "tabMain")->setCurrentIndex(0);
    control<QTabWidget>(window, "tabMain")->setCurrentIndex(2);
    EXPECT_FALSE(control<QCheckBox>(window, "chkShowInventory")->isChecked());
}


// The server goes away while stock counts are typed. The row's save is told
// as not done, in Plankora's words; the grid keeps what was typed, marked as
// not saved, while the stock length the rest of the program reads keeps its
// stored count. Once the server is back, Enter saves the row: the count is
// stored, a new stock length is added once, and the marks go.
TEST_F(InventoryTab, CountsTypedWhileTheServerIsOutOfReachStayMarkedUnsavedUntilSaved) {
    start(MainWindowSession::Operators::Shared);
    const auto outage = session->outage();
    if (!outage)
        GTEST_SKIP() << "a database file does not go out of reach";
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    showProduct(*joists, *byLength);
    const int row = rowOf(grid, plain->LengthsID());  // 3 in stock
    const auto cached = session->app().ProductGroups().GetLengthByID(plain->LengthsID());
    ASSERT_TRUE(cached);
    clickRow(grid, row, inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    outage->down();
    type("29");
    key(Qt::Key_Down);  // the row left is saved
    ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
    EXPECT_TRUE(session->saysOutOfReach(session->prompter.messages[0]));
    session->prompter.messages.clear();
    EXPECT_TRUE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "29");
    EXPECT_TRUE(red(row, inventorytab::kColInStock));
    EXPECT_TRUE(grid->grid()->item(row - 1, inventorytab::kColInStock - 1)->font().italic());
    EXPECT_EQ(cached->NumberInStock(), 3);
    EXPECT_FALSE(cached->IsDirty());
    saveScreenshot(*w, "frmMain-inventory-unsaved-row");

    // A new stock length typed meanwhile stays too, when it is left.
    control<QPushButton>(w, "cmdAddInv")->click();
    const int newRow = grid->Rows() - 1;
    type("18");
    key(Qt::Key_Up);
    ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
    EXPECT_TRUE(session->saysOutOfReach(session->prompter.messages[0]));
    session->prompter.messages.clear();
    ASSERT_EQ(grid->Rows(), newRow + 1);
    EXPECT_TRUE(grid->RowIsUnsaved(newRow));
    EXPECT_EQ(grid->TextMatrix(newRow, inventorytab::kColLength), "18'");
    // Walking past the marked rows, nothing is tried again.
    key(Qt::Key_Up);
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();

    outage->up();
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 3);
    clickRow(grid, newRow, inventorytab::kColInStock);
    key(Qt::Key_Return);
    EXPECT_TRUE(session->prompter.messages.empty());
    EXPECT_FALSE(grid->RowIsUnsaved(newRow));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ? AND Length = 216", {byLength->ProductID()}).toInt(), 1);
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    key(Qt::Key_Return);
    EXPECT_TRUE(session->prompter.messages.empty());
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 29);
    EXPECT_FALSE(grid->RowIsUnsaved(rowOf(grid, plain->LengthsID())));
    EXPECT_FALSE(red(rowOf(grid, plain->LengthsID()), inventorytab::kColInStock));
    EXPECT_TRUE(red(rowOf(grid, low->LengthsID()), 1)) << "the low length keeps its own red";
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ?", {byLength->ProductID()}).toInt(), 3);
}

// The answer to a count's COMMIT is lost and the server goes away just
// after it kept the count: the row stays as typed, marked as perhaps not
// saved. Once the server is back, a count of another length is stored at
// its first press and keeps what was typed; leaving the first row again
// takes its count as stored, without a word, and the next count of that
// length saves at once, never "changed by another user" about the
// operator's own count.
TEST_F(InventoryTab, ACountKeptAfterAllIsTakenAsStoredAndTheNextCountsSaveAtOnce) {
    start(MainWindowSession::Operators::Shared, MainWindowSession::Link::ThroughProxy);
    ServerProxy* proxy = session->proxy();
    if (!proxy)
        GTEST_SKIP() << "a database file has no link to fail";
    auto& told = session->prompter.messages;
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    showProduct(*joists, *byLength);
    const auto inStock = [&](const CLength& length) {
        return stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {length.LengthsID()}).toInt();
    };
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "4173");
    type("4173");
    key(Qt::Key_Down);  // the row left is saved
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(told.size(), 1u) << toldAll();
    EXPECT_TRUE(told[0].text.contains("may have been written")) << toldAll();
    told.clear();
    int row = rowOf(grid, plain->LengthsID());
    EXPECT_TRUE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "4173");
    saveScreenshot(*w, "frmMain-inventory-perhaps-unsaved-row");
    proxy->setDown(false);
    EXPECT_EQ(inStock(*plain), 4173);

    // Another length counted: stored at once, the first row still as typed.
    const int lowRow = rowOf(grid, low->LengthsID());
    clickRow(grid, lowRow, inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    type("61");
    key(Qt::Key_Return);
    EXPECT_TRUE(told.empty()) << toldAll();
    EXPECT_EQ(inStock(*low), 61);
    EXPECT_EQ(grid->TextMatrix(lowRow, inventorytab::kColInStock), "61");
    row = rowOf(grid, plain->LengthsID());
    EXPECT_TRUE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "4173");

    clickRow(grid, row, inventorytab::kColInStock);
    key(Qt::Key_Return);
    EXPECT_TRUE(told.empty()) << toldAll();
    row = rowOf(grid, plain->LengthsID());
    ASSERT_GT(row, 0);
    EXPECT_FALSE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "4173");
    EXPECT_EQ(inStock(*plain), 4173);

    clickRow(grid, row, inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    type("4174");
    key(Qt::Key_Return);
    EXPECT_TRUE(told.empty()) << toldAll();
    EXPECT_EQ(inStock(*plain), 4174);
}

// A new row of each grid saved as the answer is lost, the server keeping
// it: the row stays as typed, marked as perhaps not saved. Once the server
// is back, Enter on it takes that save as stored: no word, stored once, and
// the row shown with its stored key, never refused as a duplicate of
// itself. A group, a product and a stock length; then a count typed again
// over one kept after all is what is stored.
TEST_F(InventoryTab, ARowKeptAfterAllIsStoredOnceAndWhatIsTypedSinceWins) {
    start(MainWindowSession::Operators::Shared, MainWindowSession::Link::ThroughProxy);
    ServerProxy* proxy = session->proxy();
    if (!proxy)
        GTEST_SKIP() << "a database file has no link to fail";
    auto& told = session->prompter.messages;
    // Typed into the new row (named `name`), which is left as the answer to
    // the save sending `sent` is lost; then Enter on the row, and the grid
    // left.
    const auto keptAfterAll = [&](const char* grid, const QString& name, const std::function<void()>& typeRow,
                                  const QByteArray& sent, const QString& table, const QString& key, const QString& shot) {
        auto* g = control<ctlEditableFlexGrid>(w, grid);
        const QString countSql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Name = ?").arg(table);
        proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, sent);
        typeRow();
        control<QCheckBox>(w, "chkShowInventory")->setFocus();  // the row is left
        EXPECT_TRUE(proxy->commitFailed());
        ASSERT_EQ(told.size(), 1u) << toldAll();
        EXPECT_TRUE(told[0].text.contains("may have been written")) << toldAll();
        told.clear();
        const int row = rowNamed(g, name);
        ASSERT_GT(row, 0);
        EXPECT_TRUE(g->RowIsUnsaved(row));
        saveScreenshot(*w, shot + "-in-doubt");
        proxy->setDown(false);
        EXPECT_EQ(stored(countSql, {name}).toInt(), 1);

        clickRow(g, row);
        InventoryTab::key(Qt::Key_Return);
        control<QCheckBox>(w, "chkShowInventory")->setFocus();
        EXPECT_TRUE(told.empty()) << toldAll();
        const int after = rowNamed(g, name);
        ASSERT_GT(after, 0);
        EXPECT_FALSE(g->RowIsUnsaved(after));
        EXPECT_EQ(g->TextMatrix(after, 0),
                  stored(QStringLiteral("SELECT %1 FROM %2 WHERE Name = ?").arg(key, table), {name}).toString());
        EXPECT_EQ(stored(countSql, {name}).toInt(), 1);
        saveScreenshot(*w, shot);
    };

    control<QPushButton>(w, "cmdAddProdGroup")->click();
    keptAfterAll("grdProductGroups", "Rafters Kept", [] { type("Rafters Kept"); }, "Rafters Kept", "ProductGroups",
                 "ProductGroupID", "frmMain-inventory-new-group-kept");
    showProduct(*joists, *byName);
    control<QPushButton>(w, "cmdAddProducts")->click();
    keptAfterAll("grdProducts", "Rafter Kept", [] { type("Rafter Kept"); }, "Rafter Kept", "Products", "ProductID",
                 "frmMain-inventory-new-product-kept");
    showProduct(*joists, *byName);
    control<QPushButton>(w, "cmdAddInv")->click();
    // Its count is sent only by its save: the check of its name before it
    // and its product's lock are stored before the save.
    keptAfterAll(
        "grdInventory", "Crate of 77",
        [] {
            type("Crate of 77");
            InventoryTab::key(Qt::Key_Right);
            InventoryTab::key(Qt::Key_Right);
            type("9173");
        },
        "9173", "Lengths", "LengthsID", "frmMain-inventory-new-length-kept");
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE Name = 'Crate of 77'").toInt(), 9173);

    // A count kept after all, then counted again before its row is saved
    // again: the count typed since is stored.
    showProduct(*joists, *byLength);
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "4173");
    type("4173");
    key(Qt::Key_Down);
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(told.size(), 1u) << toldAll();
    told.clear();
    proxy->setDown(false);
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    type("4180");
    key(Qt::Key_Return);
    EXPECT_TRUE(told.empty()) << toldAll();
    const int row = rowOf(grid, plain->LengthsID());
    EXPECT_FALSE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "4180");
    EXPECT_EQ(stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 4180);
}

// A count whose link stalls in the middle of its save is given up: the row
// stays as typed, marked as not saved, and the product's lock goes with the
// command, so that another workstation counts the same stock length at once
// (takes the product's lock and saves) while the link is still stalled.
// Once the link goes on, Enter on the row takes the lock again and is told
// that another user changed the length; the grid shows the other's count,
// and neither workstation keeps a lock.
TEST_F(InventoryTab, ACountGivenUpMidSaveLetsAnotherWorkstationCountTheLengthAtOnce) {
    start(MainWindowSession::Operators::Shared, MainWindowSession::Link::ThroughProxy,
          [](const db::DatabaseLocation&) { IniFile(iniFilePath()).write("DATABASE", "WriteWaitSeconds", "1"); });
    ServerProxy* proxy = session->proxy();
    if (!proxy)
        GTEST_SKIP() << "a database file has no link to stall";
    // A stalled answer is given up 2.5 s into it.
    session->app().Database().setAnswerMargin(1500);
    auto other = session->otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    auto& told = session->prompter.messages;
    auto* grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    showProduct(*joists, *byLength);
    const auto inStock = [&] { return stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(); };
    const auto productLocks = [&] { return stored("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = ?", {kLockProduct}).toInt(); };
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    proxy->freezeAt("4321");
    type("4321");
    key(Qt::Key_Down);  // the row left is saved
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(told.size(), 1u) << toldAll();
    EXPECT_TRUE(saysOutOfReach(told[0].text, db::DatabaseLocation::onServer(proxy->address())));
    told.clear();
    int row = rowOf(grid, plain->LengthsID());
    EXPECT_TRUE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "4321");
    saveScreenshot(*w, "frmMain-inventory-count-given-up");
    EXPECT_EQ(productLocks(), 0);

    // The link is still stalled.
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(other->lock(kLockProduct, byLength->ProductID(), session->otherOperatorID()));
    session->dealerExecute("UPDATE Lengths SET NumInStock = 17, LastModified = ?, LastModifiedBy = ? WHERE LengthsID = ?",
                           {QDateTime::currentDateTime(), session->otherOperatorID(), plain->LengthsID()});
    ASSERT_TRUE(other->unlock(kLockProduct, byLength->ProductID(), session->otherOperatorID()));
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(inStock(), 17);

    proxy->setFrozen(false);
    clickRow(grid, row, inventorytab::kColInStock);
    key(Qt::Key_Return);
    ASSERT_EQ(told.size(), 1u) << toldAll();
    EXPECT_TRUE(told[0].text.contains(session->app().GetMessage(CEntity::kChangedByOther))) << toldAll();
    row = rowOf(grid, plain->LengthsID());
    ASSERT_GT(row, 0);
    EXPECT_FALSE(grid->RowIsUnsaved(row));
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), "17");
    EXPECT_EQ(inStock(), 17);
    EXPECT_EQ(productLocks(), 0);
}

// The Inventory tab on a server whose answer to a command's COMMIT is lost
// while the server keeps it, the server then away for a while: once it
// answers again, the workstation learns what became of the command while
// it sits idle, lets its locks go and shows what is stored.
class InventoryAfterDoubt : public InventoryTab {
protected:
    void SetUp() override {
        start(MainWindowSession::Operators::Shared, MainWindowSession::Link::ThroughProxy);
        proxy = session->proxy();
        if (!proxy)
            GTEST_SKIP() << "a database file has no link to fail";
        grid = control<ctlEditableFlexGrid>(w, "grdInventory");
    }

    // The event loop runs, as it does while the operator looks at the
    // window, until the workstation has learned what became of its saves in
    // doubt and let its locks go; false when that took longer than 15 s.
    bool idleUntilLearned() {
        return QTest::qWaitFor([&] { return !session->app().savesInDoubt().waiting(); }, 15000);
    }
    // Runs the command as a command of the window runs, the server losing
    // the answer to the COMMIT of the statement that sends `sent`, and away
    // until it comes back; the operator is told it may have been written.
    void inDoubt(const QByteArray& sent, const std::function<void()>& command) {
        proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, sent);
        CommandGuard(session->app()).run(command);
        ASSERT_TRUE(proxy->commitFailed());
        ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
        EXPECT_TRUE(session->prompter.messages[0].text.contains("may have been")) << toldAll();
        session->prompter.messages.clear();
    }
    int inStock(int32_t lengthID) const {
        return stored("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {lengthID}).toInt();
    }
    // Every stored stock length of the product has its row, each showing
    // its stored count (but the row typed into and not saved), and no other
    // row is shown.
    void expectRowsAsStored(const CProduct& p, int32_t typedInto = 0) {
        auto d = db::Database::open(session->dealerLocation());
        auto rs = d.openRecordset("SELECT LengthsID, NumInStock, OrderAt FROM Lengths WHERE ProductID = ?", {p.ProductID()});
        int lengths = 0;
        for (; !rs.eof(); rs.moveNext(), ++lengths) {
            const int row = rowOf(grid, rs.value(0).toInt());
            EXPECT_GT(row, 0) << "no row of stock length " << rs.value(0).toInt();
            if (row > 0 && rs.value(0).toInt() != typedInto) {
                EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), rs.value(1).toString());
                EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColOrderAt), rs.value(2).toString());
            }
        }
        EXPECT_EQ(grid->Rows() - 1, lengths);
    }
    // Types into a cell of the row and presses Enter.
    void typeCell(int32_t lengthID, int col, const QString& text) {
        clickRow(grid, rowOf(grid, lengthID), col);
        grid->editor()->innerTextBox()->selectAll();
        type(text);
        key(Qt::Key_Return);
    }
    ::testing::AssertionResult nothingOfAnother() const {
        for (const auto& m : session->prompter.messages)
            for (const int32_t code : {CEntity::kChangedByOther, CEntity::kDeletedByOther})
                if (m.text.contains(session->app().GetMessage(code)))
                    return ::testing::AssertionFailure() << m.text.toStdString();
        return ::testing::AssertionSuccess();
    }

    ServerProxy* proxy = nullptr;
    ctlEditableFlexGrid* grid = nullptr;
};

// A deduction (one piece of 120" off the 20' of Joist 9.5, its 10' fall
// returned) kept in doubt. Once the server answers, with the operator idle
// on the tab: the rows show the stock as stored, the fall's new stock length
// among them, without F5; what was typed on another row while the server
// was away stays typed and unsaved; another workstation takes the product's
// lock at once. Then each save of the row writes only what is typed: Order
// At leaves the count as stored, the pop-up adds to the stored count, and
// the count from before the deduction typed again is stored.
TEST_F(InventoryAfterDoubt, ADeductionIsShownAsStoredAndTheRowsWriteOnlyWhatIsTyped) {
    CApplication& app = session->app();
    auto customer = std::make_shared<CCustomer>(app);
    customer->setName("Northwood Builders");
    ASSERT_EQ(customer->save(), 0);
    auto location = std::make_shared<CCustLocation>(app);
    location->setCustomerID(customer->CustomerID());
    location->setName("Main yard");
    location->BillTo().setStreet("1 Mill Road");
    ASSERT_EQ(location->save(), 0);
    auto order = std::make_shared<COrder>(app);
    order->setNumber("D-1");
    order->setLocationID(location->LocationID());
    auto item = std::make_shared<COrderDetail>(app);
    item->setProductRef(byLength);
    item->setDesiredLength(120);
    item->setQty(1);
    order->OrderDetails().Add(item);
    ASSERT_EQ(order->save(), 0);
    CCutEngine& engine = app.CutEngine();
    const auto joist = CutProduct::FromCatalogue(app, app.ProductGroups().GetProductByID(byLength->ProductID()));
    auto cut = std::make_shared<cCutOrder>();
    cut->setLength(120);
    cut->setQty(1);
    cut->setProduct(joist);
    cut->setOrderDetail(item);
    auto pattern = std::make_shared<cCutPattern>(&engine.settings());
    pattern->setProduct(joist);
    pattern->AddCut(cut);
    pattern->setPullLength(240);
    pattern->setPullQty(1);
    const auto pulled = app.ProductGroups().GetLengthByID(plain->LengthsID());
    pattern->setPulledStockLength(pulled);
    engine.CutPatterns().Add(pattern);
    engine.OrdersToBeCut().Add(order);

    showProduct(*joists, *byLength);
    const int before = inStock(plain->LengthsID());
    inDoubt("Cut D", [&] { engine.DeductFromInventory(QString(), QStringLiteral("Cut D")); });
    EXPECT_EQ(grid->TextMatrix(rowOf(grid, plain->LengthsID()), inventorytab::kColInStock), QString::number(before));
    // Typed while the server is away: kept as typed, not saved.
    typeCell(low->LengthsID(), inventorytab::kColOrderAt, "9");
    ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
    session->prompter.messages.clear();
    EXPECT_TRUE(grid->RowIsUnsaved(rowOf(grid, low->LengthsID())));

    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(inStock(plain->LengthsID()), before - 1);
    auto other = session->otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    EXPECT_TRUE(other->lock(kLockProduct, byLength->ProductID(), session->otherOperatorID()));
    EXPECT_TRUE(other->unlock(kLockProduct, byLength->ProductID(), session->otherOperatorID()));
    // Shown as stored, the row typed into as typed.
    const int lowRow = rowOf(grid, low->LengthsID());
    EXPECT_TRUE(grid->RowIsUnsaved(lowRow));
    EXPECT_EQ(grid->TextMatrix(lowRow, inventorytab::kColOrderAt), "9");
    expectRowsAsStored(*byLength, low->LengthsID());
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Lengths WHERE ProductID = ? AND Length = 120", {byLength->ProductID()}).toInt(), 1);
    saveScreenshot(*w, "frmMain-inventory-deduction-learned");
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();

    typeCell(plain->LengthsID(), inventorytab::kColOrderAt, "2");
    EXPECT_EQ(inStock(plain->LengthsID()), before - 1);
    EXPECT_EQ(stored("SELECT OrderAt FROM Lengths WHERE LengthsID = ?", {plain->LengthsID()}).toInt(), 2);
    expectRowsAsStored(*byLength, low->LengthsID());
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    popUp(Qt::Key_Plus, Qt::ShiftModifier, "3", false);
    key(Qt::Key_Return);
    EXPECT_EQ(inStock(plain->LengthsID()), before - 1 + 3);
    typeCell(plain->LengthsID(), inventorytab::kColInStock, QString::number(before));
    EXPECT_EQ(inStock(plain->LengthsID()), before);
    expectRowsAsStored(*byLength, low->LengthsID());
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();
    EXPECT_TRUE(nothingOfAnother());
}

// A count typed on a row in doubt, then the operator idle: the lock of the
// product goes without another press, and the row shows the stored count.
// A count typed while the row still showed the old figure (the server
// away) and equal to it is stored once saved, not taken for no change.
TEST_F(InventoryAfterDoubt, ACountInDoubtLetsItsLockGoWhileTheOperatorIsIdle) {
    showProduct(*joists, *byLength);
    const int before = inStock(plain->LengthsID());
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    grid->editor()->innerTextBox()->selectAll();
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "4173");
    type("4173");
    key(Qt::Key_Down);
    ASSERT_TRUE(proxy->commitFailed());
    ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
    session->prompter.messages.clear();
    // The operator counts the boards again while the server is away and
    // types the figure the row showed before.
    typeCell(plain->LengthsID(), inventorytab::kColInStock, QString::number(before));
    session->prompter.messages.clear();

    proxy->setDown(false);
    auto other = session->otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->lock(kLockProduct, byLength->ProductID(), session->otherOperatorID()); },
                                15000));
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_TRUE(other->unlock(kLockProduct, byLength->ProductID(), session->otherOperatorID()));
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(inStock(plain->LengthsID()), 4173);
    const int row = rowOf(grid, plain->LengthsID());
    EXPECT_EQ(grid->TextMatrix(row, inventorytab::kColInStock), QString::number(before));
    EXPECT_TRUE(grid->RowIsUnsaved(row));

    clickRow(grid, row, inventorytab::kColInStock);
    key(Qt::Key_Return);
    EXPECT_EQ(inStock(plain->LengthsID()), before);
    EXPECT_FALSE(grid->RowIsUnsaved(rowOf(grid, plain->LengthsID())));
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();
}

// A receipt of two pieces of the 20' of Joist 9.5, made in the purchase
// order window opened from the tab, kept in doubt. Once the server answers,
// the window closed and the operator idle on the tab, the row shows the
// count received without F5, and the pop-up adds to it.
TEST_F(InventoryAfterDoubt, AReceiptIsShownAsStoredAndThePopUpAddsToIt) {
    CApplication& app = session->app();
    auto po = std::make_shared<CPurchaseOrder>(app);
    po->setPONumber("PO-R");
    po->setVendorName("Timberline Supply");
    auto line = std::make_shared<CPurchaseOrderDetail>(app);
    line->setNumOrdered(2);
    line->setIsBundles(false);
    line->setLength(app.ProductGroups().GetLengthByID(plain->LengthsID()));
    po->Details().Add(line);
    ASSERT_EQ(po->save(), 0);
    trackProductsOnOrder();
    showProduct(*joists, *byLength);
    const int before = inStock(plain->LengthsID());

    openPurchaseOrders([&](frmPO& form) {
        auto* list = form.findChild<ctlEditableFlexGrid*>(QStringLiteral("grdPOInfo"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Rows(), 2);
        clickRow(list, 1);
        auto* receive = form.findChild<QPushButton*>(QStringLiteral("cmdRecievePO"));
        ASSERT_TRUE(receive && receive->isEnabled());
        session->prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::Yes};
        proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "PO-R");
        clickButton(receive);
        ASSERT_TRUE(proxy->commitFailed());
        ASSERT_FALSE(session->prompter.messages.empty());
        EXPECT_TRUE(session->prompter.messages[0].text.contains("may have been")) << toldAll();
        session->prompter.messages.clear();
        clickButton(form.findChild<QPushButton*>(QStringLiteral("cmdCancel")));
        EXPECT_FALSE(form.isVisible());
    });
    session->prompter.messages.clear();

    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(inStock(plain->LengthsID()), before + 2);
    EXPECT_EQ(grid->TextMatrix(rowOf(grid, plain->LengthsID()), inventorytab::kColInStock), QString::number(before + 2));
    expectRowsAsStored(*byLength);
    saveScreenshot(*w, "frmMain-inventory-receipt-learned");
    clickRow(grid, rowOf(grid, plain->LengthsID()), inventorytab::kColInStock);
    popUp(Qt::Key_Plus, Qt::ShiftModifier, "1", false);
    key(Qt::Key_Return);
    EXPECT_EQ(inStock(plain->LengthsID()), before + 3);
    expectRowsAsStored(*byLength);
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();
    EXPECT_TRUE(nothingOfAnother());
}

// A stock length's delete and a new stock length's save, each kept in
// doubt: once the server answers, the deleted one's row goes and the new
// one's row shows its key, both without F5, and the new one is still shown
// after the operator looks at another product and back.
TEST_F(InventoryAfterDoubt, RowsDeletedOrAddedInDoubtFollowWhatIsStored) {
    showProduct(*joists, *byLength);
    session->prompter.answers = {Prompter::Answer::Yes};
    clickRow(grid, rowOf(grid, low->LengthsID()));
    inDoubt("DELETE FROM Lengths", [&] { control<QPushButton>(w, "cmdDelInv")->click(); });
    EXPECT_GT(rowOf(grid, low->LengthsID()), 0);
    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(rowOf(grid, low->LengthsID()), 0);
    expectRowsAsStored(*byLength);

    control<QPushButton>(w, "cmdAddInv")->click();
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "INSERT INTO Lengths");
    type("11");
    key(Qt::Key_Return);
    ASSERT_TRUE(proxy->commitFailed());
    ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
    session->prompter.messages.clear();
    EXPECT_TRUE(grid->RowIsUnsaved(grid->Rows() - 1));
    EXPECT_EQ(grid->TextMatrix(grid->Rows() - 1, 0), "");
    control<QCheckBox>(w, "chkShowInventory")->setFocus();  // the grid is left
    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    const int32_t added = stored("SELECT LengthsID FROM Lengths WHERE ProductID = ? AND Length = 132", {byLength->ProductID()}).toInt();
    ASSERT_GT(added, 0);
    EXPECT_GT(rowOf(grid, added), 0);
    EXPECT_FALSE(grid->RowIsUnsaved(rowOf(grid, added)));
    expectRowsAsStored(*byLength);
    showProduct(*joists, *empty);
    showProduct(*joists, *byLength);
    expectRowsAsStored(*byLength);
    saveScreenshot(*w, "frmMain-inventory-rows-after-doubt");
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();
}

// A new product kept in doubt: once the server answers, its row shows its
// key without F5, and stays when the operator picks another group and back
// or looks at another tab and back.
TEST_F(InventoryAfterDoubt, ANewProductKeptInDoubtStaysListed) {
    showProduct(*joists, *byLength);
    auto* groupsGrid = control<ctlEditableFlexGrid>(w, "grdProductGroups");
    auto* products = control<ctlEditableFlexGrid>(w, "grdProducts");
    control<QPushButton>(w, "cmdAddProducts")->click();
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "INSERT INTO Products");
    type("Joist 14");
    control<QCheckBox>(w, "chkShowInventory")->setFocus();  // the row is left: saved
    ASSERT_TRUE(proxy->commitFailed());
    ASSERT_EQ(session->prompter.messages.size(), 1u) << toldAll();
    session->prompter.messages.clear();
    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    const int32_t added =
        stored("SELECT ProductID FROM Products WHERE Name = 'Joist 14' AND ProductGroupID = ?", {joists->ProductGroupID()}).toInt();
    ASSERT_GT(added, 0);
    EXPECT_GT(rowOf(products, added), 0);

    clickRow(groupsGrid, rowOf(groupsGrid, maker->ProductGroupID()));
    clickRow(groupsGrid, rowOf(groupsGrid, joists->ProductGroupID()));
    EXPECT_GT(rowOf(products, added), 0);
    auto* tabs = control<QTabWidget>(w, "tabMain");
    const int inventory = tabs->currentIndex();
    tabs->setCurrentIndex(inventory == 0 ? 1 : 0);
    tabs->setCurrentIndex(inventory);
    EXPECT_GT(rowOf(products, added), 0);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Products WHERE Name = 'Joist 14'").toInt(), 1);
    EXPECT_TRUE(session->prompter.messages.empty()) << toldAll();
}

}  // namespace
}  // namespace plankora::test
