/*
 * Drives the error dialog, the about box and the question prompter through their real modal loops,
 * with simulated clicks and key presses. Since a modal call blocks the test, the input is queued
 * with a zero timer before the call and delivered once the loop runs; the return value and the
 * widgets' texts are then checked. The about box tests need an installation with open databases,
 * because the expected texts come from its message catalogue.
 */
#include "app/Release.h"
#include "app/WidgetPrompter.h"
#include "app/frmAbout.h"
#include "app/frmUnexpectedError.h"

#include "core/context/CoreContext.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TestInstallation.h"

#include <QApplication>
#include <QMessageBox>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// Clicks a button of the dialog once its modal loop runs.
void clickWhenShown(QPushButton* button) {
    // The button is also the timer's context object, so the click is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

// The title loses only its trailing blanks, while the message loses them at both ends: "  no such
// file  " becomes "no such file".
TEST(frmUnexpectedError, ShowsTheTrimmedTitleAndOnlyCloseUnlessContinueIsOffered) {
    frmUnexpectedError dialog;
    clickWhenShown(dialog.cmdClose);
    EXPECT_FALSE(dialog.HandleError("  Error accessing TEXT.STM ", "  no such file  ", false));
    EXPECT_EQ(dialog.lblTitle->text(), "  Error accessing TEXT.STM");
    EXPECT_EQ(dialog.txtErrorMessage->toPlainText(), "no such file");
    EXPECT_EQ(dialog.lblSupportMessage->text(), "Please report this error to your software support specialist.");
    // isHidden() is asked because the dialog has closed by now: isVisible() would be false for a
    // child of a closed dialog in either case.
    EXPECT_TRUE(dialog.cmdContinue->isHidden());
}

// Both faces of the dialog on screen, left by the keyboard: Escape closes, as
// Close does; Enter on Continue goes on.
TEST(frmUnexpectedError, ShownWithAndWithoutContinueAndLeftByTheKeyboard) {
    {
        frmUnexpectedError dialog;
        // Runs inside HandleError(), while the dialog is still on screen for the screenshot.
        QTimer::singleShot(0, &dialog, [&dialog] {
            test::saveScreenshot(dialog, "frmUnexpectedError");
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_FALSE(dialog.HandleError("Error accessing DEFAULTS.STM", "The file is damaged.", false));
    }
    frmUnexpectedError dialog;
    QTimer::singleShot(0, &dialog, [&dialog] {
        // Checked within the modal loop, since a child counts as visible only while its dialog is
        // shown.
        EXPECT_TRUE(dialog.cmdContinue->isVisible());
        test::saveScreenshot(dialog, "frmUnexpectedError-continue");
        dialog.cmdContinue->setFocus();
        QTest::keyClick(dialog.cmdContinue, Qt::Key_Return);
    });
    EXPECT_TRUE(dialog.HandleError("Error reading the dealer database", "disk I/O error", true));
}

// The support message keeps its first sentence and gains the warning after a blank line; the text
// stays readable once the dialog has closed.
TEST(frmUnexpectedError, ContinueAddsItsWarningAndReturnsToTheCaller) {
    frmUnexpectedError dialog;
    clickWhenShown(dialog.cmdContinue);
    EXPECT_TRUE(dialog.HandleError("Title", "Info", true));
    EXPECT_EQ(dialog.lblSupportMessage->text(),
              "Please report this error to your software support specialist.\n\nContinuing may cause incorrect or "
              "unpredictable results.  Do not continue unless directed to do so by your software support specialist.");
}

TEST(frmAbout, TakesItsTextsFromTheCatalogue) {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CoreContext ctx(prompter);
    ctx.stores().OpenDatabases();
    frmAbout about(ctx);
    // The expected texts are fetched from the same catalogue, so a change of wording there does
    // not break the test.
    EXPECT_EQ(about.windowTitle(), ctx.GetMessage(11500) + " " + ctx.GetMessage(1001));
    EXPECT_EQ(about.cmdOK->text(), ctx.GetMessage(11008));
    EXPECT_EQ(about.lblLegal[2]->text(), ctx.GetMessage(1003));
    EXPECT_TRUE(prompter.messages.empty());
}

// The about box names the program and this build's release, and OK, Enter or
// Escape close it.
TEST(frmAbout, ShowsTheReleaseAndClosesByTheKeyboard) {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CoreContext ctx(prompter);
    ctx.stores().OpenDatabases();
    // Each key gets a dialog of its own, as the key press closes it.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        frmAbout about(ctx);
        EXPECT_EQ(about.lblVersion->text(), ctx.GetMessage(1001) + " " + ctx.GetMessage(11501) + " " + plankoraRelease());
        // Without this check an empty release would pass the comparison above, as both sides would
        // lack it.
        EXPECT_FALSE(plankoraRelease().isEmpty());
        QTimer::singleShot(0, &about, [&about, key] {
            test::saveScreenshot(about, "frmAbout");
            QTest::keyClick(&about, key);
        });
        about.exec();
        EXPECT_FALSE(about.isVisible());
    }
}

// A question whose Yes deletes or writes something off keeps it on Enter;
// any other question takes Enter as Yes.
TEST(WidgetPrompter, EnterNeverConfirmsADestructiveQuestion) {
    WidgetPrompter prompter;
    const auto enterOn = [&prompter](Prompter::Buttons buttons) {
        QTimer::singleShot(0, [] {
            // ask() creates the box itself, so the queued step has to look it up as the active
            // modal widget.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            test::saveScreenshot(*box, "WidgetPrompter-question");
            QTest::keyClick(box, Qt::Key_Return);
        });
        return prompter.ask("Are you sure you want to delete the stock length 48'?", "Plankora", buttons);
    };
    // Both calls press the same key on the same text; only the kind of buttons differs, so it
    // alone decides the answer.
    EXPECT_EQ(enterOn(Prompter::Buttons::DestructiveYesNo), Prompter::Answer::No);
    EXPECT_EQ(enterOn(Prompter::Buttons::YesNo), Prompter::Answer::Yes);
}

}  // namespace
