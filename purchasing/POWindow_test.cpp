/*
 * Runs the purchase-order window, or its model alone, against a temporary installation and checks
 * what reaches the dealer database, the screen and the prompter. The fixture stores a fixed stock
 * of joists and hangers, and each test then drives the form by simulated clicks and keys or calls
 * the model directly. On-order counts exist twice, stored in the database and booked in the
 * in-memory catalogue, and many checks compare the two at chosen moments. Answers for the scripted
 * prompter must be set before the click that asks, while its messages and questions pile up until
 * a test clears them. The later tests break the connection or block the database file midway
 * through a save or a receipt.
 */
#include "POWindowModel.h"
#include "frmPO.h"
#include "PurchaseOrderFixture.h"

#include "app/CApplication.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/COperator.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/BusyPartway.h"
#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CLength.h"
#include "model/CProductGroup.h"
#include "core/text/Dates.h"
#include "reports/ReportRunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace plankora::test {
namespace {

// Stands in for the report engine: a job is copied into a list and nothing is rendered, so a test
// can look at the template path and title after the print call has returned.
class RecordingRunner : public reports::ReportRunner {
public:
    void run(const reports::ReportJob& job) override { jobs.push_back(job); }
    std::vector<reports::ReportJob> jobs;
};

// An installation with the shipped templates and print database, joists
// sold in bundles of 10 and hangers sold as named pieces.
class POWindowTest : public ::testing::Test {
protected:
    // The order matters: the report template and print database are in place before the stores
    // open, and the operator must be stored before the rows that carry its ID. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        const QDir stage(QStringLiteral(PLANKORA_STAGE));
        ASSERT_TRUE(QFile::copy(stage.filePath("PO Details.rpt"), inst.program() + "PO Details.rpt"));
        // Created and closed at once, so that printing later opens the file itself.
        schema::createDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb").close();
        app.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(app);
        op->setLogin("anna");
        op->setFirstName("Anna");
        op->setLastName("Berg");
        op->save();
        // The operator is loaded again by its key into a second object, so the one at work is a
        // stored record and not the object that was just filled in; Load answers 0 on success.
        auto own = std::make_shared<COperator>(app);
        ASSERT_EQ(own->Load(op->OperatorID()), 0);
        app.setOperator(own);
        auto& d = app.Database();
        // Group 1 is cuttable, so its products are ordered by a typed length; group 3 is not, and
        // its products are picked as named stock pieces.
        d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable) VALUES (1, 'Joists', 1, 1), (3, 'Hangers', 1, 0)");
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", PiecesPerBundle, DisplayInvAsLength) VALUES"
                  " (10, 1, 'Joist 9.5', 'J95', 10, 1), (30, 3, 'Hanger H1', 'H1', 4, 0)");
        // Length 100 is the 288 inch joist with 5 in stock, length 300 the named hanger with 40
        // and a length of 0. Most expected counts below start from these numbers: receiving 2
        // bundles of 10 joists gives 5 + 20 = 25. The two placeholders both take the operator's
        // ID.
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModified, LastModifiedBy)"
                  " VALUES (100, '', 288, 10, 1, 5, '2026-01-05T08:00:00.000', ?), (300, 'H1 face mount', 0, 30, 3, 40,"
                  " '2026-01-05T08:00:00.000', ?)",
                  {own->OperatorID(), own->OperatorID()});
        // An early cut-off day, so that orders the tests make, which are dated today, show up in
        // the window's list.
        app.SaveGlobalDefault("AppPODate", QDate(2020, 1, 1));
    }

    // Reads the first column of the first row. A NULL there comes back as 0, because that is what
    // toInt gives for a null QVariant.
    int value(const QString& sql, const QVariantList& params = {}) {
        return app.Database().openRecordset(sql, params, db::RecordsetType::Snapshot).value(0).toInt();
    }
    // These helpers read the stored counts. Pieces booked by a line that is still being edited are
    // not in them; for those the tests ask the catalogue's NumberOnOrder.
    int onOrder(int32_t id) { return value("SELECT NumOnOrder FROM Lengths WHERE LengthsID = ?", {id}); }
    int inStock(int32_t id) { return value("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {id}); }
    // What the stored open lines add up to for one length, worked out apart from the NumOnOrder
    // column so that the two can be held against each other.
    int openLinesBook(int32_t id) { return value(kOpenLinesBookSql, {id}); }

    // A second workstation on the same dealer database, another operator at it.
    std::unique_ptr<ModelContext> otherWorkstation() {
        // The new operator is saved through the first context and then loaded by ID through the
        // second, which has its own stores and catalogue. Both share one prompter, so messages
        // from either end up in the same list. Storing this second operator also takes the
        // installation out of single-user mode, which the interrupted-receipt test relies on.
        auto ben = std::make_shared<COperator>(app);
        ben->setLogin("ben");
        ben->setFirstName("Ben");
        ben->setLastName("Holm");
        ben->save();
        auto other = std::make_unique<ModelContext>(prompter);
        other->stores().OpenDatabases();
        auto own = std::make_shared<COperator>(*other);
        // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_EQ(own->Load(ben->OperatorID()), 0);
        other->setOperator(own);
        return other;
    }
    // A stored order of one line on a stock length.
    void storeOrder(ModelContext& at, const QString& number, int32_t lengthID, int16_t qty, bool bundles = false) {
        // The length is taken from the catalogue of the context passed in, so the pieces are
        // booked in that workstation's memory and not in the other's. A quantity of 3 with bundles
        // set puts 30 joists on order, without it 3.
        auto po = std::make_shared<CPurchaseOrder>(at);
        po->setPONumber(number);
        auto line = std::make_shared<CPurchaseOrderDetail>(at);
        line->setNumOrdered(qty);
        line->setIsBundles(bundles);
        line->setLength(at.ProductGroups().GetLengthByID(lengthID));
        po->Details().Add(line);
        ASSERT_EQ(po->save(), 0);
    }

    // Clicks near the left edge at half height. Check boxes and radio buttons react on their
    // indicator and label, so the centre of a wide one could miss.
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }
    // Finds a widget by its object name. A wrong name or type is reported with that name; the
    // callers use the result without a check of their own, so the names here must follow those in
    // the form.
    template <class W = QWidget>
    W* child(QWidget& form, const char* name) {
        auto* w = form.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Keys are sent to the inner edit of a ctlTextBoxPlus, since the outer widget is just a frame
    // around it; for a combo box the callers pass its line edit. Text goes in at the cursor one
    // character at a time, so replacing a value needs selectAll first, and every character
    // triggers the form's change handling.
    static void type(QWidget* w, const QString& text) {
        QWidget* target = w;
        if (auto* box = qobject_cast<ctlTextBoxPlus*>(w))
            target = box->innerTextBox();
        QTest::keyClicks(target, text);
    }

    // The order of these members is needed: the application holds on to the prompter and works in
    // the installation's folders, so it is built after both and destroyed before them.
    TestInstallation inst;
    ScriptedPrompter prompter;
    CApplication app{prompter};
    RecordingRunner runner;
};

// Follows one order from entry to its follow-up. 3 bundles of 10 put 30 joists on order; receiving
// 2 of them adds 20 to the stock of 5, closes the order and leaves a new one for the missing
// bundle, whose 10 pieces count as on order once it is saved.
TEST_F(POWindowTest, MainPathEntersSavesReceivesPartlyAndNumbersTheFollowUp) {
    frmPO form(app, runner);
    form.show();
    EXPECT_FALSE(child<QPushButton>(form, "cmdApply")->isEnabled());
    saveScreenshot(form, "frmPO-empty");

    click(child<QPushButton>(form, "cmdNewPO"));
    type(child(form, "txtOrderNum"), "PO-100");
    type(child<QComboBox>(form, "cboVendor")->lineEdit(), "Timberline Supply");
    type(child<QComboBox>(form, "cboContact")->lineEdit(), "Dana");
    // The SKU comes first because it chooses the product, and the length typed next is looked up
    // among that product's stock lengths.
    type(child(form, "txtSKU"), "J95");
    EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtProduct")->text(), "Joist 9.5");
    type(child(form, "txtLength"), "288\"");
    type(child(form, "txtQty"), "3");
    click(child<QCheckBox>(form, "chkBundles"));
    ASSERT_TRUE(child<QPushButton>(form, "cmdAddProducts")->isEnabled());
    click(child<QPushButton>(form, "cmdAddProducts"));
    // A second line: hangers by their SKU need a stock length, so the
    // line stays incomplete and cannot be added.
    auto* grid = child<ctlEditableFlexGrid>(form, "grdPO");
    // Row 0 of these grids is the heading, so two rows mean one line. Grid row 1 is row 0 for the
    // model, as the SetReceived call further down shows.
    ASSERT_EQ(grid->Rows(), 2);
    EXPECT_EQ(grid->TextMatrix(1, 0), "3");
    EXPECT_EQ(grid->TextMatrix(1, 2), "Yes");
    EXPECT_EQ(grid->TextMatrix(1, 4), "Joist 9.5");
    EXPECT_EQ(grid->TextMatrix(1, 5), "J95");
    saveScreenshot(form, "frmPO-line-entered");

    click(child<QPushButton>(form, "cmdApply"));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO WHERE PONum = 'PO-100' AND VendorName = 'Timberline Supply'"), 1);
    EXPECT_EQ(onOrder(100), 30);
    EXPECT_EQ(child<ctlEditableFlexGrid>(form, "grdPOInfo")->Rows(), 2);

    // Partial receipt: 2 of 3 bundles came.
    click(child<QRadioButton>(form, "optPartial"));
    // Switching to a partial receipt fills the received column with the ordered quantity, so the
    // operator types just the lines that came short. OK stays disabled while this is in progress.
    EXPECT_EQ(grid->TextMatrix(1, 1), "3");
    EXPECT_FALSE(child<QPushButton>(form, "cmdOK")->isEnabled());
    // The cell and the model are set separately: the first is what the screenshot shows, the
    // second is the count Receive works with.
    grid->setTextMatrix(1, 1, "2");
    form.model().SetReceived(0, 2);
    saveScreenshot(form, "frmPO-partial-receipt");
    // Two questions are expected in this order: the warning before receiving, then the offer of an
    // order for what is missing.
    prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::Yes};
    click(child<QPushButton>(form, "cmdRecievePO"));
    ASSERT_EQ(prompter.questions.size(), 2u);
    EXPECT_TRUE(prompter.questions[0].text.startsWith("Warning:  After you receive"));
    EXPECT_EQ(prompter.questions[1].text, app.GetMessage(10527));
    EXPECT_EQ(inStock(100), 25);
    // The follow-up order is on screen but not stored, so the database has nothing on order at
    // this point.
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(value("SELECT Status FROM PO WHERE PONum = 'PO-100'"), 2);

    // The follow-up order holds the missing bundle and needs a number.
    ASSERT_NE(form.model().current(), nullptr);
    EXPECT_EQ(grid->Rows(), 2);
    EXPECT_EQ(grid->TextMatrix(1, 0), "1");
    // The follow-up has no number yet, and OK stays disabled until one is typed.
    EXPECT_FALSE(child<QPushButton>(form, "cmdOK")->isEnabled());
    type(child(form, "txtOrderNum"), "PO-101");
    saveScreenshot(form, "frmPO-follow-up");
    ASSERT_TRUE(child<QPushButton>(form, "cmdOK")->isEnabled());
    click(child<QPushButton>(form, "cmdOK"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO WHERE PONum = 'PO-101' AND VendorName = 'Timberline Supply' AND Status = 1"), 1);
    // One bundle is left, 1 x 10 pieces.
    EXPECT_EQ(onOrder(100), 10);
}

// Escape has to undo an edit in memory as well as leave the database alone, because the catalogue
// outlives the window and a later save could otherwise start from a wrong count.
TEST_F(POWindowTest, EscapeCancelsEveryLineEditSoCountsStayAsStored) {
    {
        // This first window lives in its own block and is destroyed before the second opens, so
        // the second reads the order from the database.
        frmPO form(app, runner);
        form.show();
        click(child<QPushButton>(form, "cmdNewPO"));
        type(child(form, "txtOrderNum"), "PO-7");
        type(child(form, "txtSKU"), "J95");
        type(child(form, "txtLength"), "288\"");
        type(child(form, "txtQty"), "2");
        click(child<QPushButton>(form, "cmdAddProducts"));
        click(child<QPushButton>(form, "cmdOK"));
    }
    ASSERT_EQ(onOrder(100), 2);

    frmPO form(app, runner);
    form.show();
    // One order listed: none is current until it is picked.
    auto* list = child<ctlEditableFlexGrid>(form, "grdPOInfo");
    ASSERT_EQ(list->Rows(), 2);
    EXPECT_EQ(form.model().current(), nullptr);
    // For the list of orders a change of row is enough to make an order current. The grid of lines
    // also needs its Click signal before the line goes into the entry boxes, where the add button
    // then reads Save.
    list->setRow(1);
    ASSERT_NE(form.model().current(), nullptr);
    auto* grid = child<ctlEditableFlexGrid>(form, "grdPO");
    grid->setRow(1);
    emit grid->Click();
    EXPECT_EQ(child<QPushButton>(form, "cmdAddProducts")->text(), "Save");
    auto* qty = child<ctlTextBoxPlus>(form, "txtQty");
    // Selected first so that the 9 replaces the 2; otherwise the box would hold both digits.
    qty->innerTextBox()->selectAll();
    type(qty, "9");
    // A pending extra line on a stock length.
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 9);
    saveScreenshot(form, "frmPO-line-edited");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // The stored count was 2 throughout. The one in memory had gone from 2 to 9 while typing, and
    // cancelling takes the extra 7 off again.
    EXPECT_EQ(onOrder(100), 2);
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 2);
    EXPECT_EQ(value("SELECT NumOrdered FROM PODetails"), 2);
}

