/*
 * Checks the key store class against a store in a temporary folder. The fixture opens the same
 * store file twice over: directly as a KeyStore, to prepare values and to look at what was
 * written, and through the class under test. The tests cover how each value type is read, how the
 * open key moves, and what the writing members store or refuse.
 */
#include "CReadWriteEasyReg.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"

#include <gtest/gtest.h>

using namespace plankora;
using namespace plankora::patchwell;

namespace {

class CReadWriteEasyRegTest : public ::testing::Test {
protected:
    // Both members get their path from the same folder and root, so what one writes the other
    // finds.
    CReadWriteEasyRegTest() : store(KeyStore::storePath(KeyStore::kLocalMachine, dir.path())), reg(prompter, dir.path()) {
        // Only the deepest key is created by name, yet the tests also open the two levels above
        // it.
        store.createKey("Software\\Kestavorin\\Plankora");
        store.setValue("Software\\Kestavorin", "Continent", KeyValue::text("1"));
        store.setValue("Software\\Kestavorin", "Flags", KeyValue::number(1));
        // The size is given because the bytes are data and not a text; for "Path" below, a size of
        // 7 takes in the closing NUL that GetValue has to remove.
        store.setValue("Software\\Kestavorin", "Blob", {KeyValue::Binary, QByteArray("\x0a\xff", 2)});
        store.setValue("Software\\Kestavorin", "Names", KeyValue::textList({"a", "b"}));
        store.setValue("Software\\Kestavorin", "Path", {KeyValue::ExpandText, QByteArray("%HOME%\0", 7)});
        store.setValue("Software\\Kestavorin", "Nothing", {KeyValue::None, QByteArray()});
        store.setValue("Software\\Kestavorin", "Odd", {KeyValue::ResourceRequirementsList, QByteArray()});
        // 12 matches no case of GetValue, so it reaches the default branch and comes back as its
        // number.
        store.setValue("Software\\Kestavorin", "Future", {12, QByteArray()});
    }

    // The folder comes first, as the store and the class under test take their path from it, and
    // the prompter comes before reg, which keeps a reference to it.
    test::TempFolder dir;
    KeyStore store;
    test::ScriptedPrompter prompter;
    CReadWriteEasyReg reg;
};

// One value for each way GetValue can answer: text, hexadecimal text, raw bytes, list, fixed
// notice and nothing.
TEST_F(CReadWriteEasyRegTest, GetValueGivesTextsAsTheyAreAndNumbersAsHexadecimalBytes) {
    ASSERT_TRUE(reg.OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, "Software\\Kestavorin"));
    EXPECT_EQ(reg.GetValue("Continent"), QVariant(QString("1")));
    EXPECT_EQ(reg.GetValue("Flags"), QVariant(QString("01 00 00 00 ")));
    EXPECT_EQ(reg.GetValue("Flags", true), QVariant(QByteArray("\x01\0\0\0", 4)));
    EXPECT_EQ(reg.GetValue("Blob"), QVariant(QString("0A FF ")));
    // Two texts went in and three come out: the end of the stored list reads as an empty text.
    EXPECT_EQ(reg.GetValue("Names"), QVariant(QStringList{"a", "b", ""}));
    EXPECT_EQ(reg.GetValue("Path"), QVariant(QString("%HOME%")));
    EXPECT_EQ(reg.GetValue("Nothing"), QVariant(QString("Not defined value_type=REG_NONE")));
    EXPECT_EQ(reg.GetValue("Odd"), QVariant(QString("Not defined value_type=REG_RESOURCE_REQUIREMENTS_LIST")));
    EXPECT_EQ(reg.GetValue("Future"), QVariant(QString("value_type=12")));
    EXPECT_FALSE(reg.GetValue("Missing").isValid());
}

