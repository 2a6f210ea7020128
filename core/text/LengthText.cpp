#include "LengthText.h"

#include "Arithmetic.h"
#include "Notice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace plankora {

namespace {

constexpr double kMillimetersPerInch = 25.4;
constexpr float kCarryTolerance = 0.01f;

// Characters no length contains: every capital letter but those of the unit
// words (F, I, K, M, N, T) and a set of signs.
constexpr QStringView kInvalidCharacters = u"ABCDEGHJLOPQRSUVWXYZ`~!@#$%&_|\\{};:<>?";

// Dropped from an evaluated expression before it is computed.
constexpr QStringView kExpressionNoise = u"=[] mMkKiInNfFtT";

const std::array<std::pair<LengthUnit, QStringView>, 11> kUnitNames{{
    {LengthUnit::Kilometers, u"KILOMETERS"},
    {LengthUnit::Millimeters, u"MILLIMETERS"},
    {LengthUnit::Meters, u"METERS"},
    {LengthUnit::FractionalInches, u"FRACTIONAL_INCHES"},
    {LengthUnit::FeetInchesSixteenths, u"FEET_INCHES_SIXTEENTHS"},
    {LengthUnit::FeetInchesEighths, u"FEET_INCHES_EIGHTHS"},
    {LengthUnit::DecimalInches, u"DECIMAL_INCHES"},
    {LengthUnit::DecimalFeet, u"DECIMAL_FEET"},
    {LengthUnit::FeetDecimalInches, u"FEET_DECIMAL_INCHES"},
    {LengthUnit::NotFormatted, u"NOT_FORMATTED"},
    {LengthUnit::Default, u"DEFAULT"},
}};

// Only blanks count as outer space, as in every text the operators type.
QString trimBlanks(QStringView text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first).toString();
}

// Removes the blank of the first occurrence of a two-character pair.
void removeFirstBlankOf(QString& text, QStringView pair) {
    const qsizetype at = text.indexOf(pair);
    if (at >= 0)
        text.remove(pair[0] == u' ' ? at : at + 1, 1);
}

std::int32_t checkedAdd(std::int32_t a, std::int32_t b) {
    std::int32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw NumberError(NumberError::Kind::Overflow);
    return sum;
}

// feet * 12 + inches in 32 bits, as whole counts of a length are kept.
std::int32_t wholeInches(std::int32_t feet, std::int32_t inches) {
    const std::int64_t total = std::int64_t{feet} * 12 + inches;
    if (total < std::numeric_limits<std::int32_t>::min() || total > std::numeric_limits<std::int32_t>::max())
        throw NumberError(NumberError::Kind::Overflow);
    return static_cast<std::int32_t>(total);
}

// A 16-bit count divided by another, in single precision.
float ratio(std::int16_t numerator, std::int16_t denominator) {
    if (denominator == 0)
        throw NumberError(NumberError::Kind::DivisionByZero);
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

QString inchesText(double inches) { return numberText(inches, 15); }

// The part of a field outside brackets that a number and its marks make up.
bool continuesOuterLength(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u' ' || c == kFootMark || c == kInchMark;
}

// A field outside brackets whose leading value is not 0 is a length in feet
// and inches too. Only its number becomes inches: a sign or operator around it
// stays, so "[10 6]+2" adds two feet instead of gluing the digits on.
QString outerFieldInInches(const QString& field) {
    qsizetype i = 0;
    while (i < field.size() && field[i] == u' ')
        ++i;
    QString sign;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-'))
        sign = field[i++];
    const qsizetype start = i;
    while (i < field.size() && continuesOuterLength(field[i]))
        ++i;
    QString length = (sign == u"-" ? sign : QString()) + field.mid(start, i - start);
    const double inches = DecimalInches(length, u"FEET");
    return (sign == u"+" ? sign : QString()) + inchesText(inches) + field.mid(i);
}

// Fields are separated by "[" and "]"; each one whose leading value is not 0
// is replaced by its length in inches. A bracket that holds something and
// opens another before it closes ("[10 6+[2 3") has no reading: its length
// and what follows it would run together into one number.
QString bracketedFieldsInInches(const QString& text) {
    QString result;
    qsizetype start = 0;
    bool insideBracket = false;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool separator = i < text.size() && (text[i] == u'[' || text[i] == u']');
        if (i < text.size() && !separator)
            continue;
        QString field = text.mid(start, i - start);
        if (insideBracket && separator && text[i] == u'[' && !trimBlanks(field).isEmpty())
            throw MalformedExpression(text.toStdString());
        if (leadingValue(field) != 0) {
            if (insideBracket) {
                const double inches = DecimalInches(field, u"FEET");
                field = inchesText(inches);
            } else {
                field = outerFieldInInches(field);
            }
        }
        result += field;
        if (separator) {
            result += text[i];
            insideBracket = text[i] == u'[';
        }
        start = i + 1;
    }
    return result;
}