// Three orders share one length, two of them changed in this window and one stored from elsewhere.
// Cancelling must give back just the unsaved difference and must not write this window's outdated
// total over the stored one.
TEST_F(POWindowTest, CancelAfterOtherOrdersBookedTheSameLengthLeavesWhatTheOpenLinesBook) {
    storeOrder(app, "PO-A", 100, 2);
    storeOrder(app, "PO-B", 100, 3);
    ASSERT_EQ(onOrder(100), 5);

    frmPO form(app, runner);
    form.show();
    auto* list = child<ctlEditableFlexGrid>(form, "grdPOInfo");
    auto* grid = child<ctlEditableFlexGrid>(form, "grdPO");
    auto* qty = child<ctlTextBoxPlus>(form, "txtQty");
    ASSERT_EQ(list->Rows(), 3);
    // With two orders listed the first is current as soon as the window opens, unlike the single
    // order in the test above, which had to be picked.
    ASSERT_EQ(form.model().current()->PONumber(), "PO-A");
    // Works on whichever order is current, always on its first line.
    const auto retypeQuantity = [&](const QString& text) {
        grid->setRow(1);
        emit grid->Click();
        qty->innerTextBox()->selectAll();
        type(qty, text);
    };
    // PO-B's line goes from 3 to 7 pieces, saved by moving on to PO-A.
    list->setRow(2);
    ASSERT_EQ(form.model().current()->PONumber(), "PO-B");
    retypeQuantity("7");
    list->setRow(1);
    ASSERT_EQ(form.model().current()->PONumber(), "PO-A");
    // 2 for PO-A and 7 for PO-B. Moving to another order is itself a save, so no button was
    // pressed.
    EXPECT_EQ(onOrder(100), 9);
    // PO-A's line goes from 2 to 4, not saved.
    retypeQuantity("4");
    // 9 stored plus the 2 extra pieces of PO-A's unsaved edit. The database still says 9.
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 11);
    // Meanwhile another workstation orders 6 more of the same length.
    auto other = otherWorkstation();
    storeOrder(*other, "PO-C", 100, 6);
    ASSERT_EQ(onOrder(100), 15);
    saveScreenshot(form, "frmPO-cancel-after-other-orders");

    click(child<QPushButton>(form, "cmdCancel"));
    EXPECT_FALSE(form.isVisible());
    // 2 + 7 + 6 = 15. Had Cancel written its own count back, 11 - 2 = 9, the 6 pieces of the other
    // workstation would have been lost.
    EXPECT_EQ(onOrder(100), 15);
    EXPECT_EQ(onOrder(100), openLinesBook(100));
    EXPECT_EQ(value("SELECT d.NumOrdered FROM PODetails d JOIN PO o ON o.PurchaseOrderID = d.PurchaseOrderID"
                    " WHERE o.PONum = 'PO-A'"),
              2);
    // Nothing may stay booked in memory for this length, or the next save of it would add pieces
    // no line asks for.
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->OnOrderBooked(), 0);
    EXPECT_TRUE(prompter.messages.empty());
}

