#include "core/text/LengthText.h"
#include "core/text/Arithmetic.h"
#include "core/text/Notice.h"
#include "core/testsupport/TypedLengths.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using namespace plankora;

namespace {

constexpr double kMmPerInch = 25.4;

// Collects the messages the routines would show the operator.
class Notices : public ::testing::Test {
protected:
    QStringList shown_;
    const NoticeHandler note_ = [this](const QString& m) { shown_ << m; };
};

std::string str(const QString& s) { return s.toStdString(); }

// ---- DecimalInches ---------------------------------------------------------

struct DecimalInchesCase {
    const char* text;
    const char* defaultUnit;
    double inches;
};

TEST(DecimalInches, ReadsFeetInchesAndFractions) {
    const DecimalInchesCase cases[] = {
        {"10 6 8", "FEET", 126.5},
        {"10 6 8", "INCHES", 126.5},
        {"10 6", "INCHES", 126},
        {"10'6", "INCHES", 126},
        {"10'", "INCHES", 120},
        {"10'6 1/2\"", "FEET", 126.5},
        {"10' 6 1/2\"", "FEET", 126.5},
        {"0'3/16\"", "FEET", 0.1875},  // the whole number after the slash
        {"6 \"", "FEET", 6},           // the number before a lone inch mark is inches
        {"6\"", "FEET", 6},
        {"6 1/2", "INCHES", 73},  // 6 feet; the rest reads as its leading value, 1
        {"10FT", "INCHES", 120},
        {"6IN", "FEET", 6},
        {"6in", "FEET", 6},
        {"10", "FEET", 120},
        {"10", "inches", 10},
        {"-10 6", "FEET", -126},
        {"[10 6]", "FEET", 126},
        {" [-10 6] ", "FEET", -126},
        {"10'6\"4", "FEET", 126.25},  // sixteenths after the inch mark
        {"", "FEET", 0},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        EXPECT_DOUBLE_EQ(DecimalInches(text, QString::fromLatin1(c.defaultUnit)), c.inches) << c.text;
    }
}

TEST(DecimalInches, ComputesInSinglePrecision) {
    QString text = "10'6 1/3\"";
    EXPECT_EQ(DecimalInches(text, u"FEET"), double(120.0f + (6.0f + 1.0f / 3.0f)));
    EXPECT_NE(DecimalInches(text, u"FEET"), 126.0 + 1.0 / 3.0);
}

TEST(DecimalInches, NormalisesTheCallersText) {
    QString text = "  [-10 6]  ";
    DecimalInches(text, u"FEET");
    EXPECT_EQ(text, "10 6");
    QString lower = " 6in ";
    DecimalInches(lower, u"FEET");
    EXPECT_EQ(lower, "6IN");
}

TEST(DecimalInches, BadFractionsFailTheCall) {
    for (const char* text : {"0'3/0\"", "1'40000/2\"", "1'1/99999\""}) {
        QString t = QString::fromLatin1(text);
        EXPECT_THROW(DecimalInches(t, u"FEET"), NumberError) << text;
    }
}

TEST_F(Notices, DecimalInchesReportsAnUnknownDefaultUnit) {
    QString text = "10";
    EXPECT_EQ(DecimalInches(text, u"YARDS", note_), 0);
    EXPECT_EQ(shown_, QStringList{"Invalid DefaultUnit$ in DecimalInches"});
}

TEST(CommaToPoint, ChangesTheCallersTextToo) {
    QString text = "12,5";
    EXPECT_EQ(CommaToPoint(text), "12.5");
    EXPECT_EQ(text, "12.5");
    QString many = "1,2,3";
    EXPECT_EQ(CommaToPoint(many), "1.2.3");
}

// ---- Display settings and rounding -------------------------------------

struct DisplayCase {
    int lengthDisplay;
    int units;
    const char* outputType;
    int inputIfFeet;
    int inputIfInches;
};

TEST(DisplaySettings, MapToOutputAndDefaultInputTypes) {
    const DisplayCase cases[] = {
        {1, 1, "FEET_INCHES_SIXTEENTHS", 1, 0},
        {4, 1, "FRACTIONAL_INCHES", 1, 0},
        {8, 1, "FEET_DECIMAL_INCHES", 1, 0},
        {5, 1, "MILLIMETERS", 2, 2},
        {6, 1, "METERS", 3, 3},
        {6, 2, "METERS", 3, 3},
        {0, 2, "MILLIMETERS", 2, 2},
        {0, 1, "FRACTIONAL_INCHES", 0, 0},  // the flag plays no part here
        {0, 0, "FRACTIONAL_INCHES", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(OutputUnitType(c.lengthDisplay, c.units)), c.outputType) << c.lengthDisplay << "/" << c.units;
        EXPECT_EQ(DefaultInputUnitType(c.lengthDisplay, c.units, true), c.inputIfFeet) << c.lengthDisplay;
        EXPECT_EQ(DefaultInputUnitType(c.lengthDisplay, c.units, false), c.inputIfInches) << c.lengthDisplay;
    }
}

TEST_F(Notices, UnknownDisplayCodesGiveAnEmptyNameAfterAMessage) {
    for (int code : {2, 3, 7, -1}) {
        EXPECT_EQ(OutputUnitType(code, 1, note_), "") << code;
        EXPECT_EQ(DefaultInputUnitType(code, 2, true), 2) << code;
        EXPECT_EQ(DefaultInputUnitType(code, 1, true), 0) << code;
    }
    EXPECT_EQ(shown_.size(), 4);
    EXPECT_EQ(shown_.front(), "Error: Unknown Unit Type in OutputUnitType$");
}

struct RoundCase {
    float length;
    float step;
    float count;
    float rounded;
};

TEST(RoundToMultiple, DownUnlessJustShortOfTheNextMultiple) {
    const RoundCase cases[] = {
        {10.9f, 0.5f, 21, 10.5f},
        {10.999f, 0.5f, 22, 11},  // less than 0.01 step short goes up
        {10.994f, 0.5f, 21, 10.5f},
        {10.5f, 0.5f, 21, 10.5f},
        {126.3f, 1.0f / 16, 2020, 126.25f},
        {-10.9f, 0.5f, -22, -11},
        {10.9f, 0, 0, 10.9f},  // a step of 0 leaves the length alone
    };
    for (const auto& c : cases) {
        float length = c.length;
        EXPECT_EQ(RoundDownToMultiple(length, c.step), c.count) << c.length << " / " << c.step;
        EXPECT_EQ(length, c.rounded) << c.length << " / " << c.step;
    }
}

TEST(RoundToMultiple, NearestWithHalvesToTheEvenCount) {
    const RoundCase cases[] = {
        {10.25f, 0.5f, 20, 10},
        {10.75f, 0.5f, 22, 11},
        {10.74f, 0.5f, 21, 10.5f},
        {126.3f, 1.0f / 16, 2021, 126.3125f},
        {3000.4f, 1, 3000, 3000},
        {10.9f, 0, 0, 10.9f},
    };
    for (const auto& c : cases) {
        float length = c.length;
        EXPECT_EQ(RoundToMultiple(length, c.step), c.count) << c.length << " / " << c.step;
        EXPECT_EQ(length, c.rounded) << c.length << " / " << c.step;
    }
}

TEST(RoundToMultiple, ACountBeyond32BitsFails) {
    float length = 1e10f;
    EXPECT_THROW(RoundToMultiple(length, 1), NumberError);
    EXPECT_THROW(RoundDownToMultiple(length, 1), NumberError);
    EXPECT_EQ(length, 1e10f);
}

// ---- FormattedOutput ---------------------------------------------------

struct FormatCase {
    const char* input;
    int defaultInput;
    const char* outputType;
    const char* text;
    double inches;
};

void expectFormats(const FormatCase& c, const NoticeHandler& notify = warningLog()) {
    double inches = -99;
    const QString text =
        FormattedOutput(QString::fromUtf8(c.input), QString::fromLatin1(c.outputType), c.defaultInput, inches, notify);
    EXPECT_EQ(str(text), c.text) << '"' << c.input << "\" as " << c.outputType << " (default " << c.defaultInput << ")";
    EXPECT_NEAR(inches, c.inches, 1e-9) << '"' << c.input << "\" as " << c.outputType;
}

constexpr const char* FR = "FRACTIONAL_INCHES";
constexpr const char* FIS = "FEET_INCHES_SIXTEENTHS";
constexpr const char* FIE = "FEET_INCHES_EIGHTHS";
constexpr const char* FDI = "FEET_DECIMAL_INCHES";
constexpr const char* DI = "DECIMAL_INCHES";
constexpr const char* MM = "MILLIMETERS";
constexpr const char* M = "METERS";
constexpr const char* NF = "NOT_FORMATTED";

TEST(FormattedOutput, WorkedExamples) {
    const FormatCase cases[] = {
        {"10 6", 1, FR, "10' 6\"", 126},
        {"1/2", 0, FR, "1/2\"", 0.5},
        {"1/2", 3, FR, "1/2\"", 0.5},
        {"126.5", 0, FIS, "10 6 8", 126.5},
        {"23.97", 0, FIS, "2 0 0", 23.97},  // sixteenths carry into inches, inches into feet
        {"6", 0, FIS, "6\"", 6},            // below a foot: feet and decimal inches
        {"3 m", 0, MM, "3000mm", 3000 / kMmPerInch},
        {"3 m", 0, M, "3. m", 3000 / kMmPerInch},
        {"1E3", 0, FR, "83' 4\"", 1000},
        {"6e", 0, FR, "INVALID", 0},
        {"12,5", 0, FR, "1' 1/2\"", 12.5},
        {"10.5FT", 0, FR, "10' 6\"", 126},
        {"10FT", 2, FR, "10'", 120},
        {"-10 6", 0, FR, "-10' 6\"", -126},
        {"0.01", 0, FR, "0", 0},
        {"5/0", 0, FR, "OVERFLOW", 0},
        {"[10 6]+[2 3]", 0, FR, "12' 9\"", 153},
        {"=6IN", 1, FR, "6\"", 6},
        {"30000000000", 0, FR, "OVERFLOW", 0},  // feet beyond 32 bits
        {"", 0, FR, "", 0},
        {"    ", 0, FR, "", 0},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST(FormattedOutput, ReadsEveryInputUnit) {
    const FormatCase cases[] = {
        // kilometres, millimetres, metres
        {"0.001 km", 0, MM, "1000mm", 1e6 / kMmPerInch / 1000},
        {"254MM", 1, FR, "10\"", 10},
        {"254 mm", 1, FR, "10\"", 10},
        {"3.2 M", 1, M, "3.2 m", 3200 / kMmPerInch},
        // fractions
        {"6 1/2", 1, FR, "6 1/2\"", 6.5},
        {"10'6 1/2\"", 0, FR, "10' 6 1/2\"", 126.5},
        {"10' 1/4\"", 0, FR, "10' 1/4\"", 120.25},
        {"1 / 16", 0, FR, "1/16\"", 0.0625},
        {"3/4\"", 1, FR, "3/4\"", 0.75},
        // feet, inches and sixteenths
        {"10'6\"", 0, FR, "10' 6\"", 126},
        {"10 '6", 0, FR, "10' 6\"", 126},
        {"10 6 \"", 0, FR, "10' 6\"", 126},
        {"10\"", 1, FR, "10\"", 10},
        {"10 6 8", 0, FR, "10' 6 1/2\"", 126.5},
        {"10'", 0, FR, "10'", 120},
        // decimal inches and decimal feet
        {"10.5IN", 1, FR, "10 1/2\"", 10.5},
        {"10.5\"", 1, FR, "10 1/2\"", 10.5},
        {"10.5'", 0, FR, "10' 6\"", 126},
        {"10'6.5", 0, FR, "10' 6 1/2\"", 126.5},
        {"10'6.5\"", 0, FR, "10' 6 1/2\"", 126.5},
        // a bare number in each default unit
        {"10", 0, FR, "10\"", 10},
        {"10", 1, FR, "10'", 120},
        {"254", 2, FR, "10\"", 10},
        {"0.254", 3, FR, "10\"", 0.254 * 1000 / kMmPerInch},
        {"10.5", 1, FR, "10' 6\"", 126},
        {"10.5 2", 1, FR, "10' 8\"", 128},  // a blank makes it feet and inches
        {"10.5 2", 0, FR, "10' 8\"", 128},  // in every unit: no blank is skipped inside a number
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST(FormattedOutput, WritesEveryOutputForm) {
    const FormatCase cases[] = {
        {"126", 0, MM, "3200mm", 126},
        {"0.01", 0, MM, "0", 0},  // 0.254 mm rounds to nothing
        {"126", 0, M, "3.2 m", 126},
        {"0.001", 0, M, "0", 0},
        {"12", 0, FIS, "1 0 0", 12},
        {"126.3125", 0, FIS, "10 6 5", 126.3125},
        {"11.999", 0, FIS, "1'", 11.999},  // below a foot, and the rest shows as 12
        // eighths: the sixteenths halved, halves to even, a full inch carries
        {"126.5", 0, FIE, "10 6 4", 126.5},
        {"126.9", 0, FIE, "10 6 7", 126.9},
        {"126.94", 0, FIE, "10 7 0", 126.94},
        {"6", 0, FIE, "6\"", 6},
        // every form of the fractional text
        {"126.5", 0, FR, "10' 6 1/2\"", 126.5},
        {"120.25", 0, FR, "10' 1/4\"", 120.25},
        {"6.375", 0, FR, "6 3/8\"", 6.375},
        {"0.0625", 0, FR, "1/16\"", 0.0625},
        {"126", 0, FR, "10' 6\"", 126},
        {"120", 0, FR, "10'", 120},
        {"6", 0, FR, "6\"", 6},
        {"0.125", 0, FR, "1/8\"", 0.125},
        {"0.625", 0, FR, "5/8\"", 0.625},
        {"0.875", 0, FR, "7/8\"", 0.875},
        {"0.1875", 0, FR, "3/16\"", 0.1875},
        {"23.99", 0, FR, "2'", 23.99},  // sixteenths carry into inches, inches into feet
        {"11.99", 0, FR, "1'", 11.99},
        // feet and decimal inches
        {"126.5", 0, FDI, "10' 6.5\"", 126.5},
        {"126.25", 0, FDI, "10' 6.25\"", 126.25},
        {"120", 0, FDI, "10'", 120},
        {"120.001", 0, FDI, "10'", 120.001},
        {"0.5", 0, FDI, ".5\"", 0.5},
        {"6", 0, FDI, "6\"", 6},
        {"23.999", 0, FDI, "2'", 23.999},  // a rest that shows as 12 carries
        {"0.004", 0, FDI, "0", 0},
        // decimal inches
        {"126.5", 0, DI, "126.5\"", 126.5},
        {"126", 0, DI, "126\"", 126},
        {"0.135", 0, DI, ".14\"", 0.135},  // an exact half rounds up
        // a whole number of sixteenths keeps the places it needs
        {"0.125", 0, DI, ".125\"", 0.125},
        {"0.0625", 0, FDI, ".0625\"", 0.0625},
        {"126.0625", 0, FDI, "10' 6.0625\"", 126.0625},
        {"6.3125", 0, FIS, "6.3125\"", 6.3125},
        {"126.3", 0, DI, "126.3\"", 126.3},
        {"0.5", 0, DI, ".5\"", 0.5},
        // the prepared text itself
        {"10' 6", 0, NF, "10'6", 126},
        {"  -10 6 ", 0, NF, "-10 6", -126},
        {"12,5", 0, NF, "12.5", 12.5},
        {"=2*3IN", 0, NF, "6 \"", 6},
        // names are trimmed and compared in upper case
        {"126", 0, " fractional_inches ", "10' 6\"", 126},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST(FormattedOutput, InvalidCharactersAndFailures) {
    const FormatCase cases[] = {
        {"10 6 A", 0, FR, "INVALID", 0},
        {"5#", 0, FR, "INVALID", 0},
        {"10;6", 0, FR, "INVALID", 0},
        {"6 yd", 0, FR, "INVALID", 0},
        {"-6 lb", 0, FR, "INVALID", 0},
        {"40000/2", 0, FR, "OVERFLOW", 0},  // a numerator beyond 16 bits
        {"1e39", 0, FR, "INVALID", 0},
        {"1E39", 0, FR, "OVERFLOW", 0},     // beyond single precision
        {"1E300", 3, MM, "OVERFLOW", 0},
        {"1E400", 0, FR, "OVERFLOW", 0},  // an exponent beyond double range
    };
    for (const auto& c : cases)
        expectFormats(c);

    // Only single precision limits the decimal forms.
    double inches = 0;
    EXPECT_EQ(FormattedOutput("1E39", DI, 0, inches), QString(u'1') + QString(39, u'0') + u'"');
    EXPECT_EQ(inches, 1e39);
    EXPECT_FALSE(prepareLengthText("2,5e"));
}

// A dash between numbers separates feet, inches and sixteenths as a blank
// does; a text with a dash anywhere else is refused, never read in part.
TEST(FormattedOutput, DashesSeparateFeetAndInchesOrTheTextIsRefused) {
    const FormatCase cases[] = {
        {"14-3", 1, FR, "14' 3\"", 171},
        {"14-3", 0, FR, "14' 3\"", 171},
        {"14-3-8", 1, FR, "14' 3 1/2\"", 171.5},
        {"10'-6\"", 1, FR, "10' 6\"", 126},
        {"10'-6-1/2\"", 1, FR, "10' 6 1/2\"", 126.5},
        {"12' 6-1/2\"", 1, FR, "12' 6 1/2\"", 150.5},
        {"6-1/2\"", 1, FR, "6 1/2\"", 6.5},
        {"-14-3", 1, FR, "-14' 3\"", -171},
        {"14-", 1, FR, "INVALID", 0},
        {"14--3", 1, FR, "INVALID", 0},
        {"14 -3", 1, FR, "INVALID", 0},
        {"14-3FT", 1, FR, "INVALID", 0},
        {"3810-5MM", 1, FR, "INVALID", 0},
        {"14.5-3", 1, FR, "INVALID", 0},
        {"[14 3]-[2 0]", 1, FR, "12' 3\"", 147},  // arithmetic keeps its minus
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST(FormattedOutput, SignAndZeroChecks) {
    const FormatCase cases[] = {
        {"-126", 0, FIS, "-10 6 0", -126},
        {"- 6", 0, FDI, "-6\"", -6},
        {"-0.01", 0, FR, "0", 0},
        {"-0", 0, FR, "0", 0},
        {"-", 0, FR, "INVALID", 0},
        {"0", 0, FR, "0", 0},
        {"--5", 0, FR, "-5\"", -5},
        {"0 0 0", 0, FIS, "0", 0},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST(FormattedOutput, Arithmetic) {
    const FormatCase cases[] = {
        // bracketed parts are feet and inches; the result is inches
        {"[10 6]-[2 3]", 0, FR, "8' 3\"", 99},
        {"[10 6]*2", 0, FR, "21'", 252},
        {"2*[10 6]", 0, FR, "21'", 252},
        {"[10 6]/2", 0, FR, "5' 3\"", 63},
        {"[10' 6 1/2\"]", 0, FR, "10' 6 1/2\"", 126.5},
        {"[10 6]+2", 0, FR, "12' 6\"", 150},  // a number added outside brackets counts as feet
        {"[10 6]-2", 0, FR, "8' 6\"", 102},
        {"[10 6]+(1+1)", 0, FR, "12' 6\"", 150},
        {"([10 6]+[2 3])/3", 0, FR, "4' 3\"", 51},
        {"-[10 6]", 0, FR, "-10' 6\"", -126},
        {"[-10 6]+[20 0]", 0, FR, "9' 6\"", 114},
        {"[10 6]-[20 0]", 0, FR, "-9' -6\"", -114},
        {"=[10 6]+[2 3]", 0, FR, "12' 9\"", 153},
        // "=" keeps the unit written once at the end
        {"=2*3IN", 0, FR, "6\"", 6},
        {"=10.5FT", 0, FR, "10' 6\"", 126},
        {"=5'", 0, FR, "5'", 60},
        {"=2*1.5M", 0, MM, "3000mm", 3000 / kMmPerInch},
        {"=100+154MM", 1, FR, "10\"", 10},
        {"=0.0005+0.0005KM", 0, M, "1. m", 1e6 / kMmPerInch / 1000},
        {"= ( 2 + 3 ) * 2", 0, FR, "10\"", 10},
        {"=2^3", 0, FR, "8\"", 8},
        {"=5", 1, FR, "5'", 60},  // a bare result is read in the default unit
        {"=2-5", 0, FR, "-3\"", -3},
        {"=", 0, FR, "INVALID", 0},
        {"=1/3", 0, DI, ".33\"", 1.0 / 3},
        {"=1/3", 1, FR, "4\"", 4},
        // a malformed expression or one without a finite value
        {"=5+", 0, FR, "INVALID", 0},
        {"=(2", 0, FR, "INVALID", 0},
        {"=1/0", 0, FR, "OVERFLOW", 0},
        {"[10'1/0\"]", 0, FR, "OVERFLOW", 0},
        {"=10^999", 0, FR, "OVERFLOW", 0},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

// Inside brackets and after "=", each length is read by the rules of a whole
// length, in every default unit; what has no reading as one length is
// refused, never read from part of the text.
TEST(FormattedOutput, ArithmeticReadsEachLengthAsAWholeLengthOrRefusesIt) {
    const FormatCase cases[] = {
        // a fraction before a mark is that fraction of the unit
        {"[3/4']+[1']", 0, FR, "1' 9\"", 21},
        {"[1 1/2']*2", 0, FR, "3'", 36},
        {"[1/2\"]+[1/2\"]", 1, FR, "1\"", 1},
        {"[1/2 in]+[3/4 ft]", 1, FR, "9 1/2\"", 9.5},
        {"[1.5' 3\"]+[1']", 0, FR, "2' 9\"", 33},
        {"[3/4  ']*2", 1, FR, "1' 6\"", 18},
        {"[14-3]+[1]", 1, FR, "15' 3\"", 183},
        // after "=", marks, blanks and units are read, never dropped
        {"=10' 6\"", 0, FR, "10' 6\"", 126},
        {"=10' 6\"", 1, FR, "10' 6\"", 126},
        {"=2 ft + 3 in", 0, FR, "2' 3\"", 27},
        {"=2 ft + 3 in", 1, FR, "2' 3\"", 27},
        {"=1 1/2'", 1, FR, "1' 6\"", 18},
        {"=3/4'", 0, FR, "9\"", 9},
        {"=16 3", 1, FR, "16' 3\"", 195},
        {"=16 3", 0, FR, "16' 3\"", 195},
        {"=100 mm + 2 m", 2, MM, "2100mm", 2100 / kMmPerInch},
        {"=2*[1'] + 6\"", 1, FR, "2' 6\"", 30},
        {"=2 ft + 3", 1, FR, "5'", 60},  // a plain number added is in the bare-number unit
        {"=2 ft + 3", 0, FR, "2' 3\"", 27},
        {"=(10' 6\" + 1')/2", 0, FR, "5' 9\"", 69},
        // brackets that do not pair
        {"[10 6", 0, FR, "INVALID", 0},
        {"[10 6]]", 0, FR, "INVALID", 0},
        {"]10 6[", 0, FR, "INVALID", 0},
        {"10 6]", 1, FR, "INVALID", 0},
        {"[10 6]+[2 3", 0, FR, "INVALID", 0},
        {"10 6]+[2 3]", 0, FR, "INVALID", 0},
        {"[[10 6]]", 0, FR, "INVALID", 0},
        {"[10 6+[2 3", 0, FR, "INVALID", 0},
        {"[10 6[2 3]", 1, FR, "INVALID", 0},
        {"[]+[2 3]", 1, FR, "INVALID", 0},
        // two lengths, or a number and a length, with no operator between them
        {"[10 6][2 3]", 0, FR, "INVALID", 0},
        {"2[10 6]", 0, FR, "INVALID", 0},
        {"[10 6]2", 0, FR, "INVALID", 0},
        {"[10 6] [2 3]", 0, FR, "INVALID", 0},
        {"=(2)(3)", 0, FR, "INVALID", 0},
        // a length times, divided by or raised with a length
        {"[10 6]*[2 3]", 0, FR, "INVALID", 0},
        {"[10 6]/[2 3]", 0, FR, "INVALID", 0},
        {"2/[10 6]", 0, FR, "INVALID", 0},
        {"[10 6]^2", 0, FR, "INVALID", 0},
        {"=2 ft * 3 in", 0, FR, "INVALID", 0},
        // a part that is no length, and "=" anywhere but first
        {"[1/2 in 3]+[1]", 1, FR, "INVALID", 0},
        {"[14-]+[1]", 1, FR, "INVALID", 0},
        {"=ft", 1, FR, "INVALID", 0},
        {"[10 6]=", 1, FR, "INVALID", 0},
        {"==5", 1, FR, "INVALID", 0},
        {"-=5", 0, FR, "INVALID", 0},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

// Two or more blanks before a mark read as one, and decimal feet add up with
// the inches after them, in the whole length as inside brackets.
TEST(FormattedOutput, BlanksInARowAndDecimalFeetBeforeInches) {
    const FormatCase cases[] = {
        {"3/4  '", 1, FR, "9\"", 9},
        {"3/4   '", 0, FR, "9\"", 9},
        {"1 1/2  '", 1, FR, "1' 6\"", 18},
        {"1/2  \"", 1, FR, "1/2\"", 0.5},
        {"10  6", 1, FR, "10' 6\"", 126},
        {"10 '  6  \"", 0, FR, "10' 6\"", 126},
        {"1.5' 3\"", 0, FR, "1' 9\"", 21},
        {"10.5' 6\"", 1, FR, "11'", 132},
        {"1.5' 3 1/2\"", 1, FR, "1' 9 1/2\"", 21.5},
        {"10.5'6", 1, FR, "11'", 132},
        {"1.5 3", 1, FR, "1' 9\"", 21},
        {"1.5 ft 3 in", 0, FR, "1' 9\"", 21},
        {"10.5'", 0, FR, "10' 6\"", 126},
        // decimal feet and more that is no inches is refused
        {"1.5' 3\" 4", 1, FR, "INVALID", 0},
        {"1.5' 3 IN FT", 1, FR, "INVALID", 0},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

// A fraction before a foot mark is that fraction of a foot, with the whole
// number before it; a fraction before an inch mark stays a fraction of an
// inch.
TEST(FormattedOutput, AFractionBeforeAFootMarkIsThatFractionOfAFoot) {
    const FormatCase cases[] = {
        {"3/4'", 0, FR, "9\"", 9},
        {"1/2'", 1, FIS, "6\"", 6},
        {"1 1/2'", 1, FR, "1' 6\"", 18},
        {"1 1/2' 3\"", 0, FR, "1' 9\"", 21},
        {"1 1/2'-3\"", 0, FR, "1' 9\"", 21},
        {"-3/4'", 0, FR, "-9\"", -9},
        {"3/4' 1/2\"", 0, FR, "9 1/2\"", 9.5},
        {"10' 6 1/2\"", 0, FR, "10' 6 1/2\"", 126.5},
        {"16' 3/4", 1, FR, "16' 3/4\"", 192.75},
        // a fraction before a foot mark in a text not written so is no length
        {"1/2/3'", 0, FR, "INVALID", 0},
        {"1.5/2'", 0, FR, "INVALID", 0},
        {"3/4' 6 2", 0, FR, "INVALID", 0},
        {"1/0'", 0, FR, "OVERFLOW", 0},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST_F(Notices, UnknownOutputTypesAndDefaultInputTypesGiveZero) {
    const FormatCase cases[] = {
        {"126", 0, "FURLONGS", "0", 0},
        {"126", 0, "KILOMETERS", "0", 0},  // a unit of input only
        {"126", 0, "DECIMAL_FEET", "0", 0},
        {"-126", 0, "", "0", 0},
        {"10", 7, FR, "0", 0},
    };
    for (const auto& c : cases)
        expectFormats(c, note_);
    EXPECT_EQ(shown_, (QStringList{
                          "Error: Unknown Output Display Type in FormattedOutput",
                          "Error: Unknown Output Display Type in FormattedOutput",
                          "Error: Unknown Output Display Type in FormattedOutput",
                          "Error: Unknown Output Display Type in FormattedOutput",
                          "Error: Invalid Default Input Unit Type in FormattedOutput: 7",
                      }));
    shown_.clear();
    expectFormats({"0", 0, "FURLONGS", "0", 0}, note_);  // a zero length needs no form
    expectFormats({"10 A", 0, "FURLONGS", "INVALID", 0}, note_);
    EXPECT_TRUE(shown_.isEmpty());
}

// Every form, given back as input, shows the same length again, whatever the
// default unit, and that length is the one shown to the precision of the form.
// (Eighths are written but never recognised in input.)
TEST(FormattedOutput, EveryOutputFormReadsBackAsItself) {
    const double lengths[] = {0.0625, 0.5, 6, 11.5, 12, 23.97, 126.5, 126.3125, 120.25, 1000, 3049.1, -126};
    const struct {
        const char* name;
        double precision;
    } forms[] = {{FR, 1.0 / 32}, {FIS, 1.0 / 32}, {FDI, 0.005}, {DI, 0.005}, {MM, 0.5 / kMmPerInch}, {M, 0.5 / kMmPerInch}};
    for (const auto& form : forms) {
        for (double length : lengths) {
            double shownInches = 0;
            const QString shown = FormattedOutput(numberText(length, 15), form.name, 0, shownInches);
            EXPECT_NEAR(shownInches, length, 1e-12);
            for (int defaultInput = 0; defaultInput <= 3; ++defaultInput) {
                double again = 0;
                EXPECT_EQ(str(FormattedOutput(shown, form.name, defaultInput, again)), str(shown))
                    << length << " as " << form.name << " read with default " << defaultInput;
                EXPECT_NEAR(again, length, form.precision + 1e-9) << str(shown);
            }
        }
    }
}

// Every display layout, with bare numbers in feet or in inches where the
// layout has feet.
struct Layout {
    int lengthDisplay;
    bool bareNumberIsFeet;
};
constexpr Layout kLayouts[] = {{1, true}, {4, true}, {4, false}, {8, true}, {5, true}, {6, true}};

TEST(FormattedOutput, TypedLengthsReadAsMeantInEveryLayout) {
    for (const Layout& layout : kLayouts) {
        const QString output = OutputUnitType(layout.lengthDisplay, 1);
        const int defaultInput = DefaultInputUnitType(layout.lengthDisplay, 1, layout.bareNumberIsFeet);
        for (const test::TypedLength& c : test::kTypedLengths) {
            double inches = 0;
            const QString shown = FormattedOutput(QString::fromUtf8(c.typed), output, defaultInput, inches);
            EXPECT_DOUBLE_EQ(inches, c.inches) << '"' << c.typed << "\" as " << str(output) << " gave " << str(shown);
        }
    }
    // Too small to show in whole millimetres, but read as half of one.
    double inches = 0;
    EXPECT_EQ(FormattedOutput("1/2 mm", FDI, 0, inches), ".02\"");
    EXPECT_DOUBLE_EQ(inches, 0.5 / kMmPerInch);
}

// A text is one length only when its reading uses every number, mark, unit
// and sign of it; one with a part left over, or without a number, is refused
// whole in every layout, by the routine and by the rule every entry takes a
// typed length through.
TEST(FormattedOutput, RefusedLengthsAreInvalidInEveryLayout) {
    // Texts no length box lets through, from elsewhere (a job file, a setting).
    const char* const fromElsewhere[] = {"1E3 mm", "=1E3", "1E3 6", "10 6 1/2 ", " =  "};
    for (const Layout& layout : kLayouts) {
        const QString output = OutputUnitType(layout.lengthDisplay, 1);
        const LengthUnit unit = *unitTypeFromName(output);
        const int defaultInput = DefaultInputUnitType(layout.lengthDisplay, 1, layout.bareNumberIsFeet);
        std::vector<const char*> refused(std::begin(test::kRefusedLengths), std::end(test::kRefusedLengths));
        refused.insert(refused.end(), std::begin(fromElsewhere), std::end(fromElsewhere));
        for (const char* typed : refused) {
            double inches = -1;
            EXPECT_EQ(FormattedOutput(QString::fromUtf8(typed), output, defaultInput, inches), kInvalidLength)
                << '"' << typed << "\" as " << str(output);
            EXPECT_EQ(inches, 0) << typed;
            const LengthEntry entry = takeTypedLength(QString::fromUtf8(typed), unit, defaultInput, LengthRange{0, 100000});
            EXPECT_TRUE(entry.refused) << typed;
            EXPECT_TRUE(entry.refusal.startsWith(QStringLiteral("\"%1\" is not a length.").arg(QString::fromUtf8(typed).trimmed())))
                << str(entry.refusal);
        }
    }
}

// ---- The help page on lengths ------------------------------------------

// Every text the help page on lengths shows in <code>, with what the page says
// of it: the inches it reads as with a feet-and-inches display, or nullopt
// where the page says it is no length (signs it names on their own are none
// either). A bare number is in feet there and is read so only in those
// layouts.
struct PageExample {
    const char* typed;
    std::optional<double> inches;
    bool bare = false;
};

const PageExample kPageExamples[] = {
    // feet and inches
    {"10' 6\"", 126}, {"10 6", 126}, {"10' 6 1/2\"", 126.5}, {"10 6 8", 126.5}, {"14-3", 171}, {"14-3-8", 171.5},
    {"10'-6\"", 126}, {"12' 6-1/2\"", 150.5}, {"1/2", 0.5}, {"16'", 192}, {"14\"", 14}, {"10 6 1/2", std::nullopt},
    // a number on its own
    {"12", 144, true}, {"12.5", 150, true}, {"126", 1512, true}, {"126.5\"", 126.5}, {"126.5 in", 126.5},
    // decimals and metric lengths
    {"10.5 ft", 126}, {"150in", 150}, {"12.5ft", 150}, {"3810mm", 150}, {"3200 mm", 3200 / kMmPerInch},
    {"2.5m", 2500 / kMmPerInch}, {"3.2 m", 3200 / kMmPerInch}, {"12,5\"", 12.5}, {"1/2 in", 0.5}, {"3/4in", 0.75},
    {"1 3/4 in", 1.75}, {"16' 3/4 in", 192.75}, {"16 ft 3/4 in", 192.75}, {"16 ft 3 in", 195}, {"3/4 ft", 9},
    {"3/4'", 9}, {"1 1/2'", 18}, {"1 1/2' 3\"", 21}, {"1.5' 3\"", 21}, {"1/2 m", 500 / kMmPerInch},
    {"1 1/2 m", 1500 / kMmPerInch},
    // arithmetic
    {"[10 6]+[2 3]", 153}, {"[10 6]-[2 3]", 99}, {"[10 6]*2", 252}, {"[10 6]/2", 63}, {"=2*3 in", 6},
    {"=(2+3)*2 ft", 120}, {"=2*1.5 m", 3000 / kMmPerInch}, {"=100+154 mm", 10}, {"[3/4']+[1']", 21},
    {"[1 1/2']*2", 36}, {"[10 6]+2", 150}, {"=10' 6\"", 126}, {"=2 ft + 3 in", 27}, {"=100 mm + 2 m", 2100 / kMmPerInch},
    {"[10 6][2 3]", std::nullopt},
    // what is shown and kept, and what is checked whole
    {"10' 6 1/32\"", 126.03125}, {"1/8\"", 0.125}, {".125\"", 0.125}, {"0", 0}, {"-0' 6\"", -6},
    // what is not understood
    {"12;6", std::nullopt}, {"10 6 8 4", std::nullopt}, {"12 6 8 ft", std::nullopt}, {"12 ft 6 8", std::nullopt},
    {"10.5.5", std::nullopt}, {"[10 6 2 3]", std::nullopt}, {"6\" 10'", std::nullopt}, {"10' 6\" 2'", std::nullopt},
    {"=10 mm 5", std::nullopt}, {"(10 6)", std::nullopt}, {"'6", std::nullopt}, {"10'\"", std::nullopt},
    {"10' 6\" 2 ft", std::nullopt}, {"6 in 10 ft", std::nullopt}, {"1 ft 1 ft", std::nullopt},
    {"12 ft 6 in 8 in", std::nullopt}, {"1.5' 2'", std::nullopt}, {"1 m 6 in", std::nullopt}, {"9 +7", std::nullopt},
    {"3'+8", std::nullopt}, {"3/+8", std::nullopt}, {"+5", std::nullopt}, {"1/128 in", std::nullopt},
    {"1/128", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt}, {"=", std::nullopt}, {"\"", std::nullopt},
    {"ft", std::nullopt}, {"mm", std::nullopt}, {"ft 12", std::nullopt}, {"(12)", std::nullopt},
    {"14-", std::nullopt}, {"3810-5mm", std::nullopt}, {"1/2 in 3", std::nullopt}, {"[10 6+[2 3", std::nullopt},
    {"[10 6", std::nullopt}, {"5/0", std::nullopt},
    // signs the page names, and the keys a length box does not take
    {"+", std::nullopt}, {"*", std::nullopt}, {"/", std::nullopt}, {"^", std::nullopt}, {"( )", std::nullopt},
    {"@", std::nullopt}, {";", std::nullopt}, {"\\", std::nullopt},
};

QStringList codesOfTheLengthsPage() {
    QFile page(QStringLiteral(PLANKORA_LENGTHS_PAGE));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(page.readAll());
    QStringList codes;
    static const QRegularExpression code(QStringLiteral("<code>(.*?)</code>"));
    for (auto it = code.globalMatch(html); it.hasNext();) {
        QString text = it.next().captured(1);
        text.replace(u"&gt;"_qs, u">"_qs).replace(u"&lt;"_qs, u"<"_qs).replace(u"&quot;"_qs, u"\""_qs).replace(u"&amp;"_qs, u"&"_qs);
        if (!codes.contains(text))
            codes << text;
    }
    return codes;
}

TEST(LengthsHelpPage, EveryExampleReadsAsThePageSays) {
    const QStringList codes = codesOfTheLengthsPage();
    ASSERT_FALSE(codes.isEmpty()) << PLANKORA_LENGTHS_PAGE;
    QStringList inTable;
    for (const PageExample& e : kPageExamples)
        inTable << QString::fromUtf8(e.typed);
    for (const QString& code : codes)
        EXPECT_TRUE(inTable.contains(code)) << "the page shows " << str(code) << ", which the table here does not";
    for (const QString& typed : inTable)
        EXPECT_TRUE(codes.contains(typed)) << str(typed) << " is no longer on the page";

    for (const Layout& layout : kLayouts) {
        const QString output = OutputUnitType(layout.lengthDisplay, 1);
        const int defaultInput = DefaultInputUnitType(layout.lengthDisplay, 1, layout.bareNumberIsFeet);
        const bool feetAndInches = defaultInput == DefaultInput::Feet;
        for (const PageExample& e : kPageExamples) {
            if (e.bare && !feetAndInches)
                continue;
            double inches = -1;
            const QString shown = FormattedOutput(QString::fromUtf8(e.typed), output, defaultInput, inches);
            if (!e.inches) {
                EXPECT_TRUE(shown == kInvalidLength || (QStringLiteral("5/0") == e.typed && shown == kOverflowLength))
                    << e.typed << " as " << str(output) << " gave " << str(shown);
                continue;
            }
            EXPECT_NEAR(inches, *e.inches, 1e-9) << e.typed << " as " << str(output) << " gave " << str(shown);
        }
    }

    // What the page says is kept.
    const LengthEntry fine = takeTypedLength("10' 6 1/32\"", LengthUnit::FractionalInches, DefaultInput::Feet, {});
    EXPECT_EQ(str(fine.shown), "10' 6\"");
    EXPECT_EQ(fine.inches, 126);
    for (const LengthUnit layout : {LengthUnit::FeetInchesSixteenths, LengthUnit::FeetDecimalInches}) {
        const LengthEntry kerf = takeTypedLength("1/8\"", layout, DefaultInput::Inches, {});
        EXPECT_EQ(str(kerf.shown), ".125\"");
        EXPECT_EQ(kerf.inches, 0.125);
    }
    EXPECT_TRUE(takeTypedLength("-0' 6\"", LengthUnit::FractionalInches, DefaultInput::Feet, LengthRange{0, 100000}).refused);
    EXPECT_FALSE(takeTypedLength("", LengthUnit::FractionalInches, DefaultInput::Feet, LengthRange{0, 100000}).refused);
}

// ---- Taking a typed length ---------------------------------------------

// What an entry keeps is the length its layout shows, inside its range; a
// text that is no length, or a length outside the range read whole (not by
// its first number), is refused with a message.
TEST(TakeTypedLength, KeepsTheLengthShownInsideTheRangeOrRefuses) {
    const LengthRange stock{0, 32000};
    const QString notALength = "\"%1\" is not a length. Type it as 12' 6 1/2\", 14-3, 150in, 12.5ft, 3810mm or 3.81m.";
    const QString outside = "The length must be from 0 to 2666' 8\".";
    const struct {
        const char* typed;
        LengthUnit layout;
        int defaultInput;
        const char* shown;  // null: refused
        double inches;
        QString refusal;
    } cases[] = {
        {"10' 6 1/2\"", LengthUnit::FractionalInches, 1, "10' 6 1/2\"", 126.5, {}},
        {"10 6", LengthUnit::FeetInchesSixteenths, 1, "10 6 0", 126, {}},
        // finer than the layout shows: the length shown is kept
        {"10' 6 1/32\"", LengthUnit::FractionalInches, 1, "10' 6\"", 126, {}},
        {"126.004", LengthUnit::DecimalInches, 0, "126\"", 126, {}},
        {"3213.4mm", LengthUnit::Millimeters, 2, "3213mm", 3213 / kMmPerInch, {}},
        // too small to show: 0, as the layout shows it
        {",5 mm", LengthUnit::FractionalInches, 1, "0", 0, {}},
        {"1/64 in", LengthUnit::FractionalInches, 1, "0", 0, {}},
        // a first number of 0 is not the length
        {"0' 6\"", LengthUnit::FractionalInches, 1, "6\"", 6, {}},
        {"0 ft 400 in", LengthUnit::FractionalInches, 1, "33' 4\"", 400, {}},
        // outside the range, read whole
        {"-0' 6\"", LengthUnit::FractionalInches, 1, nullptr, 0, outside},
        {"0 ft 40000 in", LengthUnit::FractionalInches, 1, nullptr, 0, outside},
        {"-6", LengthUnit::NotFormatted, 0, nullptr, 0, outside},
        {"3000 ft", LengthUnit::Millimeters, 2, nullptr, 0, "The length must be from 0 to 812800mm."},
        // no length at all
        {"3\\4", LengthUnit::FractionalInches, 1, nullptr, 0, notALength.arg("3\\4")},
        {"[10 6][2 3]", LengthUnit::FractionalInches, 1, nullptr, 0, notALength.arg("[10 6][2 3]")},
        {"5/0", LengthUnit::FractionalInches, 1, nullptr, 0, notALength.arg("5/0")},
        // to within the layout's own sixteenths, a length is kept as typed
        {"1/8\"", LengthUnit::FeetInchesSixteenths, 0, ".125\"", 0.125, {}},
        {"1/8\"", LengthUnit::FeetDecimalInches, 0, ".125\"", 0.125, {}},
        {"1/16", LengthUnit::FeetDecimalInches, 0, ".0625\"", 0.0625, {}},
        {"10' 6 1/16\"", LengthUnit::FeetDecimalInches, 1, "10' 6.0625\"", 126.0625, {}},
        {"1/8\"", LengthUnit::DecimalInches, 0, ".125\"", 0.125, {}},
        {".13", LengthUnit::FeetInchesSixteenths, 0, ".13\"", 0.13, {}},
        // the text as typed where the layout keeps it, and nothing for nothing
        {"10' 6\"", LengthUnit::NotFormatted, 1, "10' 6\"", 126, {}},
        {"  ", LengthUnit::FractionalInches, 1, "", 0, {}},
    };
    for (const auto& c : cases) {
        const LengthEntry entry = takeTypedLength(QString::fromUtf8(c.typed), c.layout, c.defaultInput, stock);
        EXPECT_EQ(entry.refused, c.shown == nullptr) << c.typed;
        EXPECT_EQ(str(entry.refusal), str(c.refusal)) << c.typed;
        if (!c.shown)
            continue;
        EXPECT_EQ(str(entry.shown), c.shown) << c.typed;
        EXPECT_NEAR(entry.inches, c.inches, 1e-9) << c.typed;
    }
    // Without a range only what is no length is refused.
    EXPECT_FALSE(takeTypedLength("-0' 6\"", LengthUnit::FractionalInches, 1, std::nullopt).refused);
    EXPECT_FALSE(takeTypedLength("-0' 6\"", LengthUnit::FractionalInches, 1, LengthRange{5, 5}).refused);
    EXPECT_TRUE(takeTypedLength("3\\4", LengthUnit::FractionalInches, 1, std::nullopt).refused);
}

TEST(FormattedOutput, AFractionWithUnitWordsInNoOrderThatNamesALengthIsRefused) {
    const FormatCase cases[] = {
        {"1/2 in 3", 1, FR, "INVALID", 0},
        {"3/4 in ft", 1, FR, "INVALID", 0},
        {"1/2 ft 3 in 4", 1, FR, "INVALID", 0},
        {"in 1/2", 1, FR, "INVALID", 0},
        {"1.5 1/2 in", 1, FR, "INVALID", 0},
        {"1/0 in", 1, FR, "OVERFLOW", 0},
        {"40000/2 ft", 1, FR, "OVERFLOW", 0},
        {"-1/2 in", 1, FR, "-1/2\"", -0.5},
        {"1/2 in", 1, MM, "13mm", 0.5},
        {"16 ft 3/4 in", 1, FIS, "16 0 12", 192.75},
    };
    for (const auto& c : cases)
        expectFormats(c);
}

TEST(FormattedOutput, UsesAndReadsTheWorkstationDecimalSeparator) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    double inches = 0;
    EXPECT_EQ(FormattedOutput("126.5", DI, 0, inches), "126,5\"");
    EXPECT_EQ(FormattedOutput("126,5\"", FDI, 0, inches), "10' 6,5\"");
    EXPECT_DOUBLE_EQ(inches, 126.5);
    EXPECT_EQ(FormattedOutput("1E3", FR, 0, inches), "83' 4\"");
    EXPECT_EQ(FormattedOutput("3 m", M, 0, inches), "3, m");
    QLocale::setDefault(saved);
}

TEST(FormattedOutput, LeavesTheCallersTextAlone) {
    QString input = " 10' 6 ";
    double inches = 0;
    FormattedOutput(input, FR, 0, inches);
    EXPECT_EQ(input, " 10' 6 ");
}

// ---- Steps used by variants of the parser ------------------------------

TEST(LengthSteps, DetectTheUnitOfAPreparedText) {
    const struct {
        const char* text;
        LengthUnit unit;
    } cases[] = {
        {"2 KM", LengthUnit::Kilometers},   {"2MM", LengthUnit::Millimeters},
        {"2 M", LengthUnit::Meters},        {"1/2", LengthUnit::FractionalInches},
        {"6\"", LengthUnit::FeetInchesSixteenths}, {"6'", LengthUnit::FeetInchesSixteenths},
        {"6IN", LengthUnit::DecimalInches}, {"6.5\"", LengthUnit::DecimalInches},
        {"6FT", LengthUnit::DecimalFeet},   {"6.5'", LengthUnit::DecimalFeet},
        {"6.5", LengthUnit::Default},       {"6 5", LengthUnit::FeetInchesSixteenths},
        {"6-5", LengthUnit::FeetInchesSixteenths}, {"6", LengthUnit::Default},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detectInputUnit(c.text), c.unit) << c.text;
}

TEST(LengthSteps, UnitNamesRoundTrip) {
    for (LengthUnit unit : {LengthUnit::Kilometers, LengthUnit::Millimeters, LengthUnit::Meters,
                            LengthUnit::FractionalInches, LengthUnit::FeetInchesSixteenths,
                            LengthUnit::FeetInchesEighths, LengthUnit::DecimalInches, LengthUnit::DecimalFeet,
                            LengthUnit::FeetDecimalInches, LengthUnit::NotFormatted, LengthUnit::Default})
        EXPECT_EQ(unitTypeFromName(unitTypeName(unit)), unit) << str(unitTypeName(unit));
    EXPECT_EQ(unitTypeFromName(u" meters "), LengthUnit::Meters);
    EXPECT_FALSE(unitTypeFromName(u"FURLONGS"));
}

TEST(LengthSteps, ReadLengthTakesAUnitDirectly) {
    const LengthReading reading = readLength("10 6", LengthUnit::FeetInchesSixteenths, DefaultInput::Feet);
    EXPECT_EQ(reading.text, "10 6 0");
    EXPECT_EQ(reading.inches, 126);
}

TEST(LengthSteps, PreparationRemovesBlanksAtMarksAndSlashes) {
    const struct {
        const char* input;
        const char* text;
        bool negative;
    } cases[] = {
        {" -10 ' 6 \" ", "10'6\"", true},
        {"6 / 8", "6/8", false},
        {"3/4   '", "3/4'", false},  // blanks in a row are one
        {"10  6 \"", "10 6\"", false},
        {"[6 / 8]", "[6 / 8]", false},  // an expression keeps its blanks
        {"6 / 8]", "6 / 8]", false},     // so does a text with a closing bracket, which reads as none
        {"-=5", "-=5", false},
    };
    for (const auto& c : cases) {
        const auto prepared = prepareLengthText(c.input);
        ASSERT_TRUE(prepared) << c.input;
        EXPECT_EQ(str(prepared->text), c.text) << c.input;
        EXPECT_EQ(prepared->negative, c.negative) << c.input;
    }
}

TEST(Arithmetic, EvaluatesOnlyNumbersAndTheFourOperationsWithPowers) {
    EXPECT_DOUBLE_EQ(evaluateArithmetic(u"126+27"), 153);
    EXPECT_DOUBLE_EQ(evaluateArithmetic(u"(1+2)*3^2"), 27);
    EXPECT_DOUBLE_EQ(evaluateArithmetic(u"-4/8"), -0.5);
    EXPECT_DOUBLE_EQ(evaluateArithmetic(u"1.5E+2"), 150);
    EXPECT_DOUBLE_EQ(evaluateArithmetic(u""), 0);
    for (const char16_t* bad : {u"sin(1)", u"_pi", u"1<2", u"1?2:3", u"2,3", u"1+", u"()"})
        EXPECT_THROW(evaluateArithmetic(bad), MalformedExpression) << QString::fromUtf16(bad).toStdString();
    EXPECT_THROW(evaluateArithmetic(u"1/0"), NumberError);
}

}  // namespace