QString feetInchesCounts(std::int32_t feet, std::int32_t inches, std::int32_t third) {
    return wholePictureOrZero(feet) + u' ' + wholePictureOrZero(inches) + u' ' + wholePictureOrZero(third);
}

QString formatFeetInchesSixteenths(double value, bool eighths) {
    std::int32_t feet = wholePart(value / 12);
    std::int32_t inches = wholePart(value - 12.0 * feet);
    std::int16_t sixteenths = toInt16((value - 12.0 * feet - inches) * 16);
    if (IsWithinTolerance(sixteenths, 16, kCarryTolerance)) {
        inches = checkedAdd(inches, 1);
        sixteenths = 0;
    }
    if (IsWithinTolerance(inches, 12, kCarryTolerance)) {
        inches = 0;
        feet = checkedAdd(feet, 1);
    }
    if (!eighths)
        return feetInchesCounts(feet, inches, sixteenths);

    // Eighths are the sixteenths halved, halves to even; a full inch carries
    // as the sixteenths do.
    std::int16_t count = toInt16(sixteenths / 2.0);
    if (count == 8) {
        count = 0;
        inches = checkedAdd(inches, 1);
        if (inches == 12) {
            inches = 0;
            feet = checkedAdd(feet, 1);
        }
    }
    return feetInchesCounts(feet, inches, count);
}

QString formatFractionalInches(double value) {
    std::int32_t feet = wholePart(value / 12);
    std::int32_t inches = wholePart(value - 12.0 * feet);
    if (IsWithinTolerance(inches, 12, kCarryTolerance)) {
        feet = checkedAdd(feet, 1);
        inches = 0;
    }
    std::int16_t sixteenths = toInt16((value - 12.0 * feet - inches) * 16);
    if (IsWithinTolerance(sixteenths, 16, kCarryTolerance)) {
        sixteenths = 0;
        inches = checkedAdd(inches, 1);
        if (IsWithinTolerance(inches, 12, kCarryTolerance)) {
            inches = 0;
            feet = checkedAdd(feet, 1);
        }
    }

    QString fraction;
    if (sixteenths != 0) {
        const int divisor = std::gcd(int{sixteenths}, 16);
        fraction = wholePicture(sixteenths / divisor) + u'/' + wholePicture(16 / divisor) + kInchMark;
    }
    const QString feetText = wholePicture(feet) + kFootMark;
    const QString inchesPart = wholePicture(inches);
    if (!fraction.isEmpty()) {
        if (feet != 0 && inches != 0)
            return feetText + u' ' + inchesPart + u' ' + fraction;
        if (feet != 0)
            return feetText + u' ' + fraction;
        if (inches != 0)
            return inchesPart + u' ' + fraction;
        return fraction;
    }
    if (feet != 0 && inches != 0)
        return feetText + u' ' + inchesPart + kInchMark;
    if (feet != 0)
        return feetText;
    return inchesPart + kInchMark;
}

QString formatFeetDecimalInches(double value) {
    std::int32_t feet = wholePart(value / 12);
    QString rest = decimalPicture(value - 12.0 * feet, 2);
    if (!trimBlanks(rest).isEmpty() && IsWithinTolerance(leadingValue(rest), 12.0, kCarryTolerance)) {
        feet = checkedAdd(feet, 1);
        rest.clear();
    }
    if (rest.endsWith(u',') || rest.endsWith(u'.')) {
        rest.chop(1);
        rest = trimBlanks(rest);
    }
    QString text;
    if (feet != 0)
        text = wholePicture(feet) + kFootMark;
    if (!rest.isEmpty())
        text += u' ' + rest + kInchMark;
    return text;
}

