#include "core/context/AppSettings.h"

#include "core/config/IniFile.h"
#include "core/testsupport/TempFolder.h"
#include "core/text/NumberRules.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace plankora;

namespace {

// A grid whose widths the test sets and reads directly.
class FakeGrid : public GridColumns {
public:
    explicit FakeGrid(std::vector<int32_t> widths) : widths(std::move(widths)) {}
    int32_t Cols() const override { return static_cast<int32_t>(widths.size()); }
    int32_t ColWidth(int32_t col) const override { return widths.at(static_cast<size_t>(col)); }
    void setColWidth(int32_t col, int32_t twips) override { widths.at(static_cast<size_t>(col)) = twips; }
    std::vector<int32_t> widths;
};

class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = qgetenv("PLANKORA_CONFIG_DIR");
        qputenv("PLANKORA_CONFIG_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PLANKORA_CONFIG_DIR", previous_); }
    test::TempFolder dir;

private:
    QByteArray previous_;
};

TEST_F(ConfigFolder, SettingsAreKeptUnderTheConfigurationFolderAndReadBack) {
    EXPECT_EQ(GetAppSetting("frmMain_grdOrder"), "");
    SaveAppSetting("frmMain_grdOrder", "1200,800,2400,");
    SaveAppSetting("frmPO_grdPO", "");
    EXPECT_EQ(GetAppSetting("frmMain_grdOrder"), "1200,800,2400,");
    EXPECT_EQ(GetAppSetting("frmPO_grdPO"), "");
    EXPECT_EQ(QFileInfo(appSettingsPath()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // The settings never stand in for the INI file, whose name is found
    // without regard to letter case.
    EXPECT_NE(QFileInfo(appSettingsPath()).fileName().toLower(), QFileInfo(iniFilePath()).fileName().toLower());
}

TEST_F(ConfigFolder, GridWidthsRoundTripThroughTheStore) {
    FakeGrid grid({1200, -1, 2400});
    SaveAppSetting("frmDefault_grdCutGroups", GetGridColWidths(grid));
    // The default width is stored as 0.
    EXPECT_EQ(GetAppSetting("frmDefault_grdCutGroups"), "1200,0,2400,");
    FakeGrid restored({10, 10, 10});
    SetGridColWidths(restored, GetAppSetting("frmDefault_grdCutGroups"));
    EXPECT_EQ(restored.widths, (std::vector<int32_t>{1200, 0, 2400}));
    EXPECT_EQ(GetGridColWidths(restored), "1200,0,2400,");
}

TEST(GridWidths, RestoreTakesOnlyTheValuesEndedByACommaAndOnlyAsManyAsColumns) {
    struct Case {
        const char* stored;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"", {7, 8, 9}},                      // nothing stored: the form's widths stay
        {"100,200,", {100, 200, 9}},          // fewer values than columns
        {"100,200", {100, 8, 9}},             // the last value lacks its comma
        {"100,200,300,400,", {100, 200, 300}},  // values beyond the columns are ignored
        {"100,-5,300,", {100, 8, 9}},         // a negative value stops the restore
        {"12.5,0,", {12, 0, 9}},              // leading numbers, halves to even; 0 hides
        // a word or an empty entry is no width: its column stays as it was
        {"100,abc,300,", {100, 8, 300}},
        {"100,,300,", {100, 8, 300}},
        {" 1 500,-,.5,", {1500, 8, 0}},
        // a width too wide to read back is the widest a column may be; one
        // beyond any number leaves its column alone
        {"100,44115,300,", {100, 32767, 300}},
        {"4294967296,200,", {32767, 200, 9}},
        {"1E999,200,300,", {7, 200, 300}},
        {"100,-40000,300,", {100, 8, 9}},
    };
    for (const auto& c : cases) {
        FakeGrid grid({7, 8, 9});
        SetGridColWidths(grid, c.stored);
        EXPECT_EQ(grid.widths, c.expected) << c.stored;
    }
}

TEST(GridWidths, AWidthIsNeverStoredBeyondWhatIsReadBack) {
    FakeGrid grid({44115, 32767, std::numeric_limits<int32_t>::max(), -1});
    EXPECT_EQ(GetGridColWidths(grid), "32767,32767,32767,0,");
}

TEST(GridWidths, PopListValueTakesOneValueAtATime) {
    QString list = "250,abc,";
    EXPECT_EQ(PopListValue(list), 250);
    EXPECT_EQ(list, "abc,");
    EXPECT_EQ(PopListValue(list), 0);
    EXPECT_EQ(list, "");
    EXPECT_EQ(PopListValue(list), -1);
    QString noComma = "300";
    EXPECT_EQ(PopListValue(noComma), -1);
    EXPECT_EQ(noComma, "300");
    // A width beyond 16 bits is an overflow for the caller.
    QString wide = "40000,";
    EXPECT_THROW(PopListValue(wide), NumberError);
}

}  // namespace
