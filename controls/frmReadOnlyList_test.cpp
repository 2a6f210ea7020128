/*
 * Drives the list dialog through its buttons and keys and compares the saved bytes, the operator's
 * messages and the Cancelled flag with what each action should give. The fixture fills the dialog
 * with a caption, a message and two lines, and a scripted prompter answers its questions. A save
 * reads its target from `chosen`, so a test sets that before it calls clickSave. The failing disk
 * test calls SaveToFile directly instead, and the wrapping test needs no dialog.
 */
#include "controls/frmReadOnlyList.h"

#include "core/testsupport/PlacedOnDisk.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// A file that cannot be opened reads as empty, so a comparison with expected content fails for a
// missing file too.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The prompter is declared before the list because the list is built with a reference to it;
// members are destroyed in reverse, so the list goes first.
class ReadOnlyList : public ::testing::Test {
protected:
    void SetUp() override {
        list.setFormCaption(QStringLiteral("Uncut Items"));
        list.setMessage(QStringLiteral("These items stay uncut. Deduct anyway?"));
        list.setAllowCancel(true);
        list.ClearList();
        list.AddItem(QStringLiteral("Joist 11 7/8\" 2 @ 10' 6\""));
        list.AddItem(QStringLiteral("Rim ½ board 1 @ 3658mm"));
        // The lambda reads `chosen` at each click, so one test can save to several files; an empty
        // `chosen` stands for a cancelled file dialog.
        list.setFileChooser([this](QWidget*) { return chosen; });
    }
    void clickSave() { QTest::mouseClick(list.cmdSaveToFile, Qt::LeftButton); }

    test::TempFolder folder;
    test::ScriptedPrompter prompter;
    frmReadOnlyList list{prompter};
    QString chosen;
};

TEST_F(ReadOnlyList, SavedFileHoldsCaptionMessageRuleAndLines) {
    chosen = folder.file(QStringLiteral("uncut.txt"));
    clickSave();
    // The bytes are compared whole: CR LF after each line, a blank line below the caption and 80
    // hyphens below the message. The ½ takes two bytes in UTF-8, so a save in a one-byte encoding
    // would differ here.
    const QByteArray expected = QByteArray("Uncut Items\r\n") + "\r\n" + "These items stay uncut. Deduct anyway?\r\n" +
                                QByteArray(80, '-') + "\r\n" + "Joist 11 7/8\" 2 @ 10' 6\"\r\n" +
                                QStringLiteral("Rim ½ board 1 @ 3658mm\r\n").toUtf8();
    EXPECT_EQ(readAll(chosen), expected);
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_EQ(list.NumberOfItems(), 2);

    // A list without lines still saves its caption, message and rule.
    list.ClearList();
    // A new name, because saving over the first file would ask the operator a question.
    chosen = folder.file(QStringLiteral("empty.txt"));
    clickSave();
    EXPECT_EQ(readAll(chosen), QByteArray("Uncut Items\r\n\r\nThese items stay uncut. Deduct anyway?\r\n") +
                                   QByteArray(80, '-') + "\r\n");
}

// The list saved over an earlier file on a disk whose calls fail, one way
// at a time (each call that makes, moves, removes or syncs: failed, or done
// and reported failed, alone or with every call after it failing), on a
// disk with and without hard links: what the operator is told is what the
// disk holds, and the save counts as done exactly when the list is in
// place. The next save, the disk whole again, leaves the list with nothing
// beside it.
TEST_F(ReadOnlyList, WhatASaveSaysOnAFailingDiskIsWhatTheDiskHolds) {
    const QString path = folder.file(QStringLiteral("uncut.txt"));
    const bool filtered = test::expectToldAsOnDisk({path, "the list of yesterday\r\n",
                                                    [&] {
                                                        // The action can run many times, so messages are
                                                        // dropped first and messages[0] belongs to this
                                                        // save.
                                                        prompter.messages.clear();
                                                        const bool done = list.SaveToFile(path);
                                                        const QString told = prompter.messages.empty() ? QString() : prompter.messages[0].text;
                                                        // Three outcomes are allowed: silence, saved with a
                                                        // remark after the full stop, or not saved with a
                                                        // reason after the colon. Only the last goes with a
                                                        // false result.
                                                        EXPECT_TRUE(told.isEmpty() || told.startsWith("The list was saved to " + path + ". ") ||
                                                                    told.startsWith("The list could not be saved to " + path + ": "))
                                                            << told.toStdString();
                                                        // Done where the list is in place.
                                                        EXPECT_EQ(done, !told.startsWith("The list could not be saved"));
                                                        return told;
                                                    },
                                                    [&](const QString& told) { return told.startsWith("The list was saved to "); }});
    if (!filtered)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
}

TEST_F(ReadOnlyList, AnExistingFileIsReplacedOnlyWhenTheOperatorSaysSo) {
    chosen = folder.file(QStringLiteral("kept.txt"));
    {
        // The inner scope closes the file, so the old content is on disk before the save looks at
        // it.
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    prompter.answers = {Prompter::Answer::No};
    clickSave();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].text.contains("kept.txt already exists"));
    EXPECT_EQ(readAll(chosen), "old content");

    prompter.answers = {Prompter::Answer::Yes};
    clickSave();
    EXPECT_TRUE(readAll(chosen).startsWith("Uncut Items\r\n"));

    chosen.clear();  // the file dialog cancelled
    clickSave();
    // Questions add up over the test: one answered No, one answered Yes, and none for the
    // cancelled file dialog.
    EXPECT_EQ(prompter.questions.size(), 2u);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(ReadOnlyList, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    // The parent folder does not exist, so the file cannot be created there.
    chosen = folder.file(QStringLiteral("no-such-folder/list.txt"));
    clickSave();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("could not be saved"));
    EXPECT_FALSE(QFile::exists(chosen));
}