QString formatDecimalInches(double value) {
    QString text = decimalPicture(value, 2);
    if (text.endsWith(u',') || text.endsWith(u'.')) {
        text.chop(1);
        text = trimBlanks(text);
    }
    return text + kInchMark;
}

// Characters between the slash and the nearest blank or foot mark before it;
// a "-" does not end the numerator.
std::int16_t fractionNumerator(const QString& text, qsizetype slash) {
    qsizetype start = slash;
    while (start > 0 && text[start - 1] != u' ' && text[start - 1] != kFootMark)
        --start;
    return toInt16(leadingValue(QStringView(text).mid(start, slash - start)));
}

double fractionalInchesOf(const QString& text) {
    const qsizetype slash = text.indexOf(u'/');
    const std::int16_t numerator = fractionNumerator(text, slash);
    // At most two characters: the denominators of a ruler.
    const std::int16_t denominator = toInt16(leadingValue(QStringView(text).mid(slash + 1, 2)));
    const float fraction = ratio(numerator, denominator);

    std::int32_t feet = 0;
    std::int32_t inches = 0;
    const qsizetype foot = text.indexOf(kFootMark);
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0) {
        if (foot >= 0) {
            feet = toInt32(leadingValue(QStringView(text).left(foot + 1)));
            const qsizetype end = text.indexOf(u' ', foot + 1);
            const QStringView after = QStringView(text).mid(foot + 1, end < 0 ? -1 : end - foot);
            inches = toInt32(leadingValue(after));
        } else {
            inches = toInt32(leadingValue(QStringView(text).left(blank + 1)));
        }
    } else if (foot >= 0) {
        feet = toInt32(leadingValue(QStringView(text).left(foot + 1)));
    }
    return static_cast<double>(wholeInches(feet, inches)) + static_cast<double>(fraction);
}

