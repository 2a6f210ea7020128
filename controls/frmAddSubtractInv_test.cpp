/*
 * Checks the quantity pop-up at two levels, and the inventory totals box besides. A table of cases
 * drives countToApply without widgets; the fixture then opens the real pop-up over an owner
 * window, types into it from inside its modal loop and reads AddValue once it has closed. Messages
 * are collected by a scripted prompter, so the tests can count them. The last test covers when the
 * totals box takes over its texts.
 */
#include "controls/frmAddSubtractInv.h"
#include "controls/frmInvTotals.h"

#include "core/context/CoreContext.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

TEST(AddSubtractCount, SignBundlesAndLimits) {
    struct Case {
        const char* typed;
        const char* sign;
        int16_t bundle;
        bool bundles;
        int16_t value;
        bool beyond;
        bool overflow;
    };
    const Case cases[] = {
        {"", "+", 0, false, 0, false, false},           // nothing typed
        {"12", "+", 0, false, 12, false, false},
        {"5", "-", 6, true, -30, false, false},        // five bundles of six taken
        {"5", "-", 0, true, -5, false, false},         // no bundle size: pieces
        {"5", "-", 6, false, -5, false, false},
        {"7", "*", 6, true, 0, false, false},          // no sign, nothing
        {"32000", "+", 0, false, 32000, false, false},
        {"32001", "+", 0, false, 0, true, false},      // beyond the box's limit
        {"abc", "+", 0, false, 0, false, false},       // pasted letters read 0
        {"9999", "+", 4, true, 0, false, true},        // beyond 16 bits
        {"8191", "+", 4, true, 32764, false, false},
        {"8192", "-", 4, true, -32768, false, false},  // still fits going down
    };
    for (const Case& c : cases) {
        // Names the failing row by its text and sign, since the expectations below are the same
        // lines for each case.
        SCOPED_TRACE(std::string(c.typed) + c.sign);
        const AddSubtractCount r = countToApply(QString::fromLatin1(c.typed), QString::fromLatin1(c.sign), c.bundle, c.bundles);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.beyondLimit, c.beyond);
        EXPECT_EQ(r.overflow, c.overflow);
    }
}

