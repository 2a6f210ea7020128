/*
 * Runs KeyStore against real files and checks it from two sides: what its own calls give back, and
 * which bytes stand in the file afterwards. The tests that write each make a temporary folder, so
 * they share no state and can run in any order. The exact-byte comparisons fix the file format
 * itself, so a change of layout fails here even when reading still works.
 */
#include "KeyStore.h"

#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

TEST(KeyStore, KeepsEveryTypeOfValueThroughItsFile) {
    test::TempFolder dir;
    KeyStore store(dir.file("keys"));
    // The byte values give their length because they hold NULs: "%HOME%/x" is eight characters and
    // its closing NUL makes nine. Without the 3, the binary value starting with \x00 would come
    // out empty. Type 42 is outside the enum and must still keep its number and bytes.
    const KeyValue values[] = {
        KeyValue::text("1"),
        KeyValue::text(" 1 "),
        KeyValue::text("a\\b\nc with = and ; and \"quotes\""),
        KeyValue::text(""),
        {KeyValue::ExpandText, QByteArray("%HOME%/x\0", 9)},
        KeyValue::number(0x01020304),
        {KeyValue::Binary, QByteArray("\x00\xff\x10", 3)},
        {KeyValue::Binary, QByteArray()},
        KeyValue::textList({"first", "second"}),
        {KeyValue::ResourceList, QByteArray("\x01\x02", 2)},
        {42, QByteArray("z", 1)},
    };
    int i = 0;
    for (const auto& v : values)
        store.setValue("Software\\Kestavorin", QString("v%1").arg(i++), v);
    // The names were numbered from v0 in array order, so the second pass has to count from zero
    // again.
    i = 0;
    for (const auto& v : values) {
        // A new store on the same path, asked in other letter case. As i moves on here, a failure
        // message shows one more than the value's number: 3 means v2.
        const auto read = KeyStore(dir.file("keys")).value("software\\KESTAVORIN", QString("V%1").arg(i++));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, v) << i;
    }
}

