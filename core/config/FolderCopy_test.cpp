/*
 * Exercises the copying and replacing of files and folders on a real temporary folder, checking
 * both the results and what is left beside them. Each test builds its tree with the write helper,
 * runs a replacement and compares file lists and contents. The checkpoint callback lets one test
 * look at the disk in the middle of a replacement, just before and just after the move.
 */
#include "core/config/FolderCopy.h"

#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace plankora {
namespace {

// Makes the parent folders first, so a test can name a nested file directly. The file is closed on
// return, which puts its bytes on disk before the test reads them.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file reads as empty, which the checkpoint test relies on to see that the partial file
// is gone.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FolderCopy, ReplacesTheWholeFolderWithSubfoldersAndLeavesNothingBeside) {
    test::TempFolder dir;
    write(dir.file("new/index.html"), "new contents");
    write(dir.file("new/images/a.png"), "picture");
    write(dir.file("old/index.html"), "old contents");
    write(dir.file("old/gone.html"), "a page the new release dropped");
    // The source is made read-only so that the writable check below proves copyFile adds write
    // access for the owner.
    QFile::setPermissions(dir.file("new/index.html"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    ASSERT_TRUE(ReplaceFolder(dir.file("new"), dir.file("old")));

    EXPECT_EQ(FilesBelow(dir.file("old")), (QStringList{"images/a.png", "index.html"}));
    EXPECT_EQ(read(dir.file("old/index.html")), "new contents");
    EXPECT_TRUE(QFileInfo(dir.file("old/index.html")).isWritable());  // a later update can replace it
    // Only the source and the target may remain: a leftover partial or old folder would show up in
    // this list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"new", "old"}));
}

TEST(FolderCopy, AMissingSourceChangesNothingAndAMissingTargetIsMade) {
    test::TempFolder dir;
    write(dir.file("old/index.html"), "old contents");
    EXPECT_FALSE(ReplaceFolder(dir.file("nowhere"), dir.file("old")));
    EXPECT_EQ(read(dir.file("old/index.html")), "old contents");
    EXPECT_EQ(FilesBelow(dir.file("nowhere")), QStringList{});

    // Here even the parent folder `made` is missing, and the replacement has to create it.
    EXPECT_TRUE(ReplaceFolder(dir.file("old"), dir.file("made/Help")));
    EXPECT_EQ(read(dir.file("made/Help/index.html")), "old contents");
    EXPECT_FALSE(CopyFolder(dir.file("old"), dir.file("made/Help")));  // never over an existing folder
}

// A folder named relative to the current folder is copied as one named in
// full.
TEST(FolderCopy, AFolderNamedRelativeToTheCurrentFolderIsCopiedWhole) {
    test::TempFolder dir;
    write(dir.file("stage/Help/index.html"), "help");
    write(dir.file("stage/Help/images/a.png"), "picture");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList files = FilesBelow("stage/Help");
    const bool replaced = ReplaceFolder("stage/Help", dir.file("Program/Help"));
    // The current folder belongs to the whole process, so it is restored before any check that
    // could end the test early.
    QDir::setCurrent(previous);
    EXPECT_EQ(files, (QStringList{"images/a.png", "index.html"}));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(FilesBelow(dir.file("Program/Help")), (QStringList{"images/a.png", "index.html"}));
}

// At each moment a replacement passes, the target is whole: the old one
// until the move, the new one after it; nothing is deleted first.
TEST(FolderCopy, TheTargetIsTheOldOrTheWholeNewOneAtEveryMoment) {
    test::TempFolder dir;
    write(dir.file("new.bin"), QByteArray(100000, 'n'));
    write(dir.file("target.bin"), "old");
    write(dir.file("newHelp/index.html"), "new help");
    write(dir.file("newHelp/images/a.png"), "picture");
    write(dir.file("Help/index.html"), "old help");

    QStringList seen;
    EXPECT_TRUE(ReplaceFile(dir.file("new.bin"), dir.file("target.bin"), [&](const char* moment) {
        seen << QString("%1 %2 %3").arg(moment, QString(read(dir.file("target.bin")).left(3)),
                                        QString::number(read(PartialName(dir.file("target.bin"))).size()));
    }));
    // Before the move the partial file already holds all 100000 bytes while the target still reads
    // "old"; afterwards the target starts with "nnn" and the partial name reads as 0 bytes.
    EXPECT_EQ(seen, (QStringList{"before-move old 100000", "after-move nnn 0"}));

    seen.clear();
    EXPECT_TRUE(ReplaceFolder(dir.file("newHelp"), dir.file("Help"), [&](const char* moment) {
        seen << QString("%1 %2 %3").arg(moment, QString(read(dir.file("Help/index.html"))),
                                        FilesBelow(PartialName(dir.file("Help"))).join(','));
    }));
    // After the move the partial name lists index.html alone: that is the old folder, which had
    // just this page and is deleted only after the checkpoint.
    EXPECT_EQ(seen, (QStringList{"before-move old help images/a.png,index.html", "after-move new help index.html"}));
    EXPECT_EQ(FilesBelow(dir.file("Help")), (QStringList{"images/a.png", "index.html"}));
    EXPECT_FALSE(QFileInfo::exists(PartialName(dir.file("Help"))));
    EXPECT_FALSE(QFileInfo::exists(PartialName(dir.file("target.bin"))));
}

TEST(FolderCopy, AFileAndAFolderNeverReplaceOneAnother) {
    test::TempFolder dir;
    write(dir.file("a-file"), "a file");
    write(dir.file("a-folder/page.html"), "a page");
    EXPECT_FALSE(ReplaceFolder(dir.file("a-folder"), dir.file("a-file")));
    EXPECT_FALSE(ReplaceFile(dir.file("a-file"), dir.file("a-folder")));
    EXPECT_EQ(read(dir.file("a-file")), "a file");
    EXPECT_EQ(read(dir.file("a-folder/page.html")), "a page");
    // Both refusals come before any copying starts, so no partial name appears in the list.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"a-file", "a-folder"}));
}

}  // namespace
}  // namespace plankora