// The stock changes between this window's reading and its receipt. The first attempt has to be
// refused as a whole, and the refusal has to bring in the new count so that a second attempt in
// the same window succeeds.
TEST_F(POWindowTest, AReceiptRefusedForAnotherWorkstationsChangeIsReadAgainAndReceivedOnce) {
    storeOrder(app, "PO-R", 100, 3, true);
    ASSERT_EQ(onOrder(100), 30);
    ASSERT_EQ(inStock(100), 5);

    frmPO form(app, runner);
    form.show();
    auto* list = child<ctlEditableFlexGrid>(form, "grdPOInfo");
    list->setRow(1);
    ASSERT_NE(form.model().current(), nullptr);
    // Another workstation takes 3 joists out of stock after this one read them.
    auto other = otherWorkstation();
    // Loaded through the other context, so the first one's copy of the length still says 5 when it
    // tries to receive.
    auto theirs = other->ProductGroups().GetLengthByID(100);
    theirs->setNumberInStock(2);
    ASSERT_EQ(theirs->save(), 0);

    auto* receive = child<QPushButton>(form, "cmdRecievePO");
    ASSERT_TRUE(receive->isEnabled());
    prompter.answers = {Prompter::Answer::Yes};
    click(receive);
    ASSERT_EQ(prompter.messages.size(), 1u);
    const QString refusal = prompter.messages[0].text;
    // The message names the product and the length as well as the reason, since an order can have
    // many lines and the operator must know which one was refused.
    EXPECT_TRUE(refusal.contains("'Joist 9.5'")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains("'" + app.ProductGroups().GetLengthByID(100)->ObjDesc() + "'")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(app.GetMessage(304))) << refusal.toStdString();
    // Nothing was written.
    EXPECT_EQ(inStock(100), 2);
    EXPECT_EQ(onOrder(100), 30);
    EXPECT_EQ(value("SELECT Status FROM PO"), 1);
    EXPECT_EQ(value("SELECT NumReceived FROM PODetails"), 0);
    // Locks taken for the attempt are given back even though it failed; left behind, they could
    // block the next receipt.
    EXPECT_EQ(value("SELECT COUNT(*) FROM ResourceLocks"), 0);
    EXPECT_TRUE(receive->isEnabled());
    saveScreenshot(form, "frmPO-receipt-refused");

    // Received again in the same window: it goes through, and counts once.
    prompter.answers = {Prompter::Answer::Yes};
    click(receive);
    EXPECT_EQ(prompter.messages.size(), 1u);
    // Questions are not cleared between the attempts: one warning each makes two. The message
    // count stays at 1, so the second attempt reported nothing.
    EXPECT_EQ(prompter.questions.size(), 2u);
    // The other workstation's 2 plus 3 bundles of 10. A receipt based on the old count would give
    // 35, one booked twice 62.
    EXPECT_EQ(inStock(100), 32);
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(value("SELECT Status FROM PO"), 2);
    EXPECT_EQ(value("SELECT NumReceived FROM PODetails"), 3);
    EXPECT_EQ(form.model().current(), nullptr);
    EXPECT_EQ(list->TextMatrix(1, 1), "Closed");
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberInStock(), 32);
    saveScreenshot(form, "frmPO-receipt-retried");
    click(child<QPushButton>(form, "cmdOK"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(inStock(100), 32);
}

// A typed length the product is not stocked in makes a new stock length, which must reach the
// catalogue and the database only if a line that uses it is saved.
TEST_F(POWindowTest, DeletedUnsavedLinesLeaveNoNewStockLength) {
    frmPO form(app, runner);
    form.show();
    click(child<QPushButton>(form, "cmdNewPO"));
    type(child(form, "txtOrderNum"), "PO-6");
    type(child(form, "txtSKU"), "J95");
    // Two lines of a length the joist is not stocked in (the same new stock
    // length for both) and one of another.
    for (const auto& [length, quantity] : {std::pair{"192\"", "2"}, {"192\"", "3"}, {"180\"", "1"}}) {
        type(child(form, "txtLength"), length);
        type(child(form, "txtQty"), quantity);
        click(child<QPushButton>(form, "cmdAddProducts"));
    }
    auto* grid = child<ctlEditableFlexGrid>(form, "grdPO");
    ASSERT_EQ(grid->Rows(), 4);
    // The assertion inside returns from this lambda alone, so the row counts checked after the
    // calls are what stops the test if a delete did not happen.
    const auto deleteRow = [&](int row) {
        grid->setRow(row);
        emit grid->Click();
        auto* del = child<QPushButton>(form, "cmdDelProducts");
        ASSERT_TRUE(del->isEnabled());
        click(del);
    };
    // From the bottom up, so that deleting row 3 does not move row 1. That removes the 180 inch
    // line and the first 192 inch line, leaving the one with 3 pieces.
    deleteRow(3);
    deleteRow(1);
    ASSERT_EQ(grid->Rows(), 2);
    EXPECT_EQ(grid->TextMatrix(1, 0), "3");
    saveScreenshot(form, "frmPO-unsaved-lines-deleted");
    // Gives the number of such lengths in the in-memory catalogue and in the database, in that
    // order. Comparing floats with == works here because 180 and 192 are represented exactly.
    const auto stocked = [&](float inches) {
        int inCatalogue = 0;
        auto& lengths = app.ProductGroups().GetProductByID(10)->Lengths();
        for (int i = 0; i < lengths.Count(); ++i)
            inCatalogue += lengths.itemAt(i)->Length() == inches ? 1 : 0;
        return std::pair{inCatalogue, value("SELECT COUNT(*) FROM Lengths WHERE ProductID = 10 AND Length = ?", {inches})};
    };
    EXPECT_EQ(stocked(180), std::pair(0, 0));
    // One line still uses this length, yet it is in neither place until the order is saved.
    EXPECT_EQ(stocked(192), std::pair(0, 0));

    click(child<QPushButton>(form, "cmdApply"));
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(stocked(180), std::pair(0, 0));
    EXPECT_EQ(stocked(192), std::pair(1, 1));
    // Just the surviving line counts. 5 here would mean that the deleted line with 2 pieces was
    // still booked.
    EXPECT_EQ(value("SELECT NumOnOrder FROM Lengths WHERE ProductID = 10 AND Length = 192"), 3);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 1);
    click(child<QPushButton>(form, "cmdOK"));
    EXPECT_FALSE(form.isVisible());
}