double decimalFeetOf(QString text) {
    const qsizetype foot = text.indexOf(kFootMark);
    const qsizetype point = text.indexOf(u'.');
    if (foot < 0 || point < 0 || point < foot)
        return leadingValue(text) * 12;
    const std::int32_t feet = toInt32(leadingValue(QStringView(text).left(foot + 1)));
    if (text.endsWith(kInchMark))
        text.chop(1);
    return static_cast<double>(wholeInches(feet, 0)) + leadingValue(QStringView(text).mid(foot + 1));
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// ---- Numbers written with unit words --------------------------------------

// A fraction written straight before a foot mark ("3/4'", "1 1/2'").
bool fractionBeforeFootMark(QStringView text) {
    for (qsizetype foot = text.indexOf(kFootMark); foot >= 0; foot = text.indexOf(kFootMark, foot + 1)) {
        qsizetype i = foot;
        while (i > 0 && isAsciiDigit(text[i - 1]))
            --i;
        if (i < foot && i > 1 && text[i - 1] == u'/' && isAsciiDigit(text[i - 2]))
            return true;
    }
    return false;
}

// Reads a prepared text whose numbers each carry their unit: "1/2 IN",
// "3/4FT", "3/4'", "16'3/4 IN", "16 FT 3 1/2 IN", "1 1/2' 3\"", "1 1/2 M". A
// fraction belongs to the unit written after it, word or mark, and the whole
// number before a fraction goes with it ("1 3/4 IN" is one and three quarter
// inches). A last number without a unit after feet is inches, as after a
// foot mark. Whole inches are counted in 32 bits and fractions in single
// precision, as the feet-inch readers count them, so a text they read right
// reads the same here.
class UnitWordReader {
public:
    explicit UnitWordReader(QStringView text) : text_(text) {}

    // The length in inches; nullopt when the text is not written so. A
    // fraction with a unit word, or before a foot mark, in a text that is not
    // written so is no length: any other reading of it would be a guess (the
    // feet-inch readers take the number before a foot mark for whole feet).
    std::optional<double> read() {
        const bool fractionAndWord =
            text_.contains(u'/') && (text_.contains(u"FT") || text_.contains(u"IN") || text_.contains(u'M'));
        const bool fractionOfFeet = fractionBeforeFootMark(text_);
        const auto notWrittenSo = [&]() -> std::optional<double> {
            if (fractionAndWord || fractionOfFeet)
                throw MalformedLength(text_.toString().toStdString());
            return std::nullopt;
        };
        bool unitWord = false;
        bool afterFeet = false;
        int terms = 0;
        while (true) {
            skipBlanks();
            if (at_ == text_.size())
                break;
            const std::optional<Number> number = readNumber();
            if (!number)
                return notWrittenSo();
            skipBlanks();
            std::optional<Unit> unit = readUnit();
            if (!unit) {
                if (at_ != text_.size() || !afterFeet)
                    return notWrittenSo();
                unit = Unit::Inches;
            }
            unitWord = unitWord || lastWasWord_;
            afterFeet = *unit == Unit::Feet;
            add(*number, *unit);
            ++terms;
        }
        // Only what the other readers misread: a fraction before a unit
        // word or a foot mark, or feet and inches given by words, or by a
        // mark and a word.
        if (!fractionOfFeet && (!unitWord || (!fractionAndWord && terms < 2)))
            return notWrittenSo();
        return static_cast<double>(wholeInches_) + rest_;
    }

private:
    enum class Unit { Inches, Feet, Millimeters, Meters, Kilometers };

    // A whole number with a fraction, or a decimal number.
    struct Number {
        std::int32_t whole = 0;
        std::optional<float> fraction;
        std::optional<double> decimal;
    };

    void skipBlanks() {
        while (at_ < text_.size() && text_[at_] == u' ')
            ++at_;
    }
    QStringView digits() {
        const qsizetype start = at_;
        while (at_ < text_.size() && isAsciiDigit(text_[at_]))
            ++at_;
        return text_.mid(start, at_ - start);
    }
    bool startsFraction() const {
        qsizetype i = at_;
        while (i < text_.size() && isAsciiDigit(text_[i]))
            ++i;
        return i > at_ && i < text_.size() && text_[i] == u'/';
    }
    // The numerator and denominator as the fraction readers take them.
    std::optional<float> readFraction() {
        const QStringView numerator = digits();
        if (numerator.isEmpty() || at_ == text_.size() || text_[at_] != u'/')
            return std::nullopt;
        ++at_;
        const QStringView denominator = digits();
        if (denominator.isEmpty())
            return std::nullopt;
        return ratio(toInt16(leadingValue(numerator)), toInt16(leadingValue(denominator)));
    }
    std::optional<Number> readNumber() {
        Number number;
        if (startsFraction()) {
            number.fraction = readFraction();
            return number.fraction ? std::optional(number) : std::nullopt;
        }
        const qsizetype start = at_;
        const QStringView whole = digits();
        if (at_ < text_.size() && text_[at_] == u'.') {
            ++at_;
            if (digits().isEmpty() && whole.isEmpty())
                return std::nullopt;
            number.decimal = leadingValue(text_.mid(start, at_ - start));
            return number;
        }
        if (whole.isEmpty())
            return std::nullopt;
        number.whole = toInt32(leadingValue(whole));
        const qsizetype afterWhole = at_;
        skipBlanks();
        if (at_ > afterWhole && startsFraction()) {
            number.fraction = readFraction();
            if (!number.fraction)
                return std::nullopt;
        } else {
            at_ = afterWhole;
        }
        return number;
    }
    bool take(QStringView word) {
        if (!text_.mid(at_).startsWith(word))
            return false;
        at_ += word.size();
        return true;
    }
    std::optional<Unit> readUnit() {
        lastWasWord_ = true;
        if (take(u"KM"))
            return Unit::Kilometers;
        if (take(u"MM"))
            return Unit::Millimeters;
        if (take(u"M"))
            return Unit::Meters;
        if (take(u"FT"))
            return Unit::Feet;
        if (take(u"IN"))
            return Unit::Inches;
        lastWasWord_ = false;
        if (take(QStringView(&kFootMark, 1)))
            return Unit::Feet;
        if (take(QStringView(&kInchMark, 1)))
            return Unit::Inches;
        return std::nullopt;
    }

    void add(const Number& number, Unit unit) {
        const double fraction = number.fraction ? static_cast<double>(*number.fraction) : 0.0;
        switch (unit) {
        case Unit::Inches:
        case Unit::Feet: {
            const int perUnit = unit == Unit::Feet ? 12 : 1;
            if (number.decimal) {
                rest_ += *number.decimal * perUnit;
                return;
            }
            wholeInches_ = checkedAdd(wholeInches_, unit == Unit::Feet ? wholeInches(number.whole, 0) : number.whole);
            rest_ += fraction * perUnit;
            return;
        }
        case Unit::Millimeters:
        case Unit::Meters:
        case Unit::Kilometers: {
            const double value = number.decimal ? *number.decimal : number.whole + fraction;
            if (unit == Unit::Millimeters)
                rest_ += value / kMillimetersPerInch;
            else if (unit == Unit::Meters)
                rest_ += value * 1000 / kMillimetersPerInch;
            else
                rest_ += value * 1000 * 1000 / kMillimetersPerInch;
            return;
        }
        }
    }

    QStringView text_;
    qsizetype at_ = 0;
    bool lastWasWord_ = false;
    std::int32_t wholeInches_ = 0;
    double rest_ = 0;
};

// Builders write "14-3" for 14' 3" and "10'-6 1/2"" for 10' 6 1/2": a dash
// between the numbers of a feet-and-inches text separates them as a blank
// does. A dash anywhere else (or in a text with a unit word or a decimal
// point, whose reading would skip it) would leave part of the text unread, so
// such a text is no length. The leading sign is already taken off; a second
// one is read as the number's sign, as before.
std::optional<QString> dashesAsSeparators(QString text) {
    if (text.indexOf(u'-', 1) < 0)
        return text;
    const bool feetAndInches = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return isAsciiDigit(c) || c == u' ' || c == u'-' || c == u'/' || c == kFootMark || c == kInchMark;
    });
    if (!feetAndInches)
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != u'-')
            continue;
        const bool afterNumber = isAsciiDigit(text[i - 1]) || text[i - 1] == kFootMark;
        const bool beforeNumber = i + 1 < text.size() && isAsciiDigit(text[i + 1]);
        if (!afterNumber || !beforeNumber)
            return std::nullopt;
        text[i] = u' ';
    }
    return text;
}

}  // namespace