TEST_F(CReadWriteEasyRegTest, OpeningKeysAndGoingOneBack) {
    EXPECT_FALSE(reg.OpenRegistry(0, "Software"));
    EXPECT_FALSE(reg.isOpen());
    EXPECT_FALSE(reg.GetValue("Continent").isValid());
    EXPECT_FALSE(reg.OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, "Software\\Other"));
    // The failed opening has still moved the path, though no key is open.
    EXPECT_EQ(reg.SubDirectory(), "Software\\Other");

    ASSERT_TRUE(reg.OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, "Software\\Kestavorin\\Plankora"));
    // The value sits one level up and is not inherited, which shows that the next step really
    // changes the key.
    EXPECT_FALSE(reg.GetValue("Continent").isValid());
    reg.OneBackOnKey();
    EXPECT_TRUE(reg.isOpen());
    EXPECT_EQ(reg.SubDirectory(), "Software\\Kestavorin");
    EXPECT_EQ(reg.GetValue("Continent"), QVariant(QString("1")));
    EXPECT_EQ(reg.RegistryRootKey(), CReadWriteEasyReg::HKEY_LOCAL_MACHINE);

    ASSERT_TRUE(reg.OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, "Software"));
    // "Software" has no backslash and so no level above. The throw comes before the key is closed,
    // which is why the first CloseRegistry after it still gives true and the second false.
    EXPECT_THROW(reg.OneBackOnKey(), std::invalid_argument);
    EXPECT_TRUE(reg.CloseRegistry());
    EXPECT_FALSE(reg.CloseRegistry());
}

// Writes go through the class and are compared through the fixture's own store, so a mistake
// shared by CreateValue and GetValue would not hide.
TEST_F(CReadWriteEasyRegTest, WritingKeysAndValues) {
    EXPECT_FALSE(reg.CreateValue("X", "1", KeyValue::Text));  // no key open
    ASSERT_TRUE(reg.OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, "Software\\Kestavorin"));
    EXPECT_TRUE(reg.CreateDirectory("Stockmend"));
    EXPECT_EQ(reg.GetAllSubDirectories(), (QStringList{"Plankora", "Stockmend"}));
    EXPECT_TRUE(reg.DeleteDirectory("Stockmend"));
    EXPECT_EQ(reg.GetAllSubDirectories(), QStringList{"Plankora"});

    EXPECT_TRUE(reg.CreateValue("Text", "abc", KeyValue::Text));
    // 258 needs two bytes, 02 and 01, so a value cut down to one byte would show.
    EXPECT_TRUE(reg.CreateValue("Number", 258, KeyValue::Number));
    // The empty text and the single NUL are dropped from the additional texts, which leaves "one",
    // "two" and "three".
    EXPECT_TRUE(reg.CreateValue("List", "one", KeyValue::TextList, QStringList{"two", "", QString(QChar(0)), "three"}));
    EXPECT_EQ(store.value("Software\\Kestavorin", "Text"), KeyValue::text("abc"));
    EXPECT_EQ(store.value("Software\\Kestavorin", "Number"), KeyValue::number(258));
    EXPECT_EQ(store.value("Software\\Kestavorin", "List"), KeyValue::textList({"one", "two", "three"}));

    EXPECT_FALSE(reg.CreateValue("Blob", "ab", KeyValue::Binary));
    // Exactly one message so far, so the call without an open key at the top was refused silently.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Unable To process that Type of data.");

    EXPECT_TRUE(reg.DeleteValue("Text"));
    EXPECT_FALSE(reg.DeleteValue("Text"));
    // Looks for single names, as the values of the fixture are in the list as well.
    EXPECT_TRUE(reg.GetAllValues()->contains("Number"));
    EXPECT_FALSE(reg.GetAllValues()->contains("Text"));
}

// The double "a" must survive the sorting, and the list passed in must keep its order.
TEST(CReadWriteEasyReg, SortArrayAscendingSortsACopy) {
    const QStringList names{"b", "a", "c", "a"};
    EXPECT_EQ(CReadWriteEasyReg::SortArrayAscending(names), (QStringList{"a", "a", "b", "c"}));
    EXPECT_EQ(names, (QStringList{"b", "a", "c", "a"}));
}

}  // namespace
