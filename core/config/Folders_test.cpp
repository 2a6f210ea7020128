/*
 * Checks how folder texts are read and stored, how paths are split and which programs may be
 * started. The fixture points the configuration folder at a temporary one, so the INI file these
 * tests write is their own.
 */
#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

class FoldersTest : public ::testing::Test {
protected:
    // Runs before each test, so iniFilePath() already leads into that test's new folder.
    void SetUp() override { qputenv("PLANKORA_CONFIG_DIR", dir.path().toUtf8()); }
    test::TempFolder dir;
};

TEST_F(FoldersTest, FoldersReadWithAFinalSeparatorAndKeepTheirCase) {
    IniFile ini(iniFilePath());
    const struct {
        const char* stored;
        const char* read;
    } cases[] = {
        {"/srv/Data", "/srv/Data/"},
        {"C:", "C:"},            // two characters: left alone
        {"/srv/Data/", "/srv/Data/"},
        {"C:\\data", "C:/data/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Written through IniFile directly, since SaveDirectory would add the final "/" before
        // GetDirectory could show that it does.
        ini.write("DIRECTORIES", "Database", c.stored);
        // The key is written as "Database" and read as "database", which also shows that letter
        // case does not matter.
        EXPECT_EQ(GetDirectory("database"), c.read) << c.stored;
    }
    EXPECT_EQ(GetDirectory("Missing"), "");
}

TEST_F(FoldersTest, SavedFoldersAreTrimmedAndEndInASeparator) {
    SaveDirectory("Jobs", "  /home/dealer/Jobs  ");
    EXPECT_EQ(IniFile(iniFilePath()).read("DIRECTORIES", "Jobs"), "/home/dealer/Jobs/");
    SaveDirectory("Products", "");
    EXPECT_EQ(IniFile(iniFilePath()).read("DIRECTORIES", "Products"), "/");
}

TEST_F(FoldersTest, SplitPathAndDirectoryExists) {
    QString path = "/a/b/ B.STM ";
    EXPECT_EQ(SplitPath(path), "/a/b/");
    EXPECT_EQ(path, "B.STM");
    path = " TEXT.STM";
    EXPECT_EQ(SplitPath(path), "");
    EXPECT_EQ(path, "TEXT.STM");
    EXPECT_TRUE(DirectoryExists(dir.path()));
    EXPECT_FALSE(DirectoryExists(dir.file("none")));
    EXPECT_FALSE(DirectoryExists(""));
}

TEST_F(FoldersTest, RunAndWaitStartsOnlyAbsoluteExistingProgramsWithoutAShell) {
    const QString marker = dir.file("ran");
    EXPECT_TRUE(RunAndWait("/usr/bin/touch", {marker}));
    EXPECT_TRUE(QFile::exists(marker));
    // A shell would expand this; the program receives it as one argument.
    const QString odd = dir.file("x; touch ") + dir.file("injected");
    EXPECT_TRUE(RunAndWait("/usr/bin/touch", {odd}));
    // RunAndWait returns true whatever exit code touch gives, so the absence of this file is what
    // shows that no second command ran.
    EXPECT_FALSE(QFile::exists(dir.file("injected")));
    EXPECT_FALSE(RunAndWait("touch", {marker}));  // not absolute
    EXPECT_FALSE(RunAndWait(dir.file("Stockmend")));
    EXPECT_FALSE(RunAndWait(dir.path()));  // a folder is no program
}

}  // namespace