QString unitTypeName(LengthUnit unit) {
    for (const auto& [u, name] : kUnitNames)
        if (u == unit)
            return name.toString();
    return {};
}

std::optional<LengthUnit> unitTypeFromName(QStringView name) {
    const QString key = trimBlanks(name).toUpper();
    for (const auto& [unit, n] : kUnitNames)
        if (key == n)
            return unit;
    return std::nullopt;
}

QString CommaToPoint(QString& text) {
    text.replace(u',', u'.');
    return text;
}

double DecimalInches(QString& text, QStringView defaultUnit, const NoticeHandler& notify) {
    text = trimBlanks(text).toUpper();
    if (text.startsWith(u'['))
        text.remove(0, 1);
    if (text.endsWith(u']'))
        text.chop(1);
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = trimBlanks(QStringView(text).mid(1));
    }

    float feet = 0;
    float inches = 0;
    float sixteenths = 0;
    qsizetype k = text.indexOf(kFootMark);
    if (k < 0)
        k = text.indexOf(u' ');

    if (k < 0) {
        if (text.contains(u"FT")) {
            feet = toSingle(leadingValue(text));
        } else if (text.contains(kInchMark) || text.contains(u"IN")) {
            inches = toSingle(leadingValue(text));
        } else {
            const QString unit = defaultUnit.toString().toUpper();
            if (unit == u"FEET")
                feet = toSingle(leadingValue(text));
            else if (unit == u"INCHES")
                inches = toSingle(leadingValue(text));
            else
                notify(QStringLiteral("Invalid DefaultUnit$ in DecimalInches"));
        }
    } else {
        feet = toSingle(leadingValue(QStringView(text).left(k + 1)));
        const QStringView after = QStringView(text).mid(k + 1);
        qsizetype q = text.indexOf(kInchMark, k + 1);
        if (q < 0)
            q = text.indexOf(u' ', k + 1);
        if (!text.contains(kFootMark) && after == QStringView(u"\"")) {
            // "6 \"": the number before the blank is inches.
            inches = feet;
            feet = 0;
        } else if (q < 0) {
            inches = toSingle(leadingValue(after));
        } else {
            QString middle = trimBlanks(QStringView(text).mid(k, q - k));
            if (middle.startsWith(kFootMark))
                middle = trimBlanks(QStringView(middle).mid(1));
            const qsizetype blank = middle.indexOf(u' ');
            if (blank >= 0) {
                inches = toSingle(leadingValue(QStringView(middle).left(blank + 1)));
                middle = trimBlanks(QStringView(middle).mid(blank + 1));
            }
            const qsizetype slash = middle.indexOf(u'/');
            if (slash >= 0) {
                const std::int16_t numerator = toInt16(leadingValue(middle));
                const std::int16_t denominator = toInt16(leadingValue(QStringView(middle).mid(slash + 1)));
                inches = inches + ratio(numerator, denominator);
            } else {
                inches = toSingle(leadingValue(middle));
            }
            sixteenths = toSingle(leadingValue(QStringView(text).mid(q + 1)));
        }
    }

    // Single precision throughout, as the stored lengths were computed.
    float result = feet * 12.0f + inches + sixteenths / 16.0f;
    if (std::isinf(result))
        throw NumberError(NumberError::Kind::Overflow);
    if (negative)
        result = -result;
    return result;
}

