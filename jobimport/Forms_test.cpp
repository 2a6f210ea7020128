/*
 * Drives the import window and its product filter with real clicks and key presses against job
 * files written to a temporary installation. The fixture lays out the files, points the context at
 * their folder and makes an empty order; each window test then opens the form, chooses files and
 * checks the status line, the buttons, the order and the stored defaults. Modal windows are
 * handled by a timer queued before the click that opens them, since that click does not return
 * until they close. The last test works on the filter without any window, over a message table it
 * has changed first.
 */
#include "ImportFixture.h"
#include "frmImportFromVelstron.h"
#include "frmSelectImportProducts.h"

#include "controls/frmReadOnlyList.h"
#include "core/testsupport/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

using namespace plankora;

namespace {

void screenshot(QWidget& w, const QString& name) { test::saveScreenshot(w, name); }

// Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
// list itself. The row must exist and be scrolled into view.
void clickRow(QListWidget* list, int row) {
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

class ImportFormsTest : public test::ImportTest {
protected:
    // The four files cover the cases the tests need: a sound job, an item list with two levels, a
    // file the default pattern leaves out, and one that matches the pattern but holds no level.
    // Their leading letters fix the order in the list, and the tests choose files by row, so a new
    // file here can shift those rows.
    void SetUp() override {
        ImportTest::SetUp();
        jobs = inst.root() + "/Jobs/";
        QDir().mkpath(jobs);
        writeFile("Jobs/A house.job", test::JobFileWriter::write(sampleJob()));
        writeFile("Jobs/B list.pki", "Main|1101|Joist|2||96|Cf1|FALSE\r\nGarage|1102|Header|1||120|Hd1|FALSE\r\n");
        writeFile("Jobs/C notes.txt", "nothing to import");
        writeFile("Jobs/D empty.pki", "no bars here\r\n");
        ctx.setVelstronJobsPath(jobs);
        order = newOrder("F-1");
    }

    // With captureWarnings the import hands its warnings to the shown list instead of opening a
    // window that would wait for an answer. The exposure check is an EXPECT because ASSERT macros
    // can only be used in functions that return nothing.
    std::unique_ptr<frmImportFromVelstron> openForm(bool captureWarnings = true) {
        auto form = std::make_unique<frmImportFromVelstron>(ctx);
        form->setOrder(order);
        if (captureWarnings)
            form->setWarningPresenter([this](const ImportWarnings& w) { shown.push_back(w); });
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // The variant stays invalid when no value is stored under the key, which is how the tests tell
    // an option never saved from one saved as off.
    QVariant stored(const QString& key) {
        QVariant v;
        ctx.GetDefault(key, false, v);
        return v;
    }

    QString jobs;
    std::shared_ptr<COrder> order;
};

TEST_F(ImportFormsTest, OpensOnTheFirstJobFileAndImportsTheCheckedLevels) {
    auto form = openForm();
    EXPECT_EQ(form->windowTitle(), "Import Material List");
    EXPECT_EQ(form->currentFolder(), jobs);
    EXPECT_EQ(form->drvSelectedDrive->currentText(), jobs) << "the folder box shows the folder listed";
    ASSERT_EQ(form->filSelectedFile->count(), 3);  // the pattern leaves the notes out
    EXPECT_EQ(form->filSelectedFile->currentItem()->text(), "A house.job");
    EXPECT_EQ(form->FileType(), 0);
    ASSERT_EQ(form->lstLevels->count(), 1);
    EXPECT_EQ(form->lstLevels->item(0)->text(), "First Floor");
    EXPECT_EQ(form->lstLevels->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->lblStatus->toPlainText(), "Lot 12");  // level comments only when asked for
    EXPECT_TRUE(form->cmdOK->isEnabled());
    EXPECT_TRUE(form->optProducts0->isHidden());
    screenshot(*form, "frmImportFromVelstron-job");

    // Ticked while the job is the current file; its effect is checked further down, once the job
    // has been chosen again and the level's comment joins the job's.
    QTest::keyClick(form->chkImportComments1, Qt::Key_Space);
    // The two levels come from the first field of the list's lines, Main and Garage.
    clickRow(form->filSelectedFile, 1);
    EXPECT_EQ(form->FileType(), 1);
    ASSERT_EQ(form->lstLevels->count(), 2);
    EXPECT_EQ(form->lstLevels->item(1)->text(), "Garage");
    screenshot(*form, "frmImportFromVelstron-pki");

    clickRow(form->filSelectedFile, 2);  // an item list without a level
    EXPECT_EQ(form->lstLevels->count(), 0);
    EXPECT_FALSE(form->cmdOK->isEnabled());
    EXPECT_EQ(form->lblStatus->toPlainText(), "Import file does not meet proper specification");

    // Going back to the sound job after a refused file must switch OK on again, or the click below
    // would import nothing.
    clickRow(form->filSelectedFile, 0);
    EXPECT_EQ(form->lblStatus->toPlainText(), "Lot 12\nStairs at grid B");
    QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(order->OrderDetails().Count(), 6);
    EXPECT_EQ(order->VelstronLevels().Count(), 1);
    // One import makes one call of the presenter, with both warnings in it, not one call for each.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].lines.size(), 2);
    EXPECT_EQ(stored("ImportLevelComments").toInt(), 1);
    EXPECT_EQ(ctx.VelstronJobsPath(), jobs);
}

// Leaves the presenter unset, so the import opens its own modal list.
TEST_F(ImportFormsTest, TheWarningsShowInTheReadOnlyList) {
    auto form = openForm(false);
    bool seen = false;
    // Queued before OK is clicked, because the click runs the modal list's event loop and only
    // that loop can fire the timer. Set up after the click, it would come too late to close the
    // list.
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<frmReadOnlyList*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda and the test body goes on, so the seen flag is
        // checked afterwards to show that the list really came up.
        ASSERT_TRUE(list);
        seen = true;
        EXPECT_EQ(list->windowTitle(), "Import Warning");
        EXPECT_EQ(list->NumberOfItems(), 2);
        EXPECT_TRUE(list->cmdOK->isHidden());  // one closing button
        EXPECT_EQ(list->cmdCancel->text(), "Close");
        screenshot(*list, "frmImportFromVelstron-warnings");
        QTest::mouseClick(list->cmdCancel, Qt::LeftButton);
    });
    QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(order->OrderDetails().Count(), 6);
}

TEST_F(ImportFormsTest, OtherFilesAndCancelLeaveTheOrderAlone) {
    auto form = openForm();
    // The wider pattern lets the notes in, so row 2 is now C notes.txt, where under the default
    // pattern it was D empty.pki.
    form->txtFilter->setText("*.*");
    ASSERT_EQ(form->filSelectedFile->count(), 4);
    EXPECT_EQ(form->lstLevels->count(), 0);  // a new pattern reads no file
    clickRow(form->filSelectedFile, 0);
    EXPECT_EQ(form->lstLevels->count(), 1);
    clickRow(form->filSelectedFile, 2);
    EXPECT_EQ(form->lstLevels->count(), 0);
    EXPECT_FALSE(form->cmdOK->isEnabled());
    EXPECT_FALSE(form->cmdSelect->isEnabled());

    // Both options are changed from their starting state before Escape, so the checks below would
    // notice if closing the window stored them.
    QTest::keyClick(form->chkImportComments0, Qt::Key_Space);
    form->optImportBlocking1->setFocus();
    QTest::keyClick(form->optImportBlocking1, Qt::Key_Space);
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(order->OrderDetails().Count(), 0);
    // Escape keeps the options stored before: none.
    EXPECT_FALSE(stored("ImportJobComments").isValid());
    EXPECT_FALSE(stored("CombineBlocking").isValid());
    EXPECT_EQ(ctx.VelstronJobsPath(), jobs);
    // A second window starts from the stored defaults, so the choices abandoned in the first must
    // not show here.
    auto next = openForm();
    EXPECT_FALSE(next->chkImportComments0->isChecked());
    EXPECT_FALSE(next->optImportBlocking1->isChecked());
}

// The choices are 0 and 1. The value 2 belongs to no button and falls back to the first, while the
// check with 1 shows that a valid stored value is still followed. Each check opens a fresh window,
// as the default is read when it opens.
TEST_F(ImportFormsTest, AStoredBlockingChoiceOutOfRangeIsIgnored) {
    ctx.SaveDefault("CombineBlocking", 2);
    EXPECT_TRUE(openForm()->optImportBlocking0->isChecked());
    ctx.SaveDefault("CombineBlocking", 1);
    EXPECT_TRUE(openForm()->optImportBlocking1->isChecked());
}

// A job file whose header reads but whose level is cut short: refused as soon
// as it is chosen, by its name and with what to do, in the status line and
// not in a box (the window chooses the first file by itself, and Down passes
// over files on the way to another); the window stays for another file,
// which imports.
TEST_F(ImportFormsTest, ADamagedJobFileIsRefusedInTheStatusLineAsItIsChosenAndTheWindowStays) {
    // The last 30 bytes are dropped to cut the level short. The names put one damaged file ahead
    // of A house.job, so that it is chosen on opening, and the other right after it, so that Down
    // reaches the sound file first and then a damaged one.
    const QByteArray sound = test::JobFileWriter::write(sampleJob());
    writeFile("Jobs/0 cut short.job", sound.left(sound.size() - 30));
    writeFile("Jobs/AA cut short.job", sound.left(sound.size() - 30));
    auto form = openForm();
    ASSERT_EQ(form->filSelectedFile->currentItem()->text(), "0 cut short.job");
    EXPECT_TRUE(form->lblStatus->toPlainText().startsWith("The file \"0 cut short.job\" cannot be imported"))
        << "read as it was chosen on opening: " << form->lblStatus->toPlainText().toStdString();
    EXPECT_EQ(form->lstLevels->count(), 0) << "no level shows as for a sound file";
    EXPECT_FALSE(form->cmdOK->isEnabled());
    screenshot(*form, "frmImportFromVelstron-damaged-file");

    // Down over the files: the sound one lists its levels, the damaged one
    // says what is wrong with it in the status line.
    form->filSelectedFile->setFocus();
    QTest::keyClick(form->filSelectedFile, Qt::Key_Down);
    ASSERT_EQ(form->filSelectedFile->currentItem()->text(), "A house.job");
    EXPECT_GT(form->lstLevels->count(), 0);
    EXPECT_TRUE(form->cmdOK->isEnabled());
    QTest::keyClick(form->filSelectedFile, Qt::Key_Down);
    ASSERT_EQ(form->filSelectedFile->currentItem()->text(), "AA cut short.job");
    EXPECT_TRUE(form->lblStatus->toPlainText().startsWith("The file \"AA cut short.job\" cannot be imported:"));
    EXPECT_TRUE(form->lblStatus->toPlainText().contains("choose another file"));
    EXPECT_FALSE(form->cmdOK->isEnabled());
    QTest::keyClick(form->filSelectedFile, Qt::Key_Return);  // OK is off: nothing happens
    EXPECT_TRUE(form->isVisible());
    // No message box may have come up for either damaged file. The text after the check is only
    // worked out when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();

    // Return does the work of OK once a sound file is current again, which shows that the refusals
    // before it left the window usable.
    QTest::keyClick(form->filSelectedFile, Qt::Key_Up);
    ASSERT_TRUE(form->cmdOK->isEnabled());
    QTest::keyClick(form->filSelectedFile, Qt::Key_Return);
    EXPECT_FALSE(form->isVisible());
    EXPECT_GT(order->OrderDetails().Count(), 0);
}

// Moves down into a subfolder and back up by keyboard. The subfolder is made before the window
// opens so that the first listing has it, after the entry for the parent folder.
TEST_F(ImportFormsTest, FolderListMovesThroughFolders) {
    QDir().mkpath(jobs + "Archive");
    writeFile("Jobs/Archive/Old.job", QByteArray("not a job file at all"));
    auto form = openForm();
    QListWidget* dirs = form->dirSelectedDirectory;
    ASSERT_EQ(dirs->item(0)->text(), "..");
    ASSERT_EQ(dirs->item(1)->text(), "Archive");
    dirs->setCurrentRow(1);
    QTest::keyClick(dirs, Qt::Key_Return);
    // The current folder ends in a slash, like the jobs path it is compared with.
    EXPECT_EQ(form->currentFolder(), jobs + "Archive/");
    // Refused as it is chosen, by its name, with what to do.
    EXPECT_TRUE(form->lblStatus->toPlainText().startsWith(
        "The file \"Old.job\" cannot be imported: This file is not a valid Velstron File."))
        << form->lblStatus->toPlainText().toStdString();
    EXPECT_FALSE(form->cmdOK->isEnabled());
    // Row 0 leads back up; the rows have been refilled for the new folder, but the list widget is
    // the same one.
    dirs->setCurrentRow(0);
    QTest::keyClick(dirs, Qt::Key_Return);
    EXPECT_EQ(form->currentFolder(), jobs);
    QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
}

// Follows one switch through the whole path: unticked in the filter window, seen in its preview,
// kept in the context and applied by the import. The sample level translates to 6 items, so 5 are
// left without the header Hd2.
TEST_F(ImportFormsTest, TheFilterDialogSetsTheSwitchesForTheNextImport) {
    auto form = openForm();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* filter = qobject_cast<frmSelectImportProducts*>(QApplication::activeModalWidget());
        ASSERT_TRUE(filter);
        seen = true;
        // The preview holds every translated item of the checked level.
        EXPECT_EQ(filter->lstSelectedProducts->count(), 6);
        screenshot(*filter, "frmSelectImportProducts");
        // Headers off, from the keyboard.
        filter->lstUsage->setFocus();
        // Space acts on the current row, so row 2, the headers, has to be made current first.
        filter->lstUsage->setCurrentRow(2);
        QTest::keyClick(filter->lstUsage, Qt::Key_Space);
        EXPECT_EQ(filter->lstUsage->item(2)->checkState(), Qt::Unchecked);
        EXPECT_EQ(filter->lstSelectedProducts->count(), 5);
        screenshot(*filter, "frmSelectImportProducts-no-headers");
        // This button closes the filter without taking the change back: the headers switch is
        // still off when it is checked below.
        QTest::mouseClick(filter->cmdCancel, Qt::LeftButton);
    });
    // Returns only after the timer above has closed the filter window.
    QTest::mouseClick(form->cmdSelect, Qt::LeftButton);
    ASSERT_TRUE(seen);
    EXPECT_EQ(order->OrderDetails().Count(), 0);  // the preview ran on a copy
    EXPECT_TRUE(form->optProducts1->isChecked());
    EXPECT_FALSE(ctx.importSwitch(ImportSwitch::ImportHeaders));
    QTest::mouseClick(form->cmdOK, Qt::LeftButton);
    EXPECT_EQ(order->OrderDetails().Count(), 5);
    for (const auto& item : order->OrderDetails())
        EXPECT_NE(item->PlotLabel(), "Hd2");
    EXPECT_FALSE(stored("ImportAllProducts").toBool());
}