// The limit applies to pieces, not to the number typed: 4000 is acceptable as a count, but in
// bundles of 10 it means 40000 pieces.
TEST_F(POWindowTest, AQuantityThatWouldOverflowIsRefusedWithAMessage) {
    frmPO form(app, runner);
    form.show();
    click(child<QPushButton>(form, "cmdNewPO"));
    type(child(form, "txtOrderNum"), "PO-9");
    type(child(form, "txtSKU"), "J95");
    type(child(form, "txtLength"), "288\"");
    // Ticked before the quantity is typed, so every digit is checked as bundles.
    click(child<QCheckBox>(form, "chkBundles"));
    type(child(form, "txtQty"), "4000");
    // The box passes on 4, 40, 400 and then 4000. The first three are accepted and the last is
    // refused, hence a single message and a line that stays at 400, which is 4000 pieces.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("more pieces"));
    EXPECT_EQ(form.model().currentLine()->NumOrdered(), 400);
    EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtQty")->text(), "400");
    // The line has not been added to the order, but its pieces are already booked in memory;
    // Escape below must return them.
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 4000);
    saveScreenshot(form, "frmPO-overflow-refused");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 0);
}

// Uses the model without a form. Starting another order and changing the cut-off day both leave
// the current one, so both go through the same offer of the pending line and the same save.
TEST_F(POWindowTest, LeavingAnOrderSavesItOrStaysAndAPendingLineGivesItsPiecesBack) {
    POWindowModel m(app);
    m.Open();
    ASSERT_TRUE(m.NewPO());
    m.current()->setPONumber("PO-1");
    ASSERT_TRUE(m.Apply());
    ASSERT_TRUE(m.NewPO());
    // Differs from the stored PO-1 in case alone and still counts as taken.
    m.current()->setPONumber("po-1");
    // A taken number: message 10529, and the order stays on screen unsaved.
    EXPECT_FALSE(m.NewPO());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, app.GetMessage(10529));
    EXPECT_TRUE(m.current()->IsNew());
    m.current()->setPONumber("PO-2");

    // A line typed but not added, declined when offered, gives its pieces back.
    m.SetSku("J95");
    m.SetTypedLength(288);
    m.SetQty(4);
    ASSERT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 4);
    prompter.answers = {Prompter::Answer::No};
    ASSERT_TRUE(m.SetCutoffDate(QDate(2021, 6, 1)));  // saves the order first
    EXPECT_EQ(prompter.questions.back().text, app.GetMessage(10531));
    // The order is stored although its line was declined. The answer decides about the line and
    // does not stop the save.
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO WHERE PONum = 'PO-2'"), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 0);
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 0);
    EXPECT_EQ(onOrder(100), 0);
    QVariant stored;
    ASSERT_TRUE(app.GetGlobalDefault("AppPODate", stored));
    EXPECT_EQ(stored.toDate(), QDate(2021, 6, 1));
    // The list was read again for the new day, and no order is current afterwards.
    EXPECT_EQ(m.current(), nullptr);
}