QString OutputUnitType(int lengthDisplay, int units, const NoticeHandler& notify) {
    int code = lengthDisplay;
    if (code == 0)
        code = units == 2 ? 5 : 4;
    switch (code) {
    case 4: return unitTypeName(LengthUnit::FractionalInches);
    case 8: return unitTypeName(LengthUnit::FeetDecimalInches);
    case 1: return unitTypeName(LengthUnit::FeetInchesSixteenths);
    case 5: return unitTypeName(LengthUnit::Millimeters);
    case 6: return unitTypeName(LengthUnit::Meters);
    default:
        notify(QStringLiteral("Error: Unknown Unit Type in OutputUnitType$"));
        return {};
    }
}

int DefaultInputUnitType(int lengthDisplay, int units, bool bareNumberIsFeet) {
    switch (lengthDisplay) {
    case 1:
    case 4:
    case 8: return bareNumberIsFeet ? DefaultInput::Feet : DefaultInput::Inches;
    case 5: return DefaultInput::Millimeters;
    case 6: return DefaultInput::Meters;
    default: return units == 2 ? DefaultInput::Millimeters : DefaultInput::Inches;
    }
}

namespace {

// The count is a whole 32-bit number; the length is the count times the step
// taken back to single precision.
float roundToSteps(float& length, float step, double bias) {
    if (step == 0)
        return 0;
    const float steps = length / step;
    const std::int32_t count = toInt32(static_cast<double>(steps) - bias);
    length = toSingle(static_cast<double>(count) * static_cast<double>(step));
    return static_cast<float>(count);
}

}  // namespace

float RoundDownToMultiple(float& length, float step) { return roundToSteps(length, step, 0.49); }

float RoundToMultiple(float& length, float step) { return roundToSteps(length, step, 0.0); }

std::optional<PreparedLength> prepareLengthText(QString text) {
    // The exponent form of numbers the program wrote itself.
    if (text.contains(u'E'))
        text = decimalPicture(leadingValue(text), 14);
    CommaToPoint(text);
    text = trimBlanks(text).toUpper();

    PreparedLength prepared;
    if (text.isEmpty()) {
        prepared.empty = true;
        return prepared;
    }
    for (const QChar c : text)
        if (kInvalidCharacters.contains(c))
            return std::nullopt;

    if (text.startsWith(u'-') && !text.contains(u'=')) {
        prepared.negative = true;
        text = trimBlanks(QStringView(text).mid(1));
    }
    if (!isLengthExpression(text)) {
        std::optional<QString> separated = dashesAsSeparators(std::move(text));
        if (!separated)
            return std::nullopt;
        text = std::move(*separated);
    }
    removeFirstBlankOf(text, u" '");
    removeFirstBlankOf(text, u"' ");
    removeFirstBlankOf(text, u" \"");
    if (!isLengthExpression(text)) {
        if (text.endsWith(u']'))
            text.chop(1);
        removeFirstBlankOf(text, u" /");
        removeFirstBlankOf(text, u"/ ");
    }
    prepared.text = std::move(text);
    return prepared;
}

