/*
 * Checks the file routines on byte arrays written out by hand, on files made in a temporary folder
 * and on the built programs. The byte tests give the exact input and result, while the file tests
 * write a file, call the routine and compare what it returns or leaves behind. The tests that run
 * a program script it through the environment variable PATCHWELL_TEST_GLOSSMEND, which belongs to
 * the whole test process: it has to be set before the run that reads it and unset before the test
 * ends.
 */
#include "FileUtilsPlus.h"
#include "PatchwellFixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace plankora::patchwell;
using plankora::patchwell::test::programBytes;
using plankora::patchwell::test::readFile;
using plankora::patchwell::test::writeFile;

namespace {

TEST(FileUtilsPlus, ToWideImageIsTheTypeWordAndTheUtf16KeyWithoutItsLastByte) {
    // Five bytes: 01 00 for the type word, 41 00 for A, and 42 for B with its closing zero
    // dropped. The literal is split because a hex escape takes in every hex digit after it, so
    // "\x00A" would be one character.
    EXPECT_EQ(ToWideImage("AB"), QByteArray("\x01\x00" "A\x00" "B", 5));
    EXPECT_EQ(ToWideImage(""), QByteArray());
}

TEST(FileUtilsPlus, ReplaceTextReplacesEveryOccurrence) {
    // Removing the NULs turns seven bytes of UTF-16 into plain "2.26". The literal is split so
    // that \0 does not take in the digit after it as an octal escape.
    EXPECT_EQ(ReplaceText(QByteArray("2\0.\0" "2\0" "6", 7), QByteArray(1, '\0'), ""), "2.26");
    // Matches are taken from the left without overlapping: the first two letters become b and the
    // third stays.
    EXPECT_EQ(ReplaceText("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceText("abc", "b", "bb"), "abc");
}

TEST(FileUtilsPlus, GetFileVersionReadsTheReleaseOfTheBuiltPrograms) {
    EXPECT_EQ(GetFileVersion(PATCHWELL_PROGRAM), PLANKORA_RELEASE);
    EXPECT_EQ(GetFileVersion(QStringLiteral(PLANKORA_UPDATE_DIR) + "/Stockmend"), PLANKORA_RELEASE);
}

// A missing file and a file without a version must stay distinguishable: "-1" for the first, the
// empty text for the second.
TEST(FileUtilsPlus, GetFileVersionOfMissingAndUnmarkedFiles) {
    plankora::test::TempFolder dir;
    EXPECT_EQ(GetFileVersion(dir.file("missing")), "-1");
    writeFile(dir.file("plain"), programBytes(""));
    EXPECT_EQ(GetFileVersion(dir.file("plain")), "");
    writeFile(dir.file("marked"), programBytes("2.25"));
    EXPECT_EQ(GetFileVersion(dir.file("marked")), "2.25");
    writeFile(dir.file("empty"), "");
    EXPECT_EQ(GetFileVersion(dir.file("empty")), "");
}

// The older layout keeps byte texts: a length word, a value-length word, the
// key with its NUL, padding to four bytes, then the value.
TEST(FileUtilsPlus, GetFileVersionReadsTheOlderByteLayout) {
    // The second entry is 4 bytes of words, 12 of key with its NUL and 4 of value, 20 or 0x14
    // together. The value already starts on a multiple of four, so no padding stands before it.
    const QByteArray entries = QByteArray("\x40\x00\x00\x00StringFileInfo\0\0", 20) +
                               QByteArray("\x14\x00\x04\x00" "FileVersion\0" "2.2\0", 20) +
                               QByteArray("\x18\x00\x09\x00" "InternalName\0\0\0\0" "Plankora\0", 29);
    EXPECT_EQ(FileVersionOf(QByteArray("head") + entries), "2.2");
    // Here the value length is 5, "2.25" and its NUL; the three zeros after it only fill the entry
    // to 24 bytes and must not reach the result.
    const QByteArray padded = QByteArray("\x40\x00\x00\x00StringFileInfo\0\0", 20) +
                              QByteArray("\x18\x00\x05\x00" "FileVersion\0" "2.25\0\0\0\0", 24);
    EXPECT_EQ(FileVersionOf(padded), "2.25");
    EXPECT_EQ(FileVersionOf("no version here"), "");
}

TEST(FileUtilsPlus, GetFileSizeWritesTheSizeWithItsUnit) {
    plankora::test::TempFolder dir;
    const struct {
        qint64 bytes;
        const char* unit;
        const char* text;
        const char* unitAfter;
    } cases[] = {
        {2256896, "B", "2256896B", "B"},
        {2256896, "bytes", "2256896B", "BYTES"},
        {463774, "kb", "452.9043KB", "KB"},
        {1345536, "KB", "1314KB", "KB"},
        {32, "K", "0.0312KB", "K"},  // 0.03125: the half goes to the even neighbour
        {96, "K", "0.0938KB", "K"},  // 0.09375
        {2256896, "MB", "2.1523MB", "MB"},
        {3221225472, "gigabytes", "3GB", "GIGABYTES"},
        {2256896, "XB", "2256896", "XB"},
        {2256896, "", "2256896", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        QFile f(dir.file("sized"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the length without writing content, which is how the 3 GB case stays cheap.
        ASSERT_TRUE(f.resize(c.bytes));
        f.close();
        // A fresh text for each case, since the call changes it in place: "K" stays "K" although
        // the size reads "KB".
        QString unit = QString::fromUtf8(c.unit);
        EXPECT_EQ(GetFileSize(dir.file("sized"), unit), c.text);
        EXPECT_EQ(unit, c.unitAfter);
    }
    QString unit = "B";
    EXPECT_EQ(GetFileSize(dir.file("missing"), unit), "0B");
}

TEST(FileUtilsPlus, RunAndWaitTellsWhetherTheProgramStartedAndHowItEnded) {
    plankora::test::TempFolder dir;
    writeFile(dir.file("not-a-program"), "text");
    EXPECT_FALSE(RunAndWait(dir.file("not-a-program")).started);
    EXPECT_FALSE(RunAndWait("patchwell_test_glossmend").started);  // not an absolute path
    EXPECT_FALSE(RunAndWait(dir.file("missing")).started);

    qputenv("PATCHWELL_TEST_GLOSSMEND", "exit:0");
    EXPECT_TRUE(RunAndWait(PATCHWELL_TEST_GLOSSMEND).succeeded());
    qputenv("PATCHWELL_TEST_GLOSSMEND", "say:the disk is full;exit:3");
    const RunResult failed = RunAndWait(PATCHWELL_TEST_GLOSSMEND);
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.errorOutput, "the disk is full\n");  // why it failed, for the caller to tell
    qputenv("PATCHWELL_TEST_GLOSSMEND", "crash");
    const RunResult crashed = RunAndWait(PATCHWELL_TEST_GLOSSMEND);
    EXPECT_TRUE(crashed.crashed);
    EXPECT_FALSE(crashed.succeeded());
    // Otherwise a later test's program would inherit "crash".
    qunsetenv("PATCHWELL_TEST_GLOSSMEND");
}

TEST(FileUtilsPlus, AStartedProgramInheritsNoOpenFiles) {
    plankora::test::TempFolder dir;
    writeFile(dir.file("open"), "x");
    const int fd = ::open(QFile::encodeName(dir.file("open")).constData(), O_RDONLY);  // inheritable
    // Descriptors 0 to 2 are open in the child anyway, so a lower number would prove nothing; this
    // also stops the test when the open failed.
    ASSERT_GE(fd, 3);
    qputenv("PATCHWELL_TEST_GLOSSMEND", ("fds:" + dir.file("fds")).toUtf8());
    EXPECT_TRUE(RunAndWait(PATCHWELL_TEST_GLOSSMEND).succeeded());
    qunsetenv("PATCHWELL_TEST_GLOSSMEND");
    ::close(fd);
    QStringList fds = QString::fromUtf8(readFile(dir.file("fds"))).split('\n', Qt::SkipEmptyParts);
    // 0 to 2, the one it writes to and the folder it lists.
    EXPECT_FALSE(fds.contains(QString::number(fd))) << fds.join(' ').toStdString();
    EXPECT_LE(fds.size(), 5);
}

TEST(FileUtilsPlus, TheReadOnlyAttributeIsReadAndCleared) {
    plankora::test::TempFolder dir;
    writeFile(dir.file("locked"), "x");
    // No write permission for the owner is what counts as read-only.
    QFile::setPermissions(dir.file("locked"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_TRUE(HasFileAttribute(dir.file("locked"), ReadOnly));
    EXPECT_FALSE(HasFileAttribute(dir.file("locked"), Hidden));
    RemoveFileAttribute(dir.file("locked"), ReadOnly);
    EXPECT_FALSE(HasFileAttribute(dir.file("locked"), ReadOnly));

    writeFile(dir.file("open"), "x");
    // A file that is not read-only must keep its exact permissions.
    const auto before = QFile::permissions(dir.file("open"));
    RemoveFileAttribute(dir.file("open"), ReadOnly);
    EXPECT_EQ(QFile::permissions(dir.file("open")), before);
    EXPECT_FALSE(HasFileAttribute(dir.file("missing"), ReadOnly));
    RemoveFileAttribute(dir.file("missing"), ReadOnly);  // ignored
}

// A folder counts as absent too, like the empty path.
TEST(FileUtilsPlus, ExistIsMinusOneOnlyForAFile) {
    plankora::test::TempFolder dir;
    writeFile(dir.file("f"), "x");
    EXPECT_EQ(Exist(dir.file("f")), -1);
    EXPECT_EQ(Exist(dir.file("missing")), 0);
    EXPECT_EQ(Exist(dir.path()), 0);
    EXPECT_EQ(Exist(""), 0);
}

}  // namespace
