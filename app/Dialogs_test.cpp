#include "app/frmAbout.h"
#include "app/frmUnexpectedError.h"

#include "core/context/CoreContext.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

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
    QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
}

TEST(frmUnexpectedError, ShowsTheTrimmedTitleAndOnlyCloseUnlessContinueIsOffered) {
    frmUnexpectedError dialog;
    clickWhenShown(dialog.cmdClose);
    EXPECT_FALSE(dialog.HandleError("  Error accessing TEXT.STM ", "  no such file  ", false));
    EXPECT_EQ(dialog.lblTitle->text(), "  Error accessing TEXT.STM");
    EXPECT_EQ(dialog.txtErrorMessage->toPlainText(), "no such file");
    EXPECT_EQ(dialog.lblSupportMessage->text(), "Please report this error to your software support specialist.");
    EXPECT_TRUE(dialog.cmdContinue->isHidden());
}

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
    EXPECT_EQ(about.windowTitle(), ctx.GetMessage(11500) + " " + ctx.GetMessage(1001));
    EXPECT_EQ(about.cmdOK->text(), ctx.GetMessage(11008));
    EXPECT_EQ(about.lblLegal[2]->text(), ctx.GetMessage(1003));
    EXPECT_TRUE(prompter.messages.empty());
}

}  // namespace