bool isLengthExpression(const QString& prepared) {
    return prepared.contains(u'[') || prepared.contains(u'=');
}

QString evaluateLengthExpression(const QString& prepared) {
    const bool bracketed = prepared.contains(u'[');
    QString expression = bracketed ? bracketedFieldsInInches(prepared) : prepared;
    expression = trimBlanks(expression);
    expression.removeIf([](QChar c) { return kExpressionNoise.contains(c) || c == kFootMark || c == kInchMark; });
    // The marks were taken out above; the unit they stand for is put back
    // after the value.
    QString text = numberText(evaluateArithmetic(expression), 15);

    if (bracketed)
        text += kInchMark;
    else if (prepared.contains(u"KM"))
        text += QStringLiteral(" KM");
    else if (prepared.contains(u"MM"))
        text += QStringLiteral(" MM");
    else if (prepared.contains(u'M'))
        text += QStringLiteral(" M");
    else if (prepared.contains(u"FT") || prepared.contains(kFootMark))
        text += QStringLiteral(" ' ");
    else if (prepared.contains(kInchMark) || prepared.contains(u"IN"))
        text += QStringLiteral(" \"");
    return text;
}

LengthUnit detectInputUnit(const QString& text) {
    const bool inchMark = text.contains(kInchMark);
    const bool footMark = text.contains(kFootMark);
    const bool point = text.contains(u'.');
    if (text.contains(u"KM"))
        return LengthUnit::Kilometers;
    if (text.contains(u"MM"))
        return LengthUnit::Millimeters;
    if (text.contains(u'M'))
        return LengthUnit::Meters;
    if (text.contains(u'/'))
        return LengthUnit::FractionalInches;
    if ((inchMark || footMark) && !point)
        return LengthUnit::FeetInchesSixteenths;
    if (text.contains(u"IN") || (inchMark && point && !footMark))
        return LengthUnit::DecimalInches;
    if (text.contains(u"FT") || (footMark && point))
        return LengthUnit::DecimalFeet;
    if (point)
        return LengthUnit::Default;
    if (text.contains(u' ') || text.contains(u'-'))
        return LengthUnit::FeetInchesSixteenths;
    return LengthUnit::Default;
}

double inchesFromText(QString& text, LengthUnit unit, int defaultInputType, const NoticeHandler& notify) {
    if (const std::optional<double> inches = UnitWordReader(text).read())
        return *inches;
    switch (unit) {
    case LengthUnit::Default:
        switch (defaultInputType) {
        case DefaultInput::Inches: return leadingValue(text);
        case DefaultInput::Feet:
            return text.contains(u' ') ? DecimalInches(text, u"FEET") : leadingValue(text) * 12;
        case DefaultInput::Millimeters: return leadingValue(text) / kMillimetersPerInch;
        case DefaultInput::Meters: return leadingValue(text) * 1000 / kMillimetersPerInch;
        default:
            notify(QStringLiteral("Error: Invalid Default Input Unit Type in FormattedOutput: %1").arg(defaultInputType));
            return 0;
        }
    case LengthUnit::Millimeters: return leadingValue(text) / kMillimetersPerInch;
    case LengthUnit::Meters: return leadingValue(text) * 1000 / kMillimetersPerInch;
    case LengthUnit::Kilometers: return leadingValue(text) * 1000 * 1000 / kMillimetersPerInch;
    case LengthUnit::DecimalInches: return leadingValue(text);
    case LengthUnit::FeetInchesSixteenths:
        if (text.contains(kInchMark) && !text.contains(kFootMark) && !text.contains(u' '))
            return leadingValue(text);
        return DecimalInches(text, defaultInputType == DefaultInput::Feet ? u"FEET" : u"INCHES");
    case LengthUnit::FeetInchesEighths: {
        // No input is recognised as eighths; read the third number so.
        QString sixteenths = text;
        const double inches = DecimalInches(sixteenths, defaultInputType == DefaultInput::Feet ? u"FEET" : u"INCHES");
        const double whole = std::trunc(inches);
        return whole + (inches - whole) * 2;
    }
    case LengthUnit::DecimalFeet: return decimalFeetOf(text);
    case LengthUnit::FractionalInches: return fractionalInchesOf(text);
    case LengthUnit::FeetDecimalInches:
    case LengthUnit::NotFormatted: return 0;
    }
    return 0;
}

