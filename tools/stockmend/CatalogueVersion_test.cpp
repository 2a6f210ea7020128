/*
 * Checks how catalogue versions compare, how they read as text, and what the operator of an older
 * workstation is told. The versions are built in memory from short texts, so no database is
 * opened. The comparison and the messages run from tables of cases, while the text and readability
 * checks stand as single expectations.
 */
#include "tools/stockmend/CatalogueMerge.h"
#include "tools/stockmend/CatalogueVersion.h"

#include <gtest/gtest.h>

using namespace plankora;
using stockmend::CatalogueVersion;
using stockmend::VersionStanding;

namespace {

// Names the rows by position, so it takes at most three texts. An empty list gives a version
// without rows.
CatalogueVersion versions(std::initializer_list<const char*> texts) {
    CatalogueVersion v;
    const char* programs[] = {"Translation data", "Catalogue", "Third"};
    int i = 0;
    for (const char* t : texts)
        v.rows.push_back({programs[i++], t});
    return v;
}

// A translation file's version against the one the dealer database
// recorded: versions compare number by number, and anything that cannot be
// compared is told apart from an older file.
TEST(CatalogueVersion, AFilesVersionStandsToTheRecordedOneNumberByNumber) {
    // The cases also pin the order of the checks: "not known" against an empty record is
    // NothingRecorded, because the record is looked at before the file's text is read. In the case
    // of 1.2 and 1.0 against 1.1 twice, the first row is newer, yet the second decides for Older.
    const struct {
        CatalogueVersion file, recorded;
        VersionStanding standing;
    } cases[] = {
        {versions({"1.1", "1.1"}), versions({"1.0", "1.0"}), VersionStanding::Newer},
        {versions({"1.0", "1.0"}), versions({"1.1", "1.1"}), VersionStanding::Older},
        {versions({"1.10"}), versions({"1.9"}), VersionStanding::Newer},
        {versions({"1.9"}), versions({"1.10"}), VersionStanding::Older},
        {versions({"2"}), versions({"1.99"}), VersionStanding::Newer},
        {versions({"1.1"}), versions({"1.1.0"}), VersionStanding::Same},
        {versions({" 1.01 "}), versions({"1.1"}), VersionStanding::Same},
        {versions({"1.1", "1.1"}), versions({"1.1", "1.0"}), VersionStanding::Newer},
        // One row newer and one older: the file lacks what the older row's
        // update brought.
        {versions({"1.2", "1.0"}), versions({"1.1", "1.1"}), VersionStanding::Older},
        {versions({"1.1"}), {}, VersionStanding::NothingRecorded},
        {versions({"not known"}), {}, VersionStanding::NothingRecorded},
        {{}, versions({"1.0"}), VersionStanding::CannotTell},
        {versions({""}), versions({"1.0"}), VersionStanding::CannotTell},
        {versions({"1.1a"}), versions({"1.0"}), VersionStanding::CannotTell},
        {versions({"1."}), versions({"1.0"}), VersionStanding::CannotTell},
        {versions({"-1"}), versions({"1.0"}), VersionStanding::CannotTell},
        {versions({"1.1"}), versions({"1.0", "1.0"}), VersionStanding::CannotTell},
        {versions({"1.1"}), versions({"x"}), VersionStanding::CannotTell},
    };
    for (const auto& c : cases) {
        // Names both versions in a failure, as the cases have no names of their own.
        SCOPED_TRACE(("file " + c.file.text() + ", recorded " + c.recorded.text()).toStdString());
        EXPECT_EQ(stockmend::standingOf(c.file, c.recorded), c.standing);
    }
}

TEST(CatalogueVersion, ReadsAsOneVersionWhenEveryRowHasIt) {
    EXPECT_EQ(versions({"1.1", "1.1"}).text(), "1.1");
    EXPECT_EQ(versions({"1.1", "1.0"}).text(), "Translation data 1.1, Catalogue 1.0");
    // Rows may differ and still be readable; one blank version is enough to spoil it, and so is
    // having no rows at all.
    EXPECT_TRUE(versions({"1.1", "1.0"}).readable());
    EXPECT_FALSE(versions({"1.1", ""}).readable());
    EXPECT_FALSE(CatalogueVersion{}.readable());
}

// What the operator of a workstation that merged nothing is told: older
// only where the versions say so, and always how to update.
TEST(CatalogueVersion, TheOlderWorkstationIsToldWhatItsVersionIsAndHowToUpdate) {
    // The second case has a readable version, 1.2, but one row against the two recorded, so it
    // cannot be compared although its number is higher. The third has two blank versions, whose
    // common text is empty, so the message names only the recorded version.
    const struct {
        CatalogueVersion workstation;
        const char* told;
    } cases[] = {
        {versions({"1.0", "1.0"}), "is version 1.0, older than version 1.1, from which your catalogue"},
        {versions({"1.2"}), "is version 1.2, which cannot be compared with version 1.1,"},
        {versions({"", ""}), "cannot be read, and your catalogue has already been brought up to date from version 1.1."},
    };
    for (const auto& c : cases) {
        // Both recorded rows are 1.1, so the message can give them as the single "version 1.1"
        // that the cases expect.
        const QString text = stockmend::OlderCatalogue{c.workstation, versions({"1.1", "1.1"})}.text();
        EXPECT_TRUE(text.contains(c.told)) << text.toStdString();
        EXPECT_TRUE(text.contains("run Patchwell from the maker's update")) << text.toStdString();
    }
}

}  // namespace
