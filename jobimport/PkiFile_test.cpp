/*
 * Feeds short byte strings through PkiFile and checks what comes out: the list of level names, the
 * items of one level, and the error that stops a level. Each line is a record split at bars, with
 * the level name in front, the item id second and the quantity fourth. The error passed to
 * itemsOfLevel stays at number 0 when the whole level was read. Each test builds its own PkiFile,
 * so the tests share no state and can run in any order.
 */
#include "PkiFile.h"

#include <gtest/gtest.h>

using namespace plankora::pkifile;

namespace {

TEST(PkiFile, LevelsAreRunsOfLinesWithOneName) {
    const auto pki = PkiFile::fromBytes("A|1|Joist|2||100|Cf1|FALSE\r\n"
                                        " A |2|Joist|2||100|Cf2|FALSE\r\n"
                                        "B|3|Beam|1||200|Hd1|FALSE\r\n"
                                        "\r\n"
                                        "no bar on this line\r\n"
                                        "A|4|Rim|1||300|Rm1|FALSE\r\n");
    EXPECT_EQ(pki.levels(), (QStringList{"A", "B", "A"}));
    // Each entry of A takes every line of A.
    PkiLineError error;
    EXPECT_EQ(pki.itemsOfLevel("A", &error).size(), 3u);
    EXPECT_EQ(error.number, 0);
}

TEST(PkiFile, NoLevelWithoutABar) {
    EXPECT_TRUE(PkiFile::fromBytes("").levels().isEmpty());
    EXPECT_TRUE(PkiFile::fromBytes("\r\n\r\n  \r\njust text\n").levels().isEmpty());
}

TEST(PkiFile, LineEndsOfEveryKind) {
    // The breaks are a lone LF and a lone CR, and the last line has none at all.
    const auto pki = PkiFile::fromBytes("A|1|x|1||10|Cf|no\nB|1|x|1||10|Cf|no\rC|1|x|1||10|Cf|no");
    EXPECT_EQ(pki.levels(), (QStringList{"A", "B", "C"}));
}

TEST(PkiFile, ProductsHangersAndNotFound) {
    const auto pki = PkiFile::fromBytes(" L1 | 1205 |Joist 9-1/2 |3|anything|120.03| Cf1 | true \r\n"
                                        "L1|IUS2.56|Hanger|12|||H1\r\n"
                                        "L1|Not Found: IUS9|Hanger|12|||H1\r\n"
                                        "L1| Not Found|Hanger|4|||H2\r\n");
    PkiLineError error;
    const auto items = pki.itemsOfLevel("L1", &error);
    // Four lines give three items: the line starting with "Not Found" directly after the bar is
    // left out. ASSERT stops the test here, before items[2] is indexed.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, PkiItem::Kind::Product);
    EXPECT_EQ(items[0].itemID, "1205");
    // Id and plot label are trimmed, while the description and the blocking text keep their
    // blanks.
    EXPECT_EQ(items[0].description, "Joist 9-1/2 ");
    EXPECT_EQ(items[0].quantity, 3);
    EXPECT_FLOAT_EQ(items[0].lengthInches, 120.03f);
    EXPECT_EQ(items[0].plotLabel, "Cf1");
    EXPECT_EQ(items[0].blockingText, " true ");
    EXPECT_EQ(items[1].kind, PkiItem::Kind::Hanger);
    EXPECT_EQ(items[1].itemID, "IUS2.56");
    EXPECT_EQ(items[1].quantity, 12);
    // "Not Found" is tested before trimming: a blank in front makes it a hanger id.
    EXPECT_EQ(items[2].kind, PkiItem::Kind::Hanger);
    EXPECT_EQ(items[2].itemID, "Not Found");
}

TEST(PkiFile, LinesThatAreNoItemStopTheLevel) {
    struct Case {
        const char* line;
        int number;
    };
    // 13 is expected for text or an empty field where a number belongs, 9 for a line with too few
    // fields, and 6 for a number too large, such as the quantity 40000.
    const Case cases[] = {
        {"L|12|Joist|two||100|Cf|FALSE", 13}, {"L|12|Joist|3||ten|Cf|FALSE", 13}, {"L|12|Joist|40000||100|Cf|FALSE", 6},
        {"L|12|Joist|3||100|Cf", 9},          {"L|H1|Hanger|3||", 9},             {"L|H1|Hanger||||H1", 13},
        {"L|1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "|Joist|3||100|Cf|FALSE",
         6},
    };
    for (const auto& c : cases) {
        // A good line goes in front, so the test also shows that items already read are dropped
        // and that lines count from 1.
        const auto pki = PkiFile::fromBytes(QByteArray("L|12|Joist|1||100|Cf|FALSE\r\n") + c.line + "\r\n");
        PkiLineError error;
        EXPECT_TRUE(pki.itemsOfLevel("L", &error).empty()) << c.line;
        EXPECT_EQ(error.number, c.number) << c.line;
        EXPECT_EQ(error.lineNumber, 2) << c.line;
    }
    // Lines of other levels are not looked at.
    PkiLineError error;
    const auto pki = PkiFile::fromBytes("L|12|Joist|1||100|Cf|FALSE\r\nM|12|Joist|x||100|Cf|FALSE\r\n");
    EXPECT_EQ(pki.itemsOfLevel("L", &error).size(), 1u);
    EXPECT_EQ(error.number, 0);
}

TEST(PkiFile, AFileThatCannotBeOpened) {
    const auto pki = PkiFile::open("/nonexistent/items.pki");
    EXPECT_FALSE(pki.isRead());
    EXPECT_FALSE(pki.problem().isEmpty());
}

}  // namespace
