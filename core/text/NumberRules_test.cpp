/*
 * Checks the shared number rules against fixed inputs and exact expected results: reading a
 * leading number, rounding into narrower types, the strict number test, and writing numbers as
 * text. Larger groups loop over a local table and print the failing input, so a new case is
 * usually one more row. The tests share no fixture and can run in any order. The one piece of
 * global state touched is Qt's default locale, which the separator test switches and puts back.
 */
#include "core/text/NumberRules.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plankora;

namespace {

struct LeadingCase {
    const char16_t* text;
    double value;
};

TEST(LeadingValue, ReadsTheNumberAtTheStartOfAText) {
    // The slash ends a number and no fraction is worked out: "6 1/2" joins 6 and 1 across the
    // blank and stops at the slash, giving 61, while "1/2" gives 1.
    const LeadingCase cases[] = {
        {u"10'", 10},
        {u"6 1/2", 61},  // blanks are skipped wherever they stand
        {u"1/2", 1},
        {u".5", 0.5},
        {u"3. M", 3},
        {u"+2", 2},
        {u"- 2 5", -25},
        {u"1E3", 1000},
        {u"1.5E-2", 0.015},
        {u"2E", 2},     // an exponent needs digits
        {u"2E+X", 2},
        {u"1e3", 1},    // only the capital letter starts an exponent
        {u"1.2.3", 1.2},
        {u"12,5", 12},  // the point is the separator whatever the locale
        {u"", 0},
        {u"   ", 0},
        {u"abc", 0},
        {u"+-2", 0},
        {u"0.000", 0},
        {u"1E-400", 0},  // too small to hold reads as 0
        {u"007.25\"", 7.25},
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place; exact reading is demanded separately
    // in the next test.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(leadingValue(QStringView(c.text)), c.value) << QString::fromUtf16(c.text).toStdString();
}

TEST(LeadingValue, ReadsDigitsCorrectlyRounded) {
    // EXPECT_EQ wants the very double the compiler makes of the same literal, so an error in the
    // last bit fails here.
    EXPECT_EQ(leadingValue(u"0.1"), 0.1);
    EXPECT_EQ(leadingValue(u"126.333335876465"), 126.333335876465);
    EXPECT_EQ(leadingValue(u"1.7976931348623157E308"), std::numeric_limits<double>::max());
}

TEST(LeadingValue, TellsATextWithoutANumberFromZero) {
    // "1E400" counts as a number although leadingValue throws on it: a true answer does not
    // promise that the value can be read.
    for (const char16_t* text : {u"0", u" 0.000", u"-0", u"+ 5", u".5", u"- .5x", u"7 abc", u"1E400"})
        EXPECT_TRUE(hasLeadingNumber(text)) << QString::fromUtf16(text).toStdString();
    for (const char16_t* text : {u"", u"   ", u"abc", u"text", u"-", u"+-2", u".", u"E3", u"'6"})
        EXPECT_FALSE(hasLeadingNumber(text)) << QString::fromUtf16(text).toStdString();
}

TEST(LeadingValue, ANumberBeyondDoubleRangeOverflows) {
    EXPECT_THROW(leadingValue(u"1E400"), NumberError);
    EXPECT_THROW(leadingValue(QString(400, u'9')), NumberError);
    // The exponent's own digits exceed 32 bits, so it must not wrap round to a small exponent
    // while being read.
    EXPECT_THROW(leadingValue(u"-2E99999999999999"), NumberError);
}

TEST(WholeNumbers, RoundHalvesToEven) {
    const struct {
        double value;
        int expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {15.52, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(toInt16(c.value), c.expected) << c.value;
        EXPECT_EQ(toInt32(c.value), c.expected) << c.value;
    }
}

TEST(WholeNumbers, ValuesOutsideTheTypeOverflow) {
    // The range is judged after rounding: 32767.4 lies above the largest 16-bit value but rounds
    // to 32767 and fits.
    EXPECT_EQ(toInt16(32767.4), 32767);
    EXPECT_EQ(toInt16(-32768.5), -32768);           // the half goes to the even neighbour
    EXPECT_THROW(toInt16(32767.5), NumberError);    // rounds to 32768
    EXPECT_THROW(toInt16(-32769), NumberError);
    EXPECT_EQ(toInt32(2147483647.4), 2147483647);
    EXPECT_THROW(toInt32(2147483647.5), NumberError);
    // A NaN compares false with both limits, so a check for "below the minimum or above the
    // maximum" alone would let it through.
    EXPECT_THROW(toInt32(std::nan("")), NumberError);
    EXPECT_THROW(toInt32(std::numeric_limits<double>::infinity()), NumberError);
}

TEST(WholeNumbers, WholePartTruncatesTowardZero) {
    EXPECT_EQ(wholePart(10.99), 10);
    EXPECT_EQ(wholePart(-10.99), -10);
    // The fraction is dropped before the range is judged, so this value fits, whereas toInt32
    // would round it up to 2147483648 and throw.
    EXPECT_EQ(wholePart(2147483647.9), 2147483647);
    EXPECT_THROW(wholePart(2147483648.0), NumberError);
}

TEST(Single, OverflowsInsteadOfBecomingInfinite) {
    EXPECT_EQ(toSingle(126.5), 126.5f);
    EXPECT_EQ(toSingle(1e38), 1e38f);
    EXPECT_THROW(toSingle(1e39), NumberError);
    EXPECT_THROW(toSingle(-1e39), NumberError);
}

TEST(IsNumeric, AcceptsOnlySignDigitsAndOnePoint) {
    for (const char16_t* yes : {u"0", u"12", u"-12", u"+1.5", u".5", u"5.", u"-.5"})
        EXPECT_TRUE(isNumeric(yes)) << QString::fromUtf16(yes).toStdString();
    // leadingValue reads "1E3" and " 1" as numbers, yet both are refused here, so the two tests
    // are not interchangeable.
    for (const char16_t* no : {u"", u".", u"-", u"1.2.3", u"1E3", u" 1", u"1 ", u"1,5", u"--1", u"1-", u"0x1"})
        EXPECT_FALSE(isNumeric(no)) << QString::fromUtf16(no).toStdString();
}

TEST(NumberText, WritesSignificantDigitsAndTheExponentForm) {
    // The digit count decides the form: 1e15 has 16 digits and needs the exponent at 15, and
    // 12345678 has 8 and needs it at 7. Seven digits also hide the error a float carries when
    // widened, so 0.1f stays "0.1".
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {126.5, 15, "126.5"},
        {0.1 + 0.2, 15, "0.3"},
        {-3, 15, "-3"},
        {0, 15, "0"},
        {-0.0, 15, "0"},
        {123456789012345, 15, "123456789012345"},
        {1e15, 15, "1E+15"},
        {0.0001, 15, "0.0001"},
        {0.00001, 15, "1E-05"},
        {double(0.1f), 7, "0.1"},
        {double(126.33333f), 7, "126.3333"},
        {1234567, 7, "1234567"},
        {12345678, 7, "1.234568E+07"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberText(c.value, c.digits).toStdString(), c.text) << c.value;
    EXPECT_EQ(singleText(0.1f), "0.1");
}

TEST(DecimalPicture, ShowsUpToTheGivenPlacesWithoutPaddingAndAlwaysThePoint) {
    // For 1.005 the stored double is slightly smaller, but 15 significant digits restore 1.005,
    // and its half then rounds away from zero to 1.01.
    const struct {
        double value;
        int places;
        const char* text;
    } cases[] = {
        {6, 2, "6."},
        {0.5, 2, ".5"},
        {0, 2, "."},
        {126.5, 2, "126.5"},
        {11.999, 2, "12."},
        {0.004, 2, "."},
        {-0.004, 2, "."},  // nothing left to carry a sign
        {-6, 2, "-6."},
        {-0.5, 2, "-.5"},
        {3.0000000000000004, 3, "3."},
        {1000, 14, "1000."},
        {0.001, 14, ".001"},
        // exact halves round away from zero
        {0.125, 2, ".13"},
        {10.375, 2, "10.38"},
        {-0.125, 2, "-.13"},
        {2.5, 0, "3."},
        // halves of the digits shown, though stored just below them
        {0.115, 2, ".12"},
        {1.005, 2, "1.01"},
        {0.006, 2, ".01"},
        {9.996, 2, "10."},
        {126.33333587646484, 14, "126.333335876465"},  // 15 significant digits
        {1e39, 2, "1000000000000000000000000000000000000000."},
        {1e20, 2, "100000000000000000000."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalPicture(c.value, c.places, u".").toStdString(), c.text) << c.value << " " << c.places;
}

TEST(DecimalPicture, UsesTheWorkstationSeparator) {
    EXPECT_EQ(decimalPicture(6.25, 2, u","), "6,25");
    EXPECT_EQ(decimalPicture(6.25, 2), "6.25");  // tests run in en_US
    // Copies the current default, so it must be made before setDefault. The checks in between are
    // EXPECT, not ASSERT, so a failed comparison still reaches the line that restores it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(decimalPicture(6.25, 2), "6,25");
    QLocale::setDefault(saved);
    EXPECT_THROW(decimalPicture(std::numeric_limits<double>::infinity(), 2), NumberError);
}

TEST(WholePicture, LeavesZeroEmptyOrWritesIt) {
    EXPECT_EQ(wholePicture(0), "");
    EXPECT_EQ(wholePicture(83), "83");
    EXPECT_EQ(wholePicture(-5), "-5");
    EXPECT_EQ(wholePictureOrZero(0), "0");
}

TEST(IsWithinTolerance, TheBandIsStrictAndWholeCountsCompareExactly) {
    EXPECT_TRUE(IsWithinTolerance(16, 16, 0.01f));
    EXPECT_TRUE(IsWithinTolerance(11.995, 12, 0.01f));
    // The band's upper end falls just short of 12, because 0.01f is slightly less than 0.01 when
    // widened to double.
    EXPECT_FALSE(IsWithinTolerance(11.99, 12, 0.01f));
    EXPECT_TRUE(IsWithinTolerance(12.005, 12, 0.01f));
    EXPECT_FALSE(IsWithinTolerance(std::int16_t{15}, 16, 0.01f));
    EXPECT_FALSE(IsWithinTolerance(11, 12, 0.01f));
    EXPECT_TRUE(IsWithinTolerance(11.995f, 12, 0.01f));
}

}  // namespace