// Covers the rules for the text of a printed line first, then the filling of the print table, and
// last a real PDF. The order is not saved at any point, so what is printed comes from memory.
TEST_F(POWindowTest, PrintRowsFollowTheLineDisplayRuleAndMakeAPdf) {
    POWindowModel m(app);
    m.Open();
    ASSERT_TRUE(m.NewPO());
    auto po = m.current();
    po->setPONumber("PO-55");
    // Adds lines straight to the order and bypasses the entry boxes, which lets one order mix
    // bundles, named pieces and single joists.
    auto addLine = [&](int32_t lengthID, int16_t qty, bool bundles) {
        auto line = std::make_shared<CPurchaseOrderDetail>(app);
        line->setNumOrdered(qty);
        line->setIsBundles(bundles);
        line->setLength(app.ProductGroups().GetLengthByID(lengthID));
        po->Details().Add(line);
    };
    addLine(100, 5, true);
    addLine(300, 5, false);
    addLine(100, 2, false);
    // Unsaved changes are printed as they stand.
    const auto rows = m.printRows();
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.poNumber, "PO-55");
        EXPECT_EQ(r.status, "Open");
        // An empty contact or vendor is passed on as one space, not as an empty text.
        EXPECT_EQ(r.contact, " ");
        EXPECT_EQ(r.vendor, " ");
        EXPECT_EQ(r.dateOrdered.toString(), shortDateText(QDate::currentDate()));
    }
    EXPECT_EQ(rows[0].numberOrdered, "5 Bundles");
    // This is the number of pieces in one bundle, not in the whole line: 5 bundles would be 50.
    EXPECT_EQ(rows[0].bundles.toInt(), 10);
    EXPECT_EQ(rows[0].product, "Joist 9.5");
    EXPECT_EQ(rows[0].productNum, "J95");
    EXPECT_FALSE(rows[0].length.isEmpty());
    // Outside bundles the number keeps its trailing space and the bundle size is null. The hanger
    // is printed under the name of its stock length, with the length and product number left
    // empty.
    EXPECT_EQ(rows[1].numberOrdered, "5 ");
    EXPECT_TRUE(rows[1].bundles.isNull());
    EXPECT_EQ(rows[1].length, "");
    EXPECT_EQ(rows[1].product, "H1 face mount");
    EXPECT_EQ(rows[1].productNum, "");

    // Printed twice on purpose. The table holds 3 rows afterwards and not 6, so each run replaces
    // the rows of the one before.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(m.PrintPODetails(runner, reports::ReportDestination::Preview));
    auto print = app.OpenAndReturnPrintDatabase();
    ASSERT_TRUE(print);
    EXPECT_EQ(print->openRecordset("SELECT COUNT(*) FROM PODetails", {}, db::RecordsetType::Snapshot).value(0).toInt(), 3);
    print->close();
    ASSERT_EQ(runner.jobs.size(), 2u);
    EXPECT_TRUE(runner.jobs[0].templatePath.endsWith("PO Details.rpt"));
    EXPECT_EQ(runner.jobs[0].title, "Product On Order");

    const QString pdf = test::outputFolder(PLANKORA_REPORTS_OUT) + "PO Details.pdf";
    QDir().mkpath(QFileInfo(pdf).path());
    // A file left from an earlier run would make the check for its existence pass without anything
    // being printed.
    QFile::remove(pdf);
    reports::TemplateReportRunner real(prompter);
    ASSERT_TRUE(m.PrintPODetails(real, reports::ReportDestination::PdfFile, pdf));
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    ASSERT_FALSE(tool.isEmpty()) << "pdftotext is missing (scripts/install-packages.sh installs it)";
    QProcess p;
    // The dash sends the text to standard output, and -layout keeps words that share a printed
    // line together, which the searches below depend on.
    p.start(tool, {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("PO-55"));
    EXPECT_TRUE(text.contains("5 Bundles"));
    EXPECT_TRUE(text.contains("H1 face mount"));
    // The unsaved lines had booked 5 x 10 + 2 = 52 joists in memory; cancelling returns them.
    m.Cancel();
    EXPECT_EQ(app.ProductGroups().GetLengthByID(100)->NumberOnOrder(), 0);
}


