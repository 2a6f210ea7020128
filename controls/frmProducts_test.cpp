/*
 * Drives the real product dialog with clicks, keys and focus changes and checks the lists, the
 * buttons and the answers it gives. A fixture adds catalogue rows to those of the order tests,
 * opens the dialog and finds rows by their text. Each test then picks through the grids and reads
 * the selected product or length from the hidden dialog, which still holds its picker. Choices are
 * stored through the shared context when the dialog is destroyed, so tests about remembering drop
 * it before they read or write the defaults. Row 0 of a grid is its heading, so "nothing chosen"
 * appears as row 0 and an empty grid as one row.
 */
#include "controls/frmProducts.h"

#include "controls/ctlEditableFlexGrid.h"
#include "core/context/AppSettings.h"
#include "core/testsupport/Screenshot.h"
#include "core/text/LengthText.h"
#include "model/testsupport/OrderTestFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// The catalogue of the order tests and more: hangers without stock lengths,
// straps shown by their lengths, ties with nothing in stock, and a group
// without any inventory.
class ProductChoice : public test::OrderTest {
protected:
    // Products 31 to 33 join group 3, which is not inserted here, so the base setup has to run
    // first. Of the lengths added, only the strap's 321 has stock (3 pieces); 320, 330 and 400
    // have none, and product 31 gets no length at all. The filter test depends on these
    // differences.
    void SetUp() override {
        OrderTest::SetUp();
        auto& d = ctx.Database();
        d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable) VALUES (4, 'Closeouts', 0, 0)");
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", DisplayInvAsLength) VALUES"
                  " (31, 3, 'Hanger H3', 'H-3', 0), (32, 3, 'Strap', 'S-1', 1), (33, 3, 'Tie', 'T-1', 0), (40, 4, 'Old', '', 0)");
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (320, '', 144, 32, 3, 0), (321, '', 96, 32, 3, 3), (330, 'T1', 0, 33, 3, 0), (400, 'O1', 0, 40, 4, 0)");
    }
    // With show false the dialog is built but gets no focus, which leaves the state after loading
    // open to checks. Otherwise it waits for the window to be active, because focus arriving in a
    // grid changes its current row and the key events need it.
    void open(bool show = true) {
        dialog = std::make_unique<frmProducts>(ctx);
        if (!show)
            return;
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Returns 0, the heading row, when no row has the text; click refuses that row, so a misspelt
    // or filtered name fails there and does not hit another row.
    static int rowOf(ctlEditableFlexGrid& grid, const QString& text) {
        for (int r = 1; r < grid.Rows(); ++r) {
            if (grid.TextMatrix(r, 0) == text)
                return r;
        }
        return 0;
    }
    static QStringList column(ctlEditableFlexGrid& grid) {
        QStringList texts;
        for (int r = 1; r < grid.Rows(); ++r)
            texts << grid.TextMatrix(r, 0);
        return texts;
    }
    // visualRect answers in viewport coordinates, so the events go to the viewport and not to the
    // table itself. For a double click the single click is sent first, as a real mouse would, so
    // the row is already current when the double click arrives.
    static void click(ctlEditableFlexGrid& grid, int row, bool twice = false) {
        ASSERT_GT(row, 0);
        QTableWidget* table = grid.grid();
        // The heading line is the table's header, so grid row 1 is its first row.
        const QRect cell = table->visualRect(table->model()->index(row - 1, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        if (twice)
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    // The product's row is looked up only after the group has been clicked, because that click
    // refills the product grid.
    void pick(const QString& group, const QString& product = QString()) {
        click(*dialog->grdGroups, rowOf(*dialog->grdGroups, group));
        if (!product.isEmpty())
            click(*dialog->grdProducts, rowOf(*dialog->grdProducts, product));
    }
    // -99 stands for "no value stored", so a missing key cannot pass for a stored 0 or 1.
    int stored(const QString& key) {
        QVariant value;
        return ctx.GetDefault(key, false, value) ? value.toInt() : -99;
    }

    std::unique_ptr<frmProducts> dialog;
};

// Checks the loaded state before focus has touched it, then the path through a group that is cut
// to length, where the product is confirmed with no stock length.
TEST_F(ProductChoice, AProductOfACuttableGroupIsTheAnswerAlone) {
    open(false);
    EXPECT_EQ(dialog->windowTitle(), "Select Product");
    EXPECT_EQ(column(*dialog->grdGroups), (QStringList{"Joists", "Own beams", "Hangers", "Closeouts"}));
    EXPECT_EQ(dialog->grdGroups->Row(), 0);
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    // isHidden is asked here because isVisible is false for every child of a dialog not yet shown
    // and would prove nothing.
    EXPECT_TRUE(dialog->grdInv->isHidden());
    // The focus arriving in the groups grid chooses its first row.
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    EXPECT_EQ(dialog->grdGroups->Row(), 1);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());

    pick("Joists");
    EXPECT_EQ(column(*dialog->grdProducts), (QStringList{"Joist 9.5", "Joist 11.875"}));
    // Choosing a group makes its first product current, so OK is on without a click in the
    // products grid.
    EXPECT_EQ(dialog->grdProducts->Row(), 1);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    EXPECT_FALSE(dialog->grdInv->isVisible());
    click(*dialog->grdProducts, 2);
    test::saveScreenshot(*dialog, "frmProducts_cuttable");
    QTest::keyClick(dialog->grdProducts->grid(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Canceled());
    EXPECT_EQ(dialog->SelectedProduct(), product(11));  // the catalogue's own object
    EXPECT_EQ(dialog->SelectedLength(), nullptr);
}

TEST_F(ProductChoice, AProductOfAnotherGroupComesWithAStockLength) {
    open();
    // A stock length chosen first goes when a cuttable group's product is chosen.
    pick("Hangers", "Hanger H1");
    EXPECT_TRUE(dialog->grdInv->isVisible());
    EXPECT_TRUE(dialog->grdInv->isEnabled());
    EXPECT_EQ(column(*dialog->grdInv), (QStringList{"H1", "H2"}));
    EXPECT_EQ(dialog->grdInv->TextMatrix(0, 0), "Description");
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    // No stock length was clicked: SelectedLength takes the current row itself, here the first
    // one, H1.
    EXPECT_EQ(dialog->SelectedLength(), stockLength(300));
    click(*dialog->grdInv, 2);
    EXPECT_EQ(dialog->SelectedLength(), stockLength(301));
    test::saveScreenshot(*dialog, "frmProducts_stockLengths");

    // Straps show their stock by length, longest first.
    click(*dialog->grdProducts, rowOf(*dialog->grdProducts, "Strap"));
    double inches = 0;
    // The expected texts come from the same formatter and the context's output unit, so the check
    // does not depend on which unit is set.
    EXPECT_EQ(column(*dialog->grdInv), (QStringList{FormattedOutput("144", ctx.OutputUnitType(), 0, inches),
                                                    FormattedOutput("96", ctx.OutputUnitType(), 0, inches)}));
    EXPECT_EQ(dialog->grdInv->TextMatrix(0, 0), "Length");

    pick("Own beams");
    EXPECT_FALSE(dialog->grdInv->isVisible());
    // Enter works from the groups grid too. Product 20 was never clicked; it is the answer because
    // it is current in the refilled list.
    QTest::keyClick(dialog->grdGroups->grid(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->SelectedProduct(), product(20));
    EXPECT_EQ(dialog->SelectedLength(), nullptr);
}

TEST_F(ProductChoice, AProductWithoutStockLengthsCannotBeConfirmed) {
    open();
    pick("Hangers", "Hanger H3");
    // The length list depends on the group for being visible and on the product for being enabled:
    // Hangers are not cut, so it shows, but H3 has nothing to list.
    EXPECT_TRUE(dialog->grdInv->isVisible());
    EXPECT_FALSE(dialog->grdInv->isEnabled());
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    // Neither a double click nor Enter returns the product without a length.
    click(*dialog->grdProducts, rowOf(*dialog->grdProducts, "Hanger H3"), true);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->grdProducts->grid(), Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(prompter.messages.empty());

    // A double click where OK is on confirms.
    click(*dialog->grdProducts, rowOf(*dialog->grdProducts, "Hanger H1"), true);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->SelectedLength(), stockLength(300));
}

TEST_F(ProductChoice, OnlyWhatHasInventoryWhileTheBoxIsTicked) {
    open();
    pick("Hangers", "Strap");
    QTest::mouseClick(dialog->chkShowInventory, Qt::LeftButton);
    EXPECT_EQ(stored("frmProduct_WithInvOnly"), 1) << "kept at its click";
    // Own beams and Closeouts drop out. Among the hangers, H3 has no lengths and the tie has one
    // with nothing in stock, so the next line expects only H1 and the strap.
    EXPECT_EQ(column(*dialog->grdGroups), (QStringList{"Joists", "Hangers"}));
    EXPECT_EQ(column(*dialog->grdProducts), (QStringList{"Hanger H1", "Strap"}));
    // The group and product stay current; the strap lists only what is in stock.
    EXPECT_EQ(dialog->grdProducts->Row(), 2);
    // Rows counts the heading, so 2 means one length: the 96 with three in stock. The 144 has none
    // and is left out.
    EXPECT_EQ(dialog->grdInv->Rows(), 2);
    EXPECT_EQ(dialog->SelectedLength(), stockLength(321));

    // A group without inventory drops out and leaves nothing current.
    QTest::mouseClick(dialog->chkShowInventory, Qt::LeftButton);
    pick("Closeouts");
    QTest::mouseClick(dialog->chkShowInventory, Qt::LeftButton);
    EXPECT_EQ(dialog->grdGroups->Row(), 0);
    EXPECT_EQ(dialog->grdProducts->Rows(), 1);
    EXPECT_EQ(dialog->grdInv->Rows(), 1);
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    EXPECT_EQ(dialog->SelectedProduct(), nullptr);
    test::saveScreenshot(*dialog, "frmProducts_withInventoryOnly");
}

// Where the operator was looking comes back at the next use, however the
// dialog ended: browsed by keys to another group and product, then Escape.
TEST_F(ProductChoice, TheLastGroupAndProductAndTheGridWidthsAreRememberedAfterEscapeToo) {
    open();
    pick("Joists");
    dialog->grdProducts->setColWidth(1, 1500);
    dialog->grdGroups->setFocus(Qt::TabFocusReason);
    // Focus coming back to a grid that has a current row leaves that row alone; otherwise the two
    // Down keys would not end on Hangers.
    ASSERT_EQ(dialog->grdGroups->TextMatrix(dialog->grdGroups->Row(), 0), "Joists");
    QTest::keyClick(dialog->grdGroups->grid(), Qt::Key_Down);
    QTest::keyClick(dialog->grdGroups->grid(), Qt::Key_Down);
    ASSERT_EQ(dialog->grdGroups->TextMatrix(dialog->grdGroups->Row(), 0), "Hangers");
    QTest::keyClick(dialog->grdGroups->grid(), Qt::Key_Tab);
    ASSERT_TRUE(dialog->grdProducts->isAncestorOf(QApplication::focusWidget()));
    // The count limits the key presses, so a strap that cannot be reached fails at the next
    // assertion and does not loop forever.
    for (int i = 0; i < 5 && dialog->grdProducts->TextMatrix(dialog->grdProducts->Row(), 0) != "Strap"; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_EQ(dialog->grdProducts->TextMatrix(dialog->grdProducts->Row(), 0), "Strap");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->Canceled());
    // Destroying the dialog is what stores the choices; Escape only hides it.
    dialog.reset();
    EXPECT_EQ(stored("frmProduct_ProdGroupID"), 3);
    // The group's position and id are both 3, so only this line tells them apart: the strap's id
    // is 32, its position 3.
    EXPECT_EQ(stored("frmProduct_ProductID"), 3);  // the strap's position in its group
    EXPECT_TRUE(GetAppSetting("frmProducts_grdProducts").endsWith(",1500,"));

    open();
    EXPECT_EQ(dialog->grdGroups->TextMatrix(dialog->grdGroups->Row(), 0), "Hangers");
    EXPECT_EQ(dialog->grdProducts->TextMatrix(dialog->grdProducts->Row(), 0), "Strap");
    EXPECT_EQ(dialog->grdProducts->ColWidth(1), 1500);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    // Dropped before the defaults are overwritten, since its destructor would store the good
    // positions over them. Assigning a new dialog in open would be too late, as the new one is
    // built before the old one goes.
    dialog.reset();

    // Positions, not ids: a stored position beyond 16 bits or no number opens with nothing chosen.
    ctx.SaveDefault("frmProduct_ProdGroupID", 40000);
    ctx.SaveDefault("frmProduct_ProductID", "two");
    // Left unshown, because focus would choose the first group and hide that loading chose
    // nothing. 40000 lies above 32767, the largest signed 16-bit position.
    open(false);
    EXPECT_EQ(dialog->grdGroups->Row(), 0);
    EXPECT_EQ(dialog->SelectedProduct(), nullptr);
}

}  // namespace