TEST_F(ReadOnlyList, ButtonsEnterAndEscape) {
    list.show();
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    QTest::keyClick(&list, Qt::Key_Escape);
    EXPECT_TRUE(list.Cancelled());
    EXPECT_FALSE(list.isVisible());

    list.show();
    list.cmdOK->setFocus();
    QTest::keyClick(list.cmdOK, Qt::Key_Return);  // Enter presses the focused button
    // The flag was true after Escape, so this also shows that an earlier cancel does not stick
    // when the dialog is used again.
    EXPECT_FALSE(list.Cancelled());
    EXPECT_FALSE(list.isVisible());

    list.setAllowCancel(false);
    list.show();
    EXPECT_FALSE(list.cmdOK->isVisible());
    EXPECT_EQ(list.cmdCancel->text(), "Close");
    QTest::mouseClick(list.cmdCancel, Qt::LeftButton);
    // The Close button is cmdCancel with another caption, so closing a list that offers no choice
    // still reads as cancelled.
    EXPECT_TRUE(list.Cancelled());
    EXPECT_EQ(list.lblMessage->buddy(), list.lstDisplay);
}

TEST(ReadOnlyListWrap, MessageBreaksAtBlanksAndWideWordsStayWhole) {
    // The comparison is strict: width 6 accepts pieces of up to 5 characters.
    const auto narrowerThan = [](int width) { return [width](const QString& s) { return s.size() < width; }; };
    struct Case {
        const char* message;
        int width;
        QStringList lines;
    };
    // With width 6, "aaa bbb" has 7 characters and must break; the middle pieces keep the blank
    // they broke at, the last one does not. With width 8, the 12 letters of the second word cannot
    // fit, so that word and the rest, " ccc", go out as one line.
    const Case cases[] = {
        {"short", 20, {"short"}},
        {"", 20, {""}},
        {"aaa bbb ccc ddd", 6, {"aaa", " bbb", " ccc", "ddd"}},
        {"aaa bbbbbbbbbbbb ccc", 8, {"aaa", "bbbbbbbbbbbb ccc"}},
        {"aaaaaaaaaa bb cc", 8, {"aaaaaaaaaa bb cc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmReadOnlyList::WrapMessage(QString::fromUtf8(c.message), narrowerThan(c.width)), c.lines)
            << c.message;
}

TEST_F(ReadOnlyList, PrintsOnAPagedDevice) {
    const QString pdf = folder.file(QStringLiteral("list.pdf"));
    {
        // The writer is destroyed at the end of this block, before the file is read back.
        QPdfWriter writer(pdf);
        list.PrintOn(writer);
    }
    EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));
}

// A long list: the dialog opens larger than its design size, every line
// can be scrolled to, and the operator can enlarge it further.
TEST_F(ReadOnlyList, EveryLineOfALongListCanBeReached) {
    // Taken before the show, because showing is what enlarges the dialog.
    const QSize design = list.size();
    for (int i = 0; i < 60; ++i)
        list.AddItem(QStringLiteral("(O-%1)  Yard Joist 11.875 with a long product name- (YJ-118)- (%2) 25' %3 3/4\"").arg(i % 3 + 1).arg(i % 9 + 1).arg(i % 12));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_TRUE(list.isSizeGripEnabled());
    EXPECT_GT(list.height(), design.height());
    EXPECT_GT(list.width(), design.width());
    EXPECT_GE(list.lstDisplay->height(), list.lstDisplay->fontMetrics().height() * 5);

    // The last line scrolls into view, whole.
    QListWidgetItem* last = list.lstDisplay->item(list.NumberOfItems() - 1);
    list.lstDisplay->scrollToItem(last);
    const QRect shown = list.lstDisplay->visualItemRect(last);
    EXPECT_TRUE(list.lstDisplay->viewport()->rect().contains(shown.topLeft())) << shown.y();
    // Only the left edge is checked, top and bottom, since a line may be wider than the viewport.
    EXPECT_TRUE(list.lstDisplay->viewport()->rect().contains(QPoint(0, shown.bottom()))) << shown.bottom();

    // Enlarging the dialog gives the list the room.
    const int before = list.lstDisplay->height();
    list.resize(list.width() + 40, list.height() + 120);
    QApplication::processEvents();
    // Of the 120 added pixels at least 100 must reach the list; the rest is slack for the layout.
    EXPECT_GE(list.lstDisplay->height(), before + 100);
    EXPECT_FALSE(test::saveScreenshot(list, QStringLiteral("frmReadOnlyList-long")).isEmpty());
}

TEST_F(ReadOnlyList, Screenshot) {
    list.show();
    EXPECT_FALSE(test::saveScreenshot(list, QStringLiteral("frmReadOnlyList")).isEmpty());
}

}  // namespace