// The server goes away while a purchase order is entered, and again while
// one is received: Save and Receive tell the operator in Plankora's words
// that nothing was saved, and the window keeps the order as typed. Once the
// server is back, the same Save stores the order once and Receive adds the
// pieces to the stock once.
TEST_F(POWindowTest, SaveAndReceiveWhileTheServerIsOutOfReachKeepTheOrderAndStoreItOnceItIsBack) {
    const auto dealer = inst.dealerLocation();
    if (!dealer.server)
        GTEST_SKIP() << "a database file does not go out of reach";
    // Set up before the window opens, with the server still reachable, so the order can be entered
    // normally.
    ServerOutage outage(*dealer.server);
    frmPO form(app, runner);
    form.show();
    click(child<QPushButton>(form, "cmdNewPO"));
    type(child(form, "txtOrderNum"), "PO-300");
    type(child<QComboBox>(form, "cboVendor")->lineEdit(), "Timberline Supply");
    type(child(form, "txtSKU"), "J95");
    type(child(form, "txtLength"), "288\"");
    type(child(form, "txtQty"), "2");
    click(child<QPushButton>(form, "cmdAddProducts"));
    auto* lines = child<ctlEditableFlexGrid>(form, "grdPO");
    ASSERT_EQ(lines->Rows(), 2);

    outage.down();
    click(child<QPushButton>(form, "cmdApply"));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(saysOutOfReach(prompter.messages[0].text, dealer));
    // Cleared so that the later checks for an empty list speak about the next click alone.
    prompter.messages.clear();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtOrderNum")->text(), "PO-300");
    EXPECT_EQ(child<QComboBox>(form, "cboVendor")->currentText(), "Timberline Supply");
    EXPECT_EQ(lines->Rows(), 2);
    EXPECT_TRUE(child<QPushButton>(form, "cmdApply")->isEnabled());
    saveScreenshot(form, "frmPO-saved-while-out-of-reach");
    outage.up();
    click(child<QPushButton>(form, "cmdApply"));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO WHERE PONum = 'PO-300'"), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 1);
    EXPECT_EQ(onOrder(100), 2);

    outage.down();
    // The warning comes before anything is sent to the server, so it needs its answer even though
    // this receipt will fail.
    prompter.answers = {Prompter::Answer::Yes};
    click(child<QPushButton>(form, "cmdRecievePO"));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(saysOutOfReach(prompter.messages[0].text, dealer));
    prompter.messages.clear();
    EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtOrderNum")->text(), "PO-300");
    EXPECT_EQ(lines->Rows(), 2);
    outage.up();
    // Can be asked only now, as the query needs the server too. The failed receipt must have left
    // the 5 pieces as they were.
    EXPECT_EQ(inStock(100), 5);
    prompter.answers = {Prompter::Answer::Yes};
    click(child<QPushButton>(form, "cmdRecievePO"));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    // 5 + 2, received once. A second booking by the repeated click would show as 9.
    EXPECT_EQ(inStock(100), 7);
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(value("SELECT Status FROM PO WHERE PONum = 'PO-300'"), 2);
    // Everything ordered came in, so no follow-up order was made.
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO"), 1);
}

// The program reaching its dealer database through a proxy the test breaks.
class POWindowThroughProxy : public POWindowTest {
protected:
    // The proxy has to be in place before the base class opens the databases, or the connection
    // would go past it. Skipping here also skips the test body.
    void SetUp() override {
        if (!dealerOnServer())
            GTEST_SKIP() << "a database file has no link to fail";
        proxy = &inst.dealerThroughProxy();
        POWindowTest::SetUp();
    }
    // Points at an object the installation owns; null until SetUp has run.
    ServerProxy* proxy = nullptr;
};

