#include "LengthText.h"

#include "Arithmetic.h"
#include "Notice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace plankora {

namespace {

constexpr double kMillimetersPerInch = 25.4;
constexpr float kCarryTolerance = 0.01f;

// Characters no length contains: every capital letter but those of the unit
// words (F, I, K, M, N, T) and a set of signs.
constexpr QStringView kInvalidCharacters = u"ABCDEGHJLOPQRSUVWXYZ`~!@#$%&_|\\{};:<>?";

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

// Decimal inches keep two places, and a length that is a whole number of
// sixteenths keeps the places it needs (1/8" is .125", 1/16" is .0625"): the
// inch layouts keep every length their fractions give, so a saw kerf typed
// as 1/8" is kept as typed and not as .13".
int inchPlaces(double inches) {
    const double sixteenths = inches * 16;
    return std::abs(sixteenths - std::round(sixteenths)) <= 1e-9 * std::max(1.0, std::abs(sixteenths)) ? 4 : 2;
}

QString formatFeetDecimalInches(double value) {
    std::int32_t feet = wholePart(value / 12);
    QString rest = decimalPicture(value - 12.0 * feet, inchPlaces(value - 12.0 * feet));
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
    QString text = decimalPicture(value, inchPlaces(value));
    if (text.endsWith(u',') || text.endsWith(u'.')) {
        text.chop(1);
        text = trimBlanks(text);
    }
    return text + kInchMark;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// ---- What a reading uses of a text -------------------------------------------

// The parts of a text a reader has used: each number it read and each mark,
// unit word and sign it took. A text is one length only when its reading used
// every character but the blanks, each once, read a digit, found every
// number it needs where it needs it (a mark right after its number, both
// numbers of a fraction, a bottom number of at most two digits), and its
// units stand in the order a length is written: each unit once, a larger
// before a smaller one of the same kind (feet before inches; kilometres,
// metres, millimetres). Anything else is a part left over (a second number,
// mark or unit the reading never reached, or one whose value it dropped),
// two lengths without a sign between them ("6 IN 10 FT", "1 FT 1 FT") or a
// text without a number, and such a text is no length: taking a part of it,
// or adding up its parts, would be a guess.
class TextUse {
public:
    explicit TextUse(QStringView text) : text_(text), uses_(static_cast<size_t>(text.size()), 0) {}

    QStringView text() const { return text_; }

    struct Number {
        double value = 0;
        qsizetype end = 0;  // just after the number, or where it would have begun
        bool found = false;
        qsizetype start = 0;  // where it begins
    };

    // The number at `from`, blanks before it skipped, that ends before `to`
    // (the end of the text when -1): a minus, digits, a point and its digits,
    // and an exponent as the program writes its own numbers. A number never
    // runs across a blank, and a plus is never its sign: a plus is an
    // operator, of arithmetic only. Its value is the one leadingValue reads;
    // where no number stands it is 0 and nothing is used.
    Number number(qsizetype from, qsizetype to = -1) { return scan(from, to, true); }
    // A whole count: a minus and digits.
    Number count(qsizetype from, qsizetype to = -1) { return scan(from, to, false); }

    // A number the reading cannot do without.
    Number need(const Number& number) {
        expect(number.found);
        return number;
    }
    // A part the reading cannot do without is there.
    void expect(bool there) { missing_ = missing_ || !there; }
    // The mark at `at` belongs to `number`, which stands right before it.
    void markAfter(const Number& number, qsizetype at) {
        use(at);
        missing_ = missing_ || !number.found || skipBlanks(number.end, at) != at;
    }

    // The character at `at` is used (a blank needs no use).
    void use(qsizetype at) {
        if (at >= 0 && at < text_.size() && text_[at] != u' ')
            ++uses_[static_cast<size_t>(at)];
    }
    // `word` is used where it stands at `from`, blanks before it skipped;
    // false when it does not stand there.
    bool take(qsizetype from, QStringView word) {
        from = skipBlanks(from, text_.size());
        if (!text_.mid(from).startsWith(word))
            return false;
        for (qsizetype i = 0; i < word.size(); ++i)
            use(from + i);
        return true;
    }

    bool whole() const {
        if (missing_)
            return false;
        bool digit = false;
        for (qsizetype i = 0; i < text_.size(); ++i) {
            const std::uint8_t uses = uses_[static_cast<size_t>(i)];
            if (text_[i] != u' ' && uses != 1)
                return false;
            digit = digit || isAsciiDigit(text_[i]);
        }
        return digit && unitsInWritingOrder();
    }

private:
    // The units of a length by their kind and size: a written length goes
    // from the larger unit to the smaller of one kind.
    struct WrittenUnit {
        int kind = 0;  // 0 feet and inches, 1 metric
        int size = 0;  // larger first
    };
    std::optional<WrittenUnit> unitAt(qsizetype& at) const {
        static constexpr std::pair<QStringView, WrittenUnit> kUnits[] = {
            {u"KM", {1, 0}}, {u"MM", {1, 2}}, {u"M", {1, 1}}, {u"FT", {0, 0}},
            {u"IN", {0, 1}}, {u"'", {0, 0}},  {u"\"", {0, 1}}};
        for (const auto& [word, unit] : kUnits) {
            if (text_.mid(at).startsWith(word)) {
                at += word.size();
                return unit;
            }
        }
        ++at;
        return std::nullopt;
    }
    bool unitsInWritingOrder() const {
        std::optional<WrittenUnit> last;
        for (qsizetype at = 0; at < text_.size();) {
            const std::optional<WrittenUnit> unit = unitAt(at);
            if (!unit)
                continue;
            if (last && (unit->kind != last->kind || unit->size <= last->size))
                return false;
            last = unit;
        }
        return true;
    }

    qsizetype skipBlanks(qsizetype at, qsizetype to) const {
        while (at < to && text_[at] == u' ')
            ++at;
        return at;
    }
    qsizetype digitsFrom(qsizetype at, qsizetype to) const {
        while (at < to && isAsciiDigit(text_[at]))
            ++at;
        return at;
    }

    Number scan(qsizetype from, qsizetype to, bool decimal) {
        to = to < 0 ? text_.size() : std::min(to, text_.size());
        const qsizetype start = skipBlanks(std::max<qsizetype>(from, 0), to);
        qsizetype at = start;
        if (at < to && text_[at] == u'-')
            ++at;
        const qsizetype wholeDigits = at;
        at = digitsFrom(at, to);
        bool digit = at > wholeDigits;
        if (decimal && at < to && text_[at] == u'.') {
            const qsizetype fraction = at + 1;
            const qsizetype end = digitsFrom(fraction, to);
            if (digit || end > fraction) {
                digit = true;
                at = end;
            }
        }
        if (!digit)
            return {0, start, false, start};
        if (decimal && at < to && text_[at] == u'E') {
            qsizetype exponent = at + 1;
            if (exponent < to && (text_[exponent] == u'+' || text_[exponent] == u'-'))
                ++exponent;
            const qsizetype end = digitsFrom(exponent, to);
            if (end > exponent)
                at = end;
        }
        for (qsizetype i = start; i < at; ++i)
            use(i);
        return {leadingValue(text_.mid(start, at - start)), at, true, start};
    }

    QStringView text_;
    std::vector<std::uint8_t> uses_;
    bool missing_ = false;
};

// ---- The plain readers ---------------------------------------------------------
// Each reads a trimmed, upper-cased text and records what it uses.

// The bottom number of a fraction has at most two digits, those of a ruler:
// a finer fraction ("1/128") is no length the layouts keep.
constexpr qsizetype kDenominatorDigits = 2;

// A fraction whose numerator stands from `start` to `slash` and whose
// denominator ends before `to`. Worked out only when both numbers are there.
struct Fraction {
    float value = 0;
    qsizetype end = 0;  // just after the denominator
};
Fraction fractionAt(TextUse& use, qsizetype start, qsizetype slash, qsizetype to) {
    const TextUse::Number numerator = use.need(use.count(start, slash));
    use.markAfter(numerator, slash);
    const TextUse::Number denominator = use.need(use.count(slash + 1, to));
    use.expect(denominator.end - denominator.start <= kDenominatorDigits);
    if (!numerator.found || !denominator.found)
        return {0, denominator.end};
    return {ratio(toInt16(numerator.value), toInt16(denominator.value)), denominator.end};
}

// "6 1/2", "10'6 1/2\"", "10' 1/4\"", "3/4": whole feet before a foot mark,
// whole inches, and a fraction of an inch whose numerator stands after the
// nearest blank or foot mark and whose denominator has at most two digits,
// the denominators of a ruler; an inch mark may close it.
double fractionalInchesOf(TextUse& use) {
    const QStringView text = use.text();
    const qsizetype slash = text.indexOf(u'/');
    qsizetype start = slash;
    while (start > 0 && text[start - 1] != u' ' && text[start - 1] != kFootMark)
        --start;
    const Fraction fraction = fractionAt(use, start, slash, std::min(slash + 3, text.size()));
    use.take(fraction.end, QStringView(&kInchMark, 1));

    std::int32_t feet = 0;
    std::int32_t inches = 0;
    const qsizetype foot = text.indexOf(kFootMark);
    const qsizetype blank = text.indexOf(u' ');
    if (foot >= 0) {
        const TextUse::Number number = use.count(0, foot);
        use.markAfter(number, foot);
        feet = toInt32(number.value);
    }
    if (blank >= 0) {
        if (foot >= 0) {
            const qsizetype end = text.indexOf(u' ', foot + 1);
            inches = toInt32(use.count(foot + 1, end < 0 ? -1 : end).value);
        } else {
            inches = toInt32(use.need(use.count(0, blank)).value);
        }
    }
    return static_cast<double>(wholeInches(feet, inches)) + static_cast<double>(fraction.value);
}

// "10.5'", "10.5 FT", "10'6.5\"": decimal feet with their mark or word, or
// whole feet and decimal inches after them.
double decimalFeetOf(TextUse& use) {
    const QStringView text = use.text();
    const qsizetype foot = text.indexOf(kFootMark);
    const qsizetype point = text.indexOf(u'.');
    if (foot < 0 || point < 0 || point < foot) {
        const TextUse::Number feet = use.need(use.number(0));
        if (!use.take(feet.end, QStringView(&kFootMark, 1)))
            use.take(feet.end, u"FT");
        return feet.value * 12;
    }
    const TextUse::Number feet = use.count(0, foot);
    use.markAfter(feet, foot);
    qsizetype end = text.size();
    if (text.endsWith(kInchMark))
        --end;
    const TextUse::Number inches = use.number(foot + 1, end);
    if (end < text.size())
        use.markAfter(inches, end);
    return static_cast<double>(wholeInches(toInt32(feet.value), 0)) + inches.value;
}

// A number with the unit word or mark written after it ("254 MM", "126.5\"").
double numberWith(TextUse& use, std::initializer_list<QStringView> units) {
    const TextUse::Number number = use.need(use.number(0));
    for (const QStringView unit : units)
        if (use.take(number.end, unit))
            break;
    return number.value;
}

// Inches between `from` and `to`: a number, a fraction, or whole inches and a
// fraction ("6", "1/2", "6 1/2"); nullopt when nothing stands there.
std::optional<float> inchesBetween(TextUse& use, qsizetype from, qsizetype to) {
    const QStringView text = use.text();
    while (from < to && text[from] == u' ')
        ++from;
    while (to > from && text[to - 1] == u' ')
        --to;
    if (from == to)
        return std::nullopt;
    float inches = 0;
    qsizetype part = from;
    if (const qsizetype blank = text.mid(from, to - from).indexOf(u' '); blank >= 0) {
        part = from + blank + 1;
        while (part < to && text[part] == u' ')
            ++part;
        // Whole inches count only before a fraction; any other first
        // number is left over.
        if (text.mid(part, to - part).contains(u'/'))
            inches = toSingle(use.need(use.number(from, from + blank)).value);
    }
    if (const qsizetype slash = text.mid(part, to - part).indexOf(u'/'); slash >= 0)
        return inches + fractionAt(use, part, part + slash, to).value;
    return toSingle(use.need(use.number(part, to)).value);
}

// Feet, inches and sixteenths from `from` on ("10 6 8", "10'6 1/2\"",
// "10'6\"4", "10FT", "6IN"); a bare number is in `defaultUnit`, "FEET" or
// "INCHES". Counted in single precision throughout, as the stored lengths
// were computed.
float feetInchesOf(TextUse& use, qsizetype from, QStringView defaultUnit, const NoticeHandler& notify) {
    const QStringView text = use.text();
    const QStringView body = text.mid(from);
    float feet = 0;
    float inches = 0;
    float sixteenths = 0;
    qsizetype k = text.indexOf(kFootMark, from);
    if (k < 0)
        k = text.indexOf(u' ', from);

    if (k < 0) {
        if (body.contains(u"FT")) {
            const TextUse::Number number = use.need(use.number(from));
            feet = toSingle(number.value);
            use.take(number.end, u"FT");
        } else if (body.contains(kInchMark) || body.contains(u"IN")) {
            const TextUse::Number number = use.need(use.number(from));
            inches = toSingle(number.value);
            if (!use.take(number.end, QStringView(&kInchMark, 1)))
                use.take(number.end, u"IN");
        } else if (defaultUnit.compare(u"FEET", Qt::CaseInsensitive) == 0) {
            feet = toSingle(use.number(from).value);
        } else if (defaultUnit.compare(u"INCHES", Qt::CaseInsensitive) == 0) {
            inches = toSingle(use.number(from).value);
        } else {
            notify(QStringLiteral("Invalid DefaultUnit$ in DecimalInches"));
        }
    } else {
        // The feet end at the foot mark, or at the first blank.
        const TextUse::Number number = use.need(use.number(from, k));
        if (text[k] == kFootMark)
            use.markAfter(number, k);
        feet = toSingle(number.value);
        qsizetype q = text.indexOf(kInchMark, k + 1);
        if (q < 0)
            q = text.indexOf(u' ', k + 1);
        if (!body.contains(kFootMark) && text.mid(k + 1) == QStringView(u"\"")) {
            // "6 \"": the number before the blank is inches.
            use.use(k + 1);
            inches = feet;
            feet = 0;
        } else if (q < 0) {
            inches = toSingle(use.number(k + 1).value);
        } else {
            // The inch mark, or the blank, closes the inches before it.
            const std::optional<float> between = inchesBetween(use, k + 1, q);
            use.expect(between.has_value());
            use.use(q);
            inches = between.value_or(0);
            sixteenths = toSingle(use.number(q + 1).value);
        }
    }

    float result = feet * 12.0f + inches + sixteenths / 16.0f;
    if (std::isinf(result))
        throw NumberError(NumberError::Kind::Overflow);
    return result;
}

// ---- Numbers written with unit words --------------------------------------

// A decimal number of feet with more written after its foot mark
// ("1.5' 3\"", "10.5'6"): the feet and what follows add up.
bool decimalFeetThenMore(QStringView text) {
    for (qsizetype foot = text.indexOf(kFootMark); foot >= 0; foot = text.indexOf(kFootMark, foot + 1)) {
        qsizetype i = foot;
        bool point = false;
        while (i > 0 && (isAsciiDigit(text[i - 1]) || text[i - 1] == u'.')) {
            point = point || text[i - 1] == u'.';
            --i;
        }
        if (point && i < foot && !trimBlanks(text.mid(foot + 1)).isEmpty())
            return true;
    }
    return false;
}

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
// foot mark, and decimal feet add up with what follows them ("1.5' 3\"" is
// 1' 9"). Whole inches are counted in 32 bits and fractions in single
// precision, as the feet-inch readers count them, so a text they read right
// reads the same here. What it reads it records in `use`, whose check the
// reading passes as every other does: the parts add up only where they are
// one length as written ("16 FT 3 IN", never "3 IN 16 FT" or "1 FT 1 FT").
class UnitWordReader {
public:
    explicit UnitWordReader(TextUse& use) : use_(use), text_(use.text()) {}

    // The length in inches; nullopt when the text is not written so. A
    // fraction with a unit word, or before a foot mark, in a text that is not
    // written so is no length: any other reading of it would be a guess (the
    // feet-inch readers take the number before a foot mark for whole feet).
    std::optional<double> read() {
        const bool fractionAndWord =
            text_.contains(u'/') && (text_.contains(u"FT") || text_.contains(u"IN") || text_.contains(u'M'));
        const bool fractionOfFeet = fractionBeforeFootMark(text_);
        const bool decimalFeetAndMore = decimalFeetThenMore(text_);
        const auto notWrittenSo = [&]() -> std::optional<double> {
            if (fractionAndWord || fractionOfFeet || decimalFeetAndMore)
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
        // word or a foot mark, decimal feet before inches, or feet and
        // inches given by words, or by a mark and a word.
        if (!fractionOfFeet && !decimalFeetAndMore && (!unitWord || (!fractionAndWord && terms < 2)))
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
    // Moves on to `to`, the characters passed used.
    void advanceTo(qsizetype to) {
        for (; at_ < to; ++at_)
            use_.use(at_);
    }
    QStringView digits() {
        const qsizetype start = at_;
        qsizetype end = at_;
        while (end < text_.size() && isAsciiDigit(text_[end]))
            ++end;
        advanceTo(end);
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
        advanceTo(at_ + 1);
        const QStringView denominator = digits();
        if (denominator.isEmpty() || denominator.size() > kDenominatorDigits)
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
            advanceTo(at_ + 1);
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
        advanceTo(at_ + word.size());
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

    TextUse& use_;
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

// ---- Arithmetic on lengths ------------------------------------------------

// An arithmetic length: lengths in square brackets joined by operators
// ("[10 6]+[2 3]", "[10 6]*2"), or a text after "=" ("=2*3 IN",
// "=2 FT + 3 IN", "=10' 6\""). Every length in it, a bracket's or a part
// written with marks, unit words or blanks, is read by the rules of a whole
// length; a plain number is a factor, and where it is added to a length it
// is a length in the unit of a bare number (feet beside brackets). Lengths
// add and subtract, and are multiplied or divided by numbers; a length times
// or divided by a length, a power of a length, two parts without an operator
// between them and brackets that do not pair are no length. The evaluator
// computes the value from the lengths in inches.
class LengthExpression {
public:
    LengthExpression(QStringView prepared, int defaultInputType, const NoticeHandler& notify)
        : notify_(notify) {
        QStringView body = prepared;
        if (body.startsWith(u'='))
            body = body.mid(1);
        bracketed_ = body.contains(u'[') || body.contains(u']');
        // A bracket holds a feet-and-inches length; so do the numbers beside
        // brackets, as they always have.
        bareUnit_ = bracketed_ ? DefaultInput::Feet : defaultInputType;
        tokenize(body);
    }

    // The value as a text the reader takes on with: inches with an inch mark
    // for a length, a bare number (read in the default input unit) for
    // arithmetic of plain numbers, or that number with the one unit written
    // at the end ("=100+154 MM" is 254 millimetres).
    QString evaluate() {
        if (tokens_.empty())
            malformed();  // "=" and nothing to work out
        const QString unit = unitWrittenOnceAtTheEnd();
        const Operand result = expression();
        if (pos_ != tokens_.size())
            malformed();
        const double value = evaluateArithmetic(result.expression);
        if (result.length)
            return numberText(value, 17) + kInchMark;
        return numberText(value, 15) + unit;
    }

private:
    enum class Kind { Plus, Minus, Times, Divide, Power, Open, Close, Bracket, Run };
    struct Token {
        Kind kind;
        QString text;
    };
    // A part of the expression as the evaluator computes it, and whether it
    // is a length (in inches) or a plain number.
    struct Operand {
        QString expression;
        bool length = false;
    };

    [[noreturn]] static void malformed() { throw MalformedExpression("not a length"); }

    static bool isUnitStart(QChar c) { return (c >= u'A' && c <= u'Z') || c == kFootMark || c == kInchMark; }
    static bool continuesRun(QChar c) { return isAsciiDigit(c) || c == u'.' || c == u' ' || isUnitStart(c); }

    // A slash between digits inside a part that is a length is a fraction:
    // after a whole number ("1 1/2'") or before a unit ("3/4'", "1/2 IN").
    // Otherwise it divides ("=1/3").
    static bool isFractionSlash(QStringView body, qsizetype runStart, qsizetype at) {
        if (at == runStart || !isAsciiDigit(body[at - 1]) || at + 1 >= body.size() || !isAsciiDigit(body[at + 1]))
            return false;
        if (trimBlanks(body.mid(runStart, at - runStart)).contains(u' '))
            return true;
        qsizetype after = at + 1;
        while (after < body.size() && isAsciiDigit(body[after]))
            ++after;
        while (after < body.size() && body[after] == u' ')
            ++after;
        return after < body.size() && isUnitStart(body[after]);
    }

    void tokenize(QStringView body) {
        qsizetype i = 0;
        while (i < body.size()) {
            const QChar c = body[i];
            if (c == u' ') {
                ++i;
                continue;
            }
            if (c == u'[') {
                // A bracket closes before the next opens, and every one closes.
                const qsizetype close = body.indexOf(u']', i + 1);
                if (close < 0 || body.mid(i + 1, close - i - 1).contains(u'['))
                    malformed();
                tokens_.push_back({Kind::Bracket, body.mid(i + 1, close - i - 1).toString()});
                i = close + 1;
                continue;
            }
            const Kind* op = nullptr;
            static constexpr std::pair<QChar, Kind> kOperators[] = {{u'+', Kind::Plus},  {u'-', Kind::Minus}, {u'*', Kind::Times},
                                                                    {u'/', Kind::Divide}, {u'^', Kind::Power}, {u'(', Kind::Open},
                                                                    {u')', Kind::Close}};
            for (const auto& [sign, kind] : kOperators)
                if (c == sign)
                    op = &kind;
            if (op) {
                tokens_.push_back({*op, {}});
                ++i;
                continue;
            }
            if (!continuesRun(c))
                malformed();  // a closing bracket that opened nowhere, or a second "="
            const qsizetype start = i;
            while (i < body.size() && (continuesRun(body[i]) || (body[i] == u'/' && isFractionSlash(body, start, i))))
                ++i;
            tokens_.push_back({Kind::Run, trimBlanks(body.mid(start, i - start))});
        }
    }

    static bool isPlainNumber(const QString& run) {
        bool digit = false;
        int points = 0;
        for (const QChar c : run) {
            if (isAsciiDigit(c))
                digit = true;
            else if (c == u'.')
                ++points;
            else
                return false;
        }
        return digit && points <= 1;
    }

    // "=2*3 IN", "=(2+3)*2 FT", "=100+154 MM": plain numbers with one unit
    // after the last, which is the unit of the whole. The last part becomes
    // its number and the unit is returned as the reader's suffix; empty when
    // the text is not written so.
    QString unitWrittenOnceAtTheEnd() {
        if (bracketed_ || tokens_.back().kind != Kind::Run)
            return {};
        for (size_t t = 0; t + 1 < tokens_.size(); ++t)
            if (tokens_[t].kind == Kind::Bracket || (tokens_[t].kind == Kind::Run && !isPlainNumber(tokens_[t].text)))
                return {};
        const QString& last = tokens_.back().text;
        static constexpr std::pair<QStringView, QStringView> kUnits[] = {
            {u"KM", u" KM"}, {u"MM", u" MM"}, {u"M", u" M"}, {u"FT", u" ' "}, {u"'", u" ' "}, {u"IN", u" \""}, {u"\"", u" \""}};
        for (const auto& [word, suffix] : kUnits) {
            if (!last.endsWith(word))
                continue;
            const QString number = trimBlanks(QStringView(last).chopped(word.size()));
            if (!isPlainNumber(number))
                return {};
            tokens_.back().text = number;
            return suffix.toString();
        }
        return {};
    }

    bool at(Kind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

    Operand expression() {
        Operand left = term();
        while (at(Kind::Plus) || at(Kind::Minus)) {
            const QChar sign = tokens_[pos_++].kind == Kind::Plus ? u'+' : u'-';
            Operand right = term();
            if (left.length && !right.length)
                right = asLength(right);
            else if (right.length && !left.length)
                left = asLength(left);
            left = {left.expression + sign + right.expression, left.length};
        }
        return left;
    }

    Operand term() {
        Operand left = unary();
        while (at(Kind::Times) || at(Kind::Divide)) {
            const bool times = tokens_[pos_++].kind == Kind::Times;
            const Operand right = unary();
            if (right.length && (left.length || !times))
                malformed();  // a length times a length, or divided by one
            left = {left.expression + (times ? u'*' : u'/') + right.expression, left.length || right.length};
        }
        return left;
    }

    Operand unary() {
        if (at(Kind::Plus) || at(Kind::Minus)) {
            const bool minus = tokens_[pos_++].kind == Kind::Minus;
            const Operand operand = unary();
            return {minus ? QStringLiteral("(-%1)").arg(operand.expression) : operand.expression, operand.length};
        }
        Operand base = primary();
        if (!at(Kind::Power))
            return base;
        ++pos_;
        const Operand exponent = unary();
        if (base.length || exponent.length)
            malformed();
        return {QStringLiteral("(%1^%2)").arg(base.expression, exponent.expression), false};
    }

    Operand primary() {
        if (pos_ >= tokens_.size())
            malformed();
        const Token& token = tokens_[pos_++];
        switch (token.kind) {
        case Kind::Open: {
            const Operand inner = expression();
            if (!at(Kind::Close))
                malformed();
            ++pos_;
            return {u'(' + inner.expression + u')', inner.length};
        }
        case Kind::Bracket: return lengthOperand(token.text, DefaultInput::Feet);
        case Kind::Run:
            if (isPlainNumber(token.text))
                return {u'(' + numberText(leadingValue(token.text), 17) + u')', false};
            return lengthOperand(token.text, bareUnit_);
        default: malformed();
        }
    }

    // A part read as a whole length is read; it may carry its own sign.
    Operand lengthOperand(const QString& text, int defaultInputType) {
        if (!std::any_of(text.cbegin(), text.cend(), isAsciiDigit))
            malformed();
        const std::optional<PreparedLength> prepared = prepareLengthText(text);
        if (!prepared || prepared->empty || isLengthExpression(prepared->text))
            malformed();
        QString lengthText = prepared->text;
        double inches = inchesFromText(lengthText, detectInputUnit(lengthText), defaultInputType, notify_);
        if (prepared->negative)
            inches = -inches;
        return {u'(' + numberText(inches, 17) + u')', true};
    }

    // A plain number added to a length is that many bare-number units.
    Operand asLength(const Operand& number) {
        QString one = QStringLiteral("1");
        const double unit = inchesFromText(one, LengthUnit::Default, bareUnit_, notify_);
        return {QStringLiteral("(%1*%2)").arg(number.expression, numberText(unit, 17)), true};
    }

    const NoticeHandler& notify_;
    bool bracketed_ = false;
    int bareUnit_ = DefaultInput::Feet;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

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
    TextUse use(text);
    const float inches = feetInchesOf(use, 0, defaultUnit, notify);
    return negative ? -inches : inches;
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

namespace {

// A sign, digits with at most one point, and "E" with a signed exponent.
bool isExponentNumber(QStringView text) {
    const qsizetype e = text.indexOf(u'E');
    if (e < 0)
        return false;
    QStringView exponent = text.mid(e + 1);
    if (exponent.startsWith(u'+') || exponent.startsWith(u'-'))
        exponent = exponent.mid(1);
    return isNumeric(text.left(e)) && !exponent.isEmpty() && std::all_of(exponent.begin(), exponent.end(), isAsciiDigit);
}

}  // namespace

std::optional<PreparedLength> prepareLengthText(QString text) {
    // The exponent form of numbers the program wrote itself ("1E-05"), a
    // text that is one such number; in any other text "E" is no length's.
    if (isExponentNumber(trimBlanks(text)))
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
    // Blanks count as one wherever they stand, so that "3/4  '" reads as
    // "3/4 '" does.
    for (qsizetype at = text.indexOf(u"  "); at >= 0; at = text.indexOf(u"  ", at))
        text.remove(at, 1);
    removeFirstBlankOf(text, u" '");
    removeFirstBlankOf(text, u"' ");
    removeFirstBlankOf(text, u" \"");
    if (!isLengthExpression(text)) {
        removeFirstBlankOf(text, u" /");
        removeFirstBlankOf(text, u"/ ");
    }
    prepared.text = std::move(text);
    return prepared;
}

bool isLengthExpression(const QString& prepared) {
    return prepared.contains(u'[') || prepared.contains(u']') || prepared.contains(u'=');
}

QString evaluateLengthExpression(const QString& prepared, int defaultInputType, const NoticeHandler& notify) {
    return LengthExpression(prepared, defaultInputType, notify).evaluate();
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

namespace {

// Feet and inches that may carry a sign of their own ("--10 6" is read as
// -10' 6").
float signedFeetInches(TextUse& use, int defaultInputType, const NoticeHandler& notify) {
    const QStringView text = use.text();
    qsizetype from = 0;
    const bool negative = text.startsWith(u'-');
    if (negative) {
        use.use(0);
        for (from = 1; from < text.size() && text[from] == u' ';)
            ++from;
    }
    const float inches = feetInchesOf(use, from, defaultInputType == DefaultInput::Feet ? u"FEET" : u"INCHES", notify);
    return negative ? -inches : inches;
}

double readAs(TextUse& use, LengthUnit unit, int defaultInputType, const NoticeHandler& notify) {
    const QStringView text = use.text();
    switch (unit) {
    case LengthUnit::Default:
        // Numbers apart are feet and inches, as they are without a point
        // ("1.5 3" is 1' 9").
        if (text.contains(u' '))
            return signedFeetInches(use, defaultInputType, notify);
        switch (defaultInputType) {
        case DefaultInput::Inches: return use.number(0).value;
        case DefaultInput::Feet: return use.number(0).value * 12;
        case DefaultInput::Millimeters: return use.number(0).value / kMillimetersPerInch;
        default: return use.number(0).value * 1000 / kMillimetersPerInch;
        }
    case LengthUnit::Millimeters: return numberWith(use, {u"MM"}) / kMillimetersPerInch;
    case LengthUnit::Meters: return numberWith(use, {u"M"}) * 1000 / kMillimetersPerInch;
    case LengthUnit::Kilometers: return numberWith(use, {u"KM"}) * 1000 * 1000 / kMillimetersPerInch;
    case LengthUnit::DecimalInches: return numberWith(use, {QStringView(&kInchMark, 1), u"IN"});
    case LengthUnit::FeetInchesSixteenths:
        if (text.contains(kInchMark) && !text.contains(kFootMark) && !text.contains(u' '))
            return numberWith(use, {QStringView(&kInchMark, 1)});
        return signedFeetInches(use, defaultInputType, notify);
    case LengthUnit::FeetInchesEighths: {
        // No input is recognised as eighths; read the third number so.
        const double inches = signedFeetInches(use, defaultInputType, notify);
        const double whole = std::trunc(inches);
        return whole + (inches - whole) * 2;
    }
    case LengthUnit::DecimalFeet: return decimalFeetOf(use);
    case LengthUnit::FractionalInches: return fractionalInchesOf(use);
    case LengthUnit::FeetDecimalInches:
    case LengthUnit::NotFormatted: return 0;
    }
    return 0;
}

}  // namespace

double inchesFromText(QString& text, LengthUnit unit, int defaultInputType, const NoticeHandler& notify) {
    text = trimBlanks(text);
    // The one check every reading passes: the reader used the whole text, as
    // a length is written.
    const auto whole = [&text](const TextUse& use, double inches) {
        if (!use.whole())
            throw MalformedLength(text.toStdString());
        return inches;
    };
    TextUse byUnitWords(text);
    if (const std::optional<double> inches = UnitWordReader(byUnitWords).read())
        return whole(byUnitWords, *inches);
    if (unit == LengthUnit::Default && (defaultInputType < DefaultInput::Inches || defaultInputType > DefaultInput::Meters)) {
        notify(QStringLiteral("Error: Invalid Default Input Unit Type in FormattedOutput: %1").arg(defaultInputType));
        return 0;
    }
    TextUse use(text);
    return whole(use, readAs(use, unit, defaultInputType, notify));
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
            lengthText = evaluateLengthExpression(lengthText, defaultInputType, notify);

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
        // A length too small to show in its layout shows as 0 and is 0. The
        // text as typed is no layout: its first number may be 0 ("0' 6\"").
        if (outputType != LengthUnit::NotFormatted && leadingValue(CommaToPoint(check)) == 0)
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

namespace {

bool isReading(const LengthReading& reading) { return reading.text != kInvalidLength && reading.text != kOverflowLength; }

// A bound in the unit a bare number is typed in: millimetres, metres, or
// feet and inches.
QString boundText(float bound, int defaultInputType) {
    const LengthUnit layout = defaultInputType == DefaultInput::Millimeters ? LengthUnit::Millimeters
                              : defaultInputType == DefaultInput::Meters    ? LengthUnit::Meters
                                                                            : LengthUnit::FractionalInches;
    return readLength(singleText(bound), layout, DefaultInput::Inches).text;
}

bool withinRange(double inches, const LengthRange& range) {
    try {
        const float single = toSingle(inches);
        return range.min <= single && single <= range.max;
    } catch (const NumberError&) {
        return false;
    }
}

}  // namespace

LengthEntry takeTypedLength(const QString& typed, LengthUnit layout, int defaultInputType, std::optional<LengthRange> range,
                            const NoticeHandler& notify, const LengthReadOptions& options) {
    LengthEntry entry;
    if (trimBlanks(typed).isEmpty())
        return entry;
    const LengthReading reading = readLength(typed, layout, defaultInputType, notify, options);
    if (!isReading(reading)) {
        entry.refused = true;
        entry.refusal = QStringLiteral("\"%1\" is not a length. Type it as 12' 6 1/2\", 14-3, 150in, 12.5ft, 3810mm or 3.81m.")
                            .arg(typed.trimmed());
        return entry;
    }
    entry.shown = layout == LengthUnit::NotFormatted ? typed : reading.text;
    entry.inches = reading.inches;
    if (layout != LengthUnit::NotFormatted) {
        // What the layout shows, read back, is what is kept: a length finer
        // than the layout shows is the one shown. A layout that does not
        // read back (the negative feet and inches of a difference) keeps the
        // length read.
        const LengthReading shown = readLength(reading.text, layout, defaultInputType, notify, options);
        if (isReading(shown))
            entry.inches = shown.inches;
    }
    if (range && range->min != range->max && !withinRange(entry.inches, *range)) {
        entry.refused = true;
        entry.refusal = QStringLiteral("The length must be from %1 to %2.")
                            .arg(boundText(range->min, defaultInputType), boundText(range->max, defaultInputType));
    }
    return entry;
}

QString FormattedOutput(QString text, QString outputType, int defaultInputType, double& inches, const NoticeHandler& notify) {
    inches = 0;
    LengthReading reading = readLength(std::move(text), unitTypeFromName(outputType), defaultInputType, notify);
    inches = reading.inches;
    return std::move(reading.text);
}

}  // namespace plankora