// The context holds blocking as on while the stored default says off. Building the filter window
// must bring back the stored value, both in the list and in the context.
TEST_F(ImportFormsTest, FilterListsStartFromTheStoredDefaults) {
    ctx.setImportSwitch(ImportSwitch::ImportBlocking, false);
    ctx.SaveImportSettings();
    ctx.setImportSwitch(ImportSwitch::ImportBlocking, true);  // an unsaved choice
    frmSelectImportProducts filter(ctx);
    ASSERT_EQ(filter.lstProductType->count(), 5);
    ASSERT_EQ(filter.lstUsage->count(), 15);
    EXPECT_EQ(filter.lstUsage->item(5)->text(), ctx.GetMessage(10155));
    EXPECT_EQ(filter.lstUsage->item(5)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(ctx.importSwitch(ImportSwitch::ImportBlocking));

    // Items outside the maker's catalogue stay whatever the switches say.
    auto mixed = newOrder("F-2");
    // Two items go in but one is listed: Bk1 is held back while blocking is off, and Hd9 stays.
    // The listed text starts with the quantity and ends with the plot label.
    mixed->OrderDetails().Add(cutItem(20, 96, 2, "Hd9"));
    mixed->OrderDetails().Add(cutItem(10, 96, 3, "Bk1"));
    filter.setCurrentOrder(mixed);
    ASSERT_EQ(filter.lstSelectedProducts->count(), 1);
    EXPECT_TRUE(filter.lstSelectedProducts->item(0)->text().startsWith("(2) ")) << filter.lstSelectedProducts->item(0)->text().toStdString();
    EXPECT_TRUE(filter.lstSelectedProducts->item(0)->text().endsWith(" - Beam (Hd9)"));

    // Save As Defaults writes every switch.
    filter.lstUsage->item(5)->setCheckState(Qt::Checked);
    EXPECT_EQ(filter.lstSelectedProducts->count(), 2);
    QTest::mouseClick(filter.cmdSaveFilter, Qt::LeftButton);
    // A missing or unreadable value counts as false here and so fails the check. The second switch
    // was not touched in this test, which shows that saving is not limited to the changed ones.
    EXPECT_TRUE(convert::boolean(stored("ImportBlocking")).value_or(false));
    EXPECT_TRUE(convert::boolean(stored("ImportHestrel")).value_or(false));
}

// Blanks the message text that names the fifth brand. The filter then offers four product types,
// and the switch of the missing one must go off, since no row is left to turn it off by.
TEST(ImportFilterLists, WithoutTheFifthBrandItsSwitchIsOff) {
    test::TestInstallation inst;
    {
        // The text is changed in a block of its own, so that this database object is gone before
        // the context opens the databases and reads the messages.
        auto messages = schema::openDatabase(schema::Kind::Messages, inst.program() + "TEXT.STM");
        messages.execute(QStringLiteral("UPDATE %1 SET %2 = '' WHERE %3 = 10134")
                             .arg(db::quoteIdentifier(schema::kMessagesTable), db::quoteIdentifier(schema::kMessageText),
                                  db::quoteIdentifier(schema::kMessageNumber)));
    }
    test::ScriptedPrompter prompter;
    ModelContext ctx(prompter);
    ctx.stores().OpenDatabases();
    // Stored as on first, so that loading the lists has to turn the switch off and does not merely
    // find it off.
    ctx.SaveDefault("ImportHestrel", true);
    ImportProductFilter filter(ctx);
    filter.LoadFilterLists();
    EXPECT_EQ(filter.productTypes().size(), 4u);
    EXPECT_FALSE(ctx.importSwitch(ImportSwitch::ImportHestrel));
    filter.SaveFilter();
    QVariant v;
    ASSERT_TRUE(ctx.GetDefault("ImportHestrel", false, v));
    // Falls back to true, so a value that cannot be read fails the check instead of passing for
    // off.
    EXPECT_FALSE(convert::boolean(v).value_or(true));
}

}  // namespace