// The answer to the COMMIT of a new purchase order's header is lost and the
// server goes away just after it kept the header: the window says that it
// may have been written (never that it could not be saved) and keeps the
// order as typed. Once the server is back, Save takes the header as stored
// and goes on with the line its save never sent (never saying that another
// order has its number): the order is stored once, and received once.
TEST_F(POWindowThroughProxy, AnOrderKeptAfterAllIsTakenAsStoredAndStoredOnce) {
    frmPO form(app, runner);
    form.show();
    click(child<QPushButton>(form, "cmdNewPO"));
    type(child(form, "txtOrderNum"), "PO-400");
    type(child<QComboBox>(form, "cboVendor")->lineEdit(), "Timberline Supply");
    type(child(form, "txtSKU"), "J95");
    type(child(form, "txtLength"), "288\"");
    type(child(form, "txtQty"), "2");
    click(child<QPushButton>(form, "cmdAddProducts"));

    // Armed right before the click, so that none of the commits made during setup or entry can
    // trigger it.
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "PO-400");
    click(child<QPushButton>(form, "cmdApply"));
    // Shows that the fault really struck; without this the test could pass on an ordinary save.
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("may have been written")) << prompter.messages[0].text.toStdString();
    // Message 10530 is the plain statement that the order was not saved, which would be untrue
    // here since the header is in the database.
    EXPECT_FALSE(prompter.messages[0].text.contains(app.GetMessage(10530))) << prompter.messages[0].text.toStdString();
    prompter.messages.clear();
    EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtOrderNum")->text(), "PO-400");
    saveScreenshot(form, "frmPO-saved-in-doubt");
    // The connection has to be back before the counts can be read. One header and no line show
    // that the two are committed separately and that the save stopped between them.
    proxy->setDown(false);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO WHERE PONum = 'PO-400'"), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 0);

    click(child<QPushButton>(form, "cmdApply"));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    saveScreenshot(form, "frmPO-kept-after-all");
    EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtOrderNum")->text(), "PO-400");
    // Counts every order rather than those numbered PO-400, so a second copy under any number
    // would be noticed.
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO"), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 1);
    EXPECT_EQ(onOrder(100), 2);

    // Received as any stored order: once.
    prompter.answers = {Prompter::Answer::Yes};
    click(child<QPushButton>(form, "cmdRecievePO"));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_EQ(inStock(100), 7);
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO"), 1);
}

// A stored line deleted as the answer is lost, the server keeping the
// delete; the order changed and applied: stored at once without the line,
// with no word of another user, the line gone from the grid, the on-order
// counts those of the lines left, and OK ready as after any save.
TEST_F(POWindowThroughProxy, ALineDeleteKeptAfterAllLeavesTheOrderAtItsNextSave) {
    frmPO form(app, runner);
    form.show();
    click(child<QPushButton>(form, "cmdNewPO"));
    type(child(form, "txtOrderNum"), "PO-500");
    type(child<QComboBox>(form, "cboVendor")->lineEdit(), "Timberline Supply");
    type(child(form, "txtSKU"), "J95");
    for (const char* quantity : {"2", "3"}) {
        type(child(form, "txtLength"), "288\"");
        type(child(form, "txtQty"), quantity);
        click(child<QPushButton>(form, "cmdAddProducts"));
    }
    // Both lines have to be stored first: deleting a line that was never saved would send nothing
    // to the database.
    click(child<QPushButton>(form, "cmdApply"));
    ASSERT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    ASSERT_EQ(value("SELECT COUNT(*) FROM PODetails"), 2);
    ASSERT_EQ(onOrder(100), 5);

    auto* grid = child<ctlEditableFlexGrid>(form, "grdPO");
    grid->setRow(1);
    emit grid->Click();
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "DELETE FROM PODetails");
    // Deleting a stored line writes at once and does not wait for Apply, which is why the fault is
    // met on this click.
    click(child<QPushButton>(form, "cmdDelProducts"));
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("may have been written")) << prompter.messages[0].text.toStdString();
    prompter.messages.clear();
    proxy->setDown(false);
    // The server did carry out the delete, while the window has no answer that tells it so.
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 1);
    saveScreenshot(form, "frmPO-line-delete-in-doubt");

    // The vendor is changed so that the order itself has something to save, and that save is where
    // the window has to come to terms with the missing line.
    auto* vendor = child<QComboBox>(form, "cboVendor")->lineEdit();
    vendor->selectAll();
    type(vendor, "Northside Lumber");
    click(child<QPushButton>(form, "cmdApply"));
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM PO WHERE PONum = 'PO-500' AND VendorName = 'Northside Lumber'"), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM PODetails"), 1);
    EXPECT_EQ(grid->Rows(), 2);
    // Compared with the sum of the open lines: with the line of 2 gone, the remaining 3 pieces
    // should be on order and not the earlier 5.
    EXPECT_EQ(onOrder(100), openLinesBook(100));
    EXPECT_TRUE(child<QPushButton>(form, "cmdOK")->isEnabled());
    saveScreenshot(form, "frmPO-line-delete-kept");
}