class QuantityPopUp : public ::testing::Test {
protected:
    // The owner gets its size and is shown before the pop-up opens, because the pop-up is placed
    // from the owner's rectangle.
    void SetUp() override {
        ctx.stores().OpenDatabases();
        owner.resize(600, 400);
        owner.show();
        form = std::make_unique<frmAddSubtractInv>(ctx, &owner);
    }
    // Shows the pop-up modally, types the keys and ends with the last key.
    void use(const QString& sign, int16_t bundle, const std::function<void()>& typing) {
        popup().LoadFormParameters(sign, bundle);
        // exec blocks, so the typing is queued first and runs inside its event loop. It has to end
        // with Enter or Escape, or exec does not return.
        QTimer::singleShot(0, [&] {
            typing();
        });
        popup().exec();
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CoreContext ctx{prompter};
    QWidget owner;
    // Declared after owner so that it is destroyed first and leaves the owner's list of children;
    // the other way round, the owner would delete a form that this pointer still owns.
    std::unique_ptr<frmAddSubtractInv> form;
    frmAddSubtractInv& popup() { return *form; }
};

TEST_F(QuantityPopUp, TypedCountSignedAndBundledAndTheTickCarriesOver) {
    EXPECT_EQ(popup().chkBundle->text(), "&Bundles");
    use("-", 6, [&] {
        QTest::keyClicks(popup().txtPlusMinus, "5");
        popup().chkBundle->setChecked(true);
        test::saveScreenshot(popup(), "frmAddSubtractInv");
        QTest::keyClick(popup().txtPlusMinus, Qt::Key_Return);
    });
    EXPECT_FALSE(popup().isVisible());
    EXPECT_EQ(popup().lblPlusMinus->text(), "Subtract");
    // Five bundles of six, taken away: -(5 * 6).
    EXPECT_EQ(popup().AddValue(), -30);

    // The next use: the text is emptied, the tick stays.
    use("+", 6, [&] {
        EXPECT_TRUE(popup().txtPlusMinus->text().isEmpty());
        EXPECT_TRUE(popup().chkBundle->isChecked());
        QTest::keyClicks(popup().txtPlusMinus, "2");
        QTest::keyClick(popup().txtPlusMinus, Qt::Key_Enter);
    });
    EXPECT_EQ(popup().lblPlusMinus->text(), "Add");
    // The tick carried over from the first use, so 2 counts as bundles: 2 * 6 = 12.
    EXPECT_EQ(popup().AddValue(), 12);
}

TEST_F(QuantityPopUp, OnlyDigitsGoInAndEscapeAppliesNothing) {
    use("+", 0, [&] {
        QTest::keyClicks(popup().txtPlusMinus, "-1a.2 34");
        EXPECT_EQ(popup().txtPlusMinus->text(), "1234");
        // Backspace leaves 123; the 5 then makes 1235, and the 6 finds no room.
        QTest::keyClick(popup().txtPlusMinus, Qt::Key_Backspace);
        QTest::keyClicks(popup().txtPlusMinus, "56");  // at most four characters
        EXPECT_EQ(popup().txtPlusMinus->text(), "1235");
        QTest::keyClick(popup().txtPlusMinus, Qt::Key_Escape);
    });
    // Escape replaced the typed 1235 with 0, and AddValue reads that text.
    EXPECT_EQ(popup().txtPlusMinus->text(), "0");
    EXPECT_EQ(popup().AddValue(), 0);

    use("+", 0, [&] { QTest::keyClick(popup().txtPlusMinus, Qt::Key_Return); });
    EXPECT_EQ(popup().AddValue(), 0);  // an empty box applies nothing

    // A sign other than + or - makes even a typed 3 count as nothing.
    use("?", 0, [&] {
        QTest::keyClicks(popup().txtPlusMinus, "3");
        QTest::keyClick(popup().txtPlusMinus, Qt::Key_Return);
    });
    EXPECT_TRUE(popup().lblPlusMinus->text().isEmpty());
    EXPECT_EQ(popup().AddValue(), 0);
    // None of the uses above reports anything: a result of 0 is silent unless the product
    // overflowed.
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(QuantityPopUp, TooManyBundlesAreReportedAndApplyNothing) {
    use("+", 4, [&] {
        popup().chkBundle->setChecked(true);
        QTest::keyClicks(popup().txtPlusMinus, "9999");
        QTest::keyClick(popup().txtPlusMinus, Qt::Key_Return);
    });
    // 9999 * 4 = 39996 is above 32767. The message comes from this call, not from closing the
    // pop-up.
    EXPECT_EQ(popup().AddValue(), 0);
    // An ASSERT, because the lines below index the first message.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("9999 bundles of 4 pieces"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Warning);
}

TEST(InventoryTotals, ShowsTheTextsAsSetWhenItOpens) {
    frmInvTotals box;
    box.setProductName("Joist 11 7/8\"");
    box.setAvailable("1,234' 6\"");
    box.setInStock("");
    box.setAllocated("40'");
    box.setOnOrder("not a length");
    box.show();
    // The labels take their texts when the box is shown, so a setter called later leaves them as
    // they are.
    box.setOnOrder("late");  // after it opened: not shown
    EXPECT_EQ(box.windowTitle(), "Joist 11 7/8\"");
    EXPECT_EQ(box.lblTotals[0]->text(), "1,234' 6\"");
    EXPECT_EQ(box.lblTotals[1]->text(), "");
    EXPECT_EQ(box.lblTotals[2]->text(), "40'");
    // The texts are shown as given, without being read as lengths.
    EXPECT_EQ(box.lblTotals[3]->text(), "not a length");
    EXPECT_EQ(box.lblRowHeading->text(), "Total L/F");
    test::saveScreenshot(box, "frmInvTotals");
}

}  // namespace