LengthUnit displayForm(double inches, LengthUnit requested) {
    if ((requested == LengthUnit::FeetInchesSixteenths || requested == LengthUnit::FeetInchesEighths) &&
        toSingle(inches) < 12)
        return LengthUnit::FeetDecimalInches;
    if (requested == LengthUnit::FractionalInches && toSingle(inches) <= 0)
        return LengthUnit::FeetDecimalInches;
    return requested;
}

std::optional<QString> formatInches(double inches, LengthUnit form, const QString& prepared) {
    if (inches == 0)
        return QStringLiteral("0");
    switch (form) {
    case LengthUnit::NotFormatted: return prepared;
    case LengthUnit::Millimeters: return wholePicture(toInt32(inches * kMillimetersPerInch)) + QStringLiteral("mm");
    case LengthUnit::Meters: return decimalPicture(inches * kMillimetersPerInch / 1000, 3) + QStringLiteral(" m");
    case LengthUnit::FeetInchesSixteenths: return formatFeetInchesSixteenths(inches, false);
    case LengthUnit::FeetInchesEighths: return formatFeetInchesSixteenths(inches, true);
    case LengthUnit::FractionalInches: return formatFractionalInches(inches);
    case LengthUnit::FeetDecimalInches: return formatFeetDecimalInches(inches);
    case LengthUnit::DecimalInches: return formatDecimalInches(inches);
    case LengthUnit::Kilometers:
    case LengthUnit::DecimalFeet:
    case LengthUnit::Default: return std::nullopt;
    }
    return std::nullopt;
}

LengthReading readLength(QString text, std::optional<LengthUnit> outputType, int defaultInputType, const NoticeHandler& notify,
                          const LengthReadOptions& options) {
    const auto form = options.displayForm ? options.displayForm : displayForm;
    try {
        const std::optional<PreparedLength> prepared = prepareLengthText(std::move(text));
        if (!prepared)
            return {kInvalidLength, 0};
        if (prepared->empty)
            return {};
        QString lengthText = prepared->text;
        if (isLengthExpression(lengthText))
            lengthText = evaluateLengthExpression(lengthText);

        const LengthUnit unit = detectInputUnit(lengthText);
        const double value = inchesFromText(lengthText, unit, defaultInputType, notify);
        if (!std::isfinite(value))
            throw NumberError(NumberError::Kind::Overflow);

        std::optional<QString> formatted;
        if (value == 0)
            formatted = QStringLiteral("0");
        else if (outputType)
            formatted = formatInches(value, form(value, *outputType), lengthText);
        if (!formatted) {
            notify(QStringLiteral("Error: Unknown Output Display Type in FormattedOutput"));
            formatted = QString();
        }

        QString shown = trimBlanks(*formatted);
        QString check = shown;
        if (leadingValue(CommaToPoint(check)) == 0)
            return {QStringLiteral("0"), 0};
        if (value > 0 && prepared->negative)
            return {u'-' + shown, -value};
        return {shown, value};
    } catch (const MalformedExpression&) {
        return {kInvalidLength, 0};
    } catch (const MalformedLength&) {
        return {kInvalidLength, 0};
    } catch (const NumberError&) {
        return {kOverflowLength, 0};
    }
}

QString FormattedOutput(QString text, QString outputType, int defaultInputType, double& inches, const NoticeHandler& notify) {
    inches = 0;
    LengthReading reading = readLength(std::move(text), unitTypeFromName(outputType), defaultInputType, notify);
    inches = reading.inches;
    return std::move(reading.text);
}

}  // namespace plankora