TEST(KeyStore, TheFileIsReadableText) {
    test::TempFolder dir;
    KeyStore store(dir.file("keys"));
    store.setValue("Software\\Kestavorin", "Continent", KeyValue::text("1"));
    store.setValue("Software\\Kestavorin", "Count", KeyValue::number(1));
    store.createKey("Software\\Kestavorin\\Plankora");
    QFile f(dir.file("keys"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Software gets no heading of its own, though createKey makes it too. Each heading's block
    // ends with a blank line, also for a key without values.
    EXPECT_EQ(f.readAll(), "[Software\\Kestavorin]\nContinent=sz:1\nCount=dword:00000001\n\n[Software\\Kestavorin\\Plankora]\n\n");
}

TEST(KeyStore, KeysFormATreeWithoutRegardToLetterCase) {
    test::TempFolder dir;
    KeyStore store(dir.file("keys"));
    EXPECT_TRUE(store.hasKey(""));
    EXPECT_FALSE(store.hasKey("Software"));
    store.createKey("Software\\Kestavorin\\Plankora");
    store.createKey("Software\\Kestavorin\\Tools");
    // Software exists here only as the first part of the paths below it.
    EXPECT_TRUE(store.hasKey("SOFTWARE"));
    EXPECT_TRUE(store.hasKey("software\\kestavorin"));
    EXPECT_EQ(store.subKeys("Software\\Kestavorin"), (QStringList{"Plankora", "Tools"}));
    EXPECT_EQ(store.subKeys(""), QStringList{"Software"});

    EXPECT_FALSE(store.deleteKey("Software\\Kestavorin"));  // it has keys below it
    EXPECT_TRUE(store.deleteKey("software\\kestavorin\\tools"));
    EXPECT_FALSE(store.deleteKey("Software\\Kestavorin\\Tools"));
    EXPECT_EQ(store.subKeys("Software\\Kestavorin"), QStringList{"Plankora"});

    store.setValue("Software\\Kestavorin", "Continent", KeyValue::text("1"));
    // The second spelling finds the value already there: the name stays as first written and the
    // data becomes "2".
    store.setValue("Software\\Kestavorin", "CONTINENT", KeyValue::text("2"));
    EXPECT_EQ(store.valueNames("Software\\Kestavorin"), QStringList{"Continent"});
    EXPECT_EQ(store.value("Software\\Kestavorin", "continent"), KeyValue::text("2"));
    EXPECT_TRUE(store.deleteValue("Software\\Kestavorin", "Continent"));
    EXPECT_FALSE(store.deleteValue("Software\\Kestavorin", "Continent"));
    EXPECT_FALSE(store.value("Software\\Kestavorin", "Continent"));
    // "=" parts name from value in a line, so such a name has to be refused before it is written.
    EXPECT_THROW(store.setValue("Software", "a=b", KeyValue::text("x")), std::runtime_error);
}

// Opened without QIODevice::Text, so that CR and CR LF reach the comparison untranslated.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A store file written by another program: each change rewrites the lines of
// what it changes alone, and every other line (comments, a Latin-1 value,
// blanks around a "=") keeps its bytes and its line end.
TEST(KeyStore, AChangeKeepsEveryOtherLinesBytesAndLineEnd) {
    for (const char* end : {"\r", "\r\n", "\n"}) {
        // Line ends would be invisible in a failure message, so the trace shows them in hex: CR LF
        // as 0d0a.
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        test::TempFolder dir;
        // Every line gets the end, the last one too; a closing "" in the list therefore stands for
        // one more blank line.
        const auto file = [&](const QByteArrayList& lines) { return lines.join(end) + end; };
        const QString path = dir.file("keys");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file({"; machine keys", "[Software\\Kestavorin]", "Owner = sz:S\xe4gewerk", "Continent=sz:1", "",
                          "[Software\\Kestavorin\\Tools]", "Count=dword:00000002"}));
        }
        KeyStore store(path);
        // The lone byte E4 before a "g" is no valid UTF-8, so this line is read as Latin-1.
        EXPECT_EQ(store.value("Software\\Kestavorin", "Owner"), KeyValue::text(QString::fromUtf8("Sägewerk")));
        EXPECT_EQ(store.value("Software\\Kestavorin\\Tools", "Count"), KeyValue::number(2));

        store.setValue("Software\\Kestavorin", "Continent", KeyValue::text("2"));
        store.setValue("Software\\Kestavorin", "Region", KeyValue::text("North"));
        // Continent changes in its place, and the new Region goes after the key's last value,
        // before the blank line that parts it from the next key.
        EXPECT_EQ(bytesOf(path), file({"; machine keys", "[Software\\Kestavorin]", "Owner = sz:S\xe4gewerk", "Continent=sz:2",
                                       "Region=sz:North", "", "[Software\\Kestavorin\\Tools]", "Count=dword:00000002"}));
        EXPECT_TRUE(store.deleteValue("Software\\Kestavorin", "Continent"));
        EXPECT_TRUE(store.deleteKey("Software\\Kestavorin\\Tools"));
        store.createKey("Software\\Kestavorin\\Plankora");
        // Deleting Tools takes its heading and its value but leaves the blank line before it,
        // which now parts the new key from the old one.
        EXPECT_EQ(bytesOf(path), file({"; machine keys", "[Software\\Kestavorin]", "Owner = sz:S\xe4gewerk", "Region=sz:North", "",
                                       "[Software\\Kestavorin\\Plankora]", ""}));
    }
}

// Only names are worked out here; the folder is passed in, so the real configuration folder plays
// no part.
TEST(KeyStore, EachRootHasItsOwnFile) {
    EXPECT_EQ(KeyStore::storePath(KeyStore::kLocalMachine, "/c"), "/c/LocalMachine.keys");
    EXPECT_EQ(KeyStore::storePath(KeyStore::kCurrentUser, "/c"), "/c/CurrentUser.keys");
    EXPECT_EQ(KeyStore::storePath(0x80000000, "/c"), "");
}

}  // namespace
