/*
 * Runs the whole update through the real window, once to success and once to a failure.
 * GrabbingPrompter stands in for the message boxes: when the run shows its message, it saves a
 * picture of the window and keeps the status line, which the tests compare after Form_Load has
 * closed the window.
 */
#include "frmPatchwell.h"
#include "PatchwellFixture.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace plankora;
using namespace plankora::patchwell;
using namespace plankora::patchwell::test;

namespace {

// Takes a picture of the window each time the run shows a message.
class GrabbingPrompter : public plankora::test::ScriptedPrompter {
public:
    void message(const QString& text, const QString& title, Icon icon) override {
        ScriptedPrompter::message(text, title, icon);
        // Without a form the message is just recorded by the base class, so the pointer must be
        // set before Form_Load for a picture and a status.
        if (form) {
            QDir().mkpath(PLANKORA_SCREENSHOTS);
            form->grab().save(QStringLiteral(PLANKORA_SCREENSHOTS "/%1.png").arg(shot));
            status = form->lblStatInfo->text();
        }
    }
    QWidget* window() const { return form; }

    frmPatchwell* form = nullptr;
    QString shot;
    QString status;
};

TEST(frmPatchwell, RunsTheWholeUpdateFromItsLoadAndShowsEachStatus) {
    PatchwellFixture f;
    GrabbingPrompter prompter;
    frmPatchwell form(prompter, f.settings);
    // Set afterwards because the form's constructor already needs the prompter.
    prompter.form = &form;
    prompter.shot = "frmPatchwell-complete";

    EXPECT_EQ(form.windowTitle(), "Plankora 2.26 Update");
    EXPECT_EQ(form.Frame1->title(), "Plankora v2.26 Update");
    EXPECT_TRUE(form.findChildren<QPushButton*>().isEmpty());

    EXPECT_TRUE(form.Form_Load());

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, messages::kSuccess);
    EXPECT_EQ(prompter.status, "Plankora 2.26 Complete...");
    EXPECT_TRUE(form.Text1->isHidden());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(QFileInfo::exists(PLANKORA_SCREENSHOTS "/frmPatchwell-complete.png"));
}

TEST(frmPatchwell, AFailedRunShowsWhereItStopped) {
    PatchwellFixture f;
    qputenv("PATCHWELL_TEST_GLOSSMEND", "exit:1");
    GrabbingPrompter prompter;
    frmPatchwell form(prompter, f.settings);
    prompter.form = &form;
    prompter.shot = "frmPatchwell-error";

    EXPECT_FALSE(form.Form_Load());

    // The text in brackets is the status of the step that failed.
    EXPECT_EQ(prompter.status, "Error Encountered during [Updating Translation Database. Please wait...]");
    EXPECT_TRUE(QFileInfo::exists(PLANKORA_SCREENSHOTS "/frmPatchwell-error.png"));
}

}  // namespace