// A receipt that another workstation interrupts by taking the database file
// after the receipt's first write (the stock lengths' locks): before the
// receipt's own transaction nothing is received, and the message says the
// order was not saved; after its commit the order is received, the window
// shows it closed, and the message says so and what was left (the locks),
// never that it was not saved.
TEST_F(POWindowTest, AReceiptInterruptedAfterItsFirstWriteTellsWhatWasReceived) {
    if (inst.dealerLocation().server)
        GTEST_SKIP() << "another workstation holding the database file part-way";
    // The returned context is dropped at once; what matters is the stored operator. Without a
    // second one the program would be in single-user mode and take no locks, and the lock
    // statements this test waits for would not occur.
    otherWorkstation();  // a second operator: locks are taken
    ASSERT_FALSE(app.SingleUserMode());
    DatabaseHolder other(inst.dealerLocation());
    ASSERT_TRUE(other.ready()) << other.failure().toStdString();
    // Limits how long a blocked write waits, so each case fails within a short time.
    app.Database().setBusyTimeout(1000);

    // One moment of interruption: a label for the failure trace, a test on the SQL text that
    // decides when the other workstation takes the file, and whether the goods should count as
    // received.
    struct Case {
        const char* what;
        std::function<bool(const QString&)> startsAt;
        bool received;
    };
    // The two cases lie on either side of the receipt's COMMIT. Before it, stock and status must
    // be untouched; after it, both are final and just the locks can be left over.
    const Case cases[] = {
        {"before the receipt's transaction", BusyPartway::nth("BEGIN", 1), false},
        {"as the locks are given back after it", BusyPartway::nth("DELETE FROM ResourceLocks", 1, "COMMIT"), true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString number = QString("PO-B%1").arg(++round);
        storeOrder(app, number, 100, 3, true);
        // Read anew in each round, so the expected stock is relative to what the round before left
        // behind.
        const int stock = inStock(100);
        frmPO form(app, runner);
        form.show();
        auto* list = child<ctlEditableFlexGrid>(form, "grdPOInfo");
        // The first round's order remains open in the list, so the row is looked up by number. 0
        // is the heading and means not found.
        int row = 0;
        for (int r = 1; r < list->Rows(); ++r)
            if (list->TextMatrix(r, 0) == number)
                row = r;
        ASSERT_GT(row, 0);
        list->setRow(row);
        ASSERT_NE(form.model().current(), nullptr);
        ASSERT_EQ(form.model().current()->PONumber(), number);

        prompter.messages.clear();
        prompter.answers = {Prompter::Answer::Yes};
        {
            // Exists for the click alone; the checks after the block run when it has been
            // destroyed and the database can be read normally.
            BusyPartway busy(app.Database(), other, c.startsAt);
            click(child<QPushButton>(form, "cmdRecievePO"));
            ASSERT_TRUE(busy.reached()) << busy.failure().toStdString();
        }
        // Status 2 is a received order and 1 an open one; the stock grows by 3 bundles of 10 or
        // not at all.
        EXPECT_EQ(value("SELECT Status FROM PO WHERE PONum = ?", {number}), c.received ? 2 : 1);
        EXPECT_EQ(inStock(100), c.received ? stock + 30 : stock);
        ASSERT_EQ(prompter.messages.size(), 1u);
        const QString told = prompter.messages[0].text;
        // With the goods in stock, a message that nothing was saved could lead the operator to
        // receive them a second time, so the wording is checked for both what it says and what it
        // leaves out.
        if (c.received) {
            EXPECT_TRUE(told.startsWith("The Product Order was received into stock")) << told.toStdString();
            EXPECT_TRUE(told.contains("could not all be unlocked")) << told.toStdString();
            EXPECT_TRUE(told.contains("Another workstation is writing to the database")) << told.toStdString();
            EXPECT_FALSE(told.contains(app.GetMessage(10530))) << told.toStdString();
            EXPECT_FALSE(told.contains("nothing was saved")) << told.toStdString();
            // The list shows the order closed; none is current.
            EXPECT_EQ(list->TextMatrix(row, 1), "Closed");
            EXPECT_EQ(form.model().current(), nullptr);
            saveScreenshot(form, "frmPO-received-locks-left");
        } else {
            EXPECT_EQ(told, app.GetMessage(10530));
            EXPECT_EQ(list->TextMatrix(row, 1), "Open");
            ASSERT_NE(form.model().current(), nullptr);
            EXPECT_EQ(child<ctlTextBoxPlus>(form, "txtOrderNum")->text(), number);
            EXPECT_TRUE(child<QPushButton>(form, "cmdRecievePO")->isEnabled());
        }
        click(child<QPushButton>(form, "cmdCancel"));
    }
}

// Every date of the purchase-order report, the foot's "Printed" date with
// them, is in the program's one date format, the one the window's list and
// date boxes show, whatever the workstation's language.
TEST_F(POWindowTest, TheReportPrintsItsDatesAsTheWindowShowsThem) {
    // The default locale belongs to the whole process. The guard puts it back even when a failed
    // ASSERT leaves the test early, so later tests do not run in German.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    POWindowModel m(app);
    m.Open();
    ASSERT_TRUE(m.NewPO());
    auto po = m.current();
    po->setPONumber("PO-56");
    // A day above 12 and a day below 10 are used: the first cannot be mistaken for a month, and
    // the second shows that single digits are padded, as in 03.12.2025.
    po->setDateOrdered(QDate(2025, 11, 20));
    po->setDateExpected(QDate(2025, 12, 3));
    auto line = std::make_shared<CPurchaseOrderDetail>(app);
    line->setNumOrdered(3);
    line->setLength(app.ProductGroups().GetLengthByID(100));
    po->Details().Add(line);
    ASSERT_TRUE(m.Apply());
    const auto rows = m.listRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().expected, "03.12.2025");

    const QString pdf = test::outputFolder(PLANKORA_REPORTS_OUT) + "PO Details dates.pdf";
    QDir().mkpath(QFileInfo(pdf).path());
    QFile::remove(pdf);
    reports::TemplateReportRunner real(prompter);
    ASSERT_TRUE(m.PrintPODetails(real, reports::ReportDestination::PdfFile, pdf));
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty())
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    QProcess p;
    p.start(tool, {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished());
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Date ordered: 20.11.2025")) << text.toStdString();
    EXPECT_TRUE(text.contains("Date expected: 03.12.2025")) << text.toStdString();
    EXPECT_TRUE(text.contains("Printed " + QDate::currentDate().toString("dd.MM.yyyy"))) << text.toStdString();
    // Looks for a date in another form anywhere on the page, such as 2025-11-20 or 12/3/2025,
    // which catches fields the three checks above do not name.
    EXPECT_FALSE(QRegularExpression("\\d{4}-\\d{2}-\\d{2}|\\d{1,2}/\\d{1,2}/\\d{2,4}").match(text).hasMatch()) << text.toStdString();
}

}  // namespace
}  // namespace plankora::test
