#include "core/config/IniFile.h"
#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

QString contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Text);
    return QString::fromUtf8(f.readAll());
}

TEST(IniFile, WriteCreatesTheFileAndKeepsOtherLines) {
    test::TempFolder dir;
    IniFile ini(dir.file("sub/Plankora.INI"));
    EXPECT_EQ(ini.read("OPTIONS", "RepairDatabases", "NO"), "NO");
    ini.write("OPTIONS", "RepairDatabases", "YES");
    ini.write("DIRECTORIES", "Program", "/opt/plankora/Program/");
    ini.write("directories", "DATABASE", "/srv/Database/");
    ini.write("Options", "repairdatabases", "NO");
    EXPECT_EQ(contents(ini.path()),
              "[OPTIONS]\nRepairDatabases=NO\n\n[DIRECTORIES]\nProgram=/opt/plankora/Program/\nDATABASE=/srv/Database/\n");
    EXPECT_EQ(ini.read("Directories", "database"), "/srv/Database/");
    EXPECT_FALSE(ini.find("DIRECTORIES", "Jobs"));
    EXPECT_FALSE(ini.find("COMPANY", "Program"));  // keys belong to their section
}

TEST(IniFile, ValuesAreTrimmedAndCutAt255Characters) {
    test::TempFolder dir;
    QFile f(dir.file("x.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&f) << "; a comment\n[COMPANY]\n Company =  Sawmill & Sons  \nLong=" << QString(300, 'x') << "\n";
    f.close();
    IniFile ini(f.fileName());
    EXPECT_EQ(ini.read("COMPANY", "company"), "Sawmill & Sons");
    EXPECT_EQ(ini.read("COMPANY", "Long").size(), 255);
}

TEST(IniFile, FileIsFoundWithoutRegardToLetterCase) {
    test::TempFolder dir;
    qputenv("PLANKORA_CONFIG_DIR", dir.path().toUtf8());
    EXPECT_EQ(iniFilePath(), dir.file("Plankora.INI"));
    QFile f(dir.file("plankora.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(iniFilePath(), dir.file("plankora.ini"));
    EXPECT_EQ(configFolder(), dir.path());
}

}  // namespace
