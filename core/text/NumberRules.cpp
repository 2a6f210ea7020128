#include "NumberRules.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace plankora {

namespace {

const char* describe(NumberError::Kind kind) {
    return kind == NumberError::Kind::Overflow ? "numeric overflow" : "division by zero";
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads the characters of a text one by one, stepping over blanks, the way
// the leading value sees them.
class BlankSkippingReader {
public:
    explicit BlankSkippingReader(QStringView text) : text_(text) {}
    QChar peek() {
        while (pos_ < text_.size() && text_[pos_] == u' ')
            ++pos_;
        return pos_ < text_.size() ? text_[pos_] : QChar();
    }
    void take() { ++pos_; }
    qsizetype position() const { return pos_; }
    void reset(qsizetype pos) { pos_ = pos; }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

}  // namespace

NumberError::NumberError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

double leadingValue(QStringView text) {
    BlankSkippingReader in(text);
    std::string number;
    if (in.peek() == u'+' || in.peek() == u'-') {
        if (in.peek() == u'-')
            number += '-';
        in.take();
    }
    // Significant integer digits and leading fraction zeros tell, when the
    // conversion reports a range error, whether the number was huge or tiny.
    int integerDigits = 0;
    int fractionZeros = 0;
    bool anyDigit = false;
    bool nonZeroSeen = false;
    while (isDigit(in.peek())) {
        const char d = static_cast<char>(in.peek().unicode());
        if (d != '0' || nonZeroSeen) {
            nonZeroSeen = true;
            number += d;
            ++integerDigits;
        }
        anyDigit = true;
        in.take();
    }
    if (in.peek() == u'.') {
        in.take();
        if (integerDigits == 0)
            number += '0';
        number += '.';
        while (isDigit(in.peek())) {
            const char d = static_cast<char>(in.peek().unicode());
            if (!nonZeroSeen && d == '0')
                ++fractionZeros;
            if (d != '0')
                nonZeroSeen = true;
            number += d;
            anyDigit = true;
            in.take();
        }
    }
    if (!anyDigit || !nonZeroSeen)
        return 0.0;

    long long exponent = 0;
    if (in.peek() == u'E') {
        const qsizetype mark = in.position();
        in.take();
        bool negative = false;
        if (in.peek() == u'+' || in.peek() == u'-') {
            negative = in.peek() == u'-';
            in.take();
        }
        if (isDigit(in.peek())) {
            while (isDigit(in.peek())) {
                // Saturate: anything this far out is out of range either way.
                if (exponent < 1'000'000)
                    exponent = exponent * 10 + (in.peek().unicode() - u'0');
                in.take();
            }
            if (negative)
                exponent = -exponent;
        } else {
            in.reset(mark);  // an "E" without digits ends the number
        }
    }
    if (exponent != 0)
        number += 'e' + std::to_string(exponent);

    double value = 0.0;
    const char* first = number.data();
    const char* last = first + number.size();
    if (*first == '-')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range) {
        // Decimal magnitude of the number: huge ones overflow, tiny ones read 0.
        const long long magnitude =
            integerDigits > 0 ? integerDigits - 1 + exponent : exponent - fractionZeros - 1;
        if (magnitude > 0)
            throw NumberError(NumberError::Kind::Overflow);
        return 0.0;
    }
    if (!std::isfinite(value))
        throw NumberError(NumberError::Kind::Overflow);
    return number.front() == '-' ? -value : value;
}

bool hasLeadingNumber(QStringView text) {
    BlankSkippingReader in(text);
    if (in.peek() == u'+' || in.peek() == u'-')
        in.take();
    if (in.peek() == u'.')
        in.take();
    return isDigit(in.peek());
}

namespace {

template <typename I>
I roundedToInteger(double value) {
    // nearbyint rounds in the current mode, which is to nearest with ties to
    // even; the program never changes it.
    const double r = std::nearbyint(value);
    if (!(r >= static_cast<double>(std::numeric_limits<I>::min()) &&
          r <= static_cast<double>(std::numeric_limits<I>::max())))
        throw NumberError(NumberError::Kind::Overflow);
    return static_cast<I>(r);
}

}  // namespace

std::int16_t toInt16(double value) { return roundedToInteger<std::int16_t>(value); }
std::int32_t toInt32(double value) { return roundedToInteger<std::int32_t>(value); }

std::int32_t wholePart(double value) { return roundedToInteger<std::int32_t>(std::trunc(value)); }

float toSingle(double value) {
    const float f = static_cast<float>(value);
    if (std::isinf(f) && std::isfinite(value))
        throw NumberError(NumberError::Kind::Overflow);
    return f;
}

bool isNumeric(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            digit = true;
        else if (text[i] == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

QString numberText(double value, int significantDigits) {
    if (value == 0.0)
        return QStringLiteral("0");
    // 'G' switches to the exponent form below 1E-4 and from 10^digits up, and
    // writes at least two exponent digits, as the stored texts have them.
    return QString::number(value, 'G', significantDigits);
}

QString decimalPicture(double value, int maxDecimals, QStringView decimalPoint) {
    if (!std::isfinite(value))
        throw NumberError(NumberError::Kind::Overflow);
    bool negative = value < 0;

    // Display pictures work on the number as shown to 15 significant digits,
    // so rounding follows the decimal digits an operator sees: 1.005 shows as
    // 1.01. The value is 0.DIGITS times ten to the power wholeDigits.
    std::string digits;
    int wholeDigits = 0;
    if (value != 0) {
        std::array<char, 64> buffer{};
        const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                             std::chars_format::scientific, 14);
        const std::string text(buffer.data(), end);
        const auto e = text.find('e');
        digits = text.substr(0, 1) + text.substr(2, e - 2);
        wholeDigits = std::stoi(text.substr(e + 1)) + 1;
    }

    // Round to the places shown, halves away from zero.
    const int keep = wholeDigits + maxDecimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
                digits[static_cast<std::size_t>(i--)] = '0';
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++wholeDigits;
            }
        }
    }

    auto digitAt = [&](int i) {
        return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    };
    std::string whole;
    for (int i = 0; i < wholeDigits; ++i)
        whole += digitAt(i);
    std::string fraction;
    for (int i = wholeDigits; i < wholeDigits + maxDecimals; ++i)
        fraction += digitAt(i);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (whole.find_first_not_of('0') == std::string::npos)
        whole.clear();
    // A value that rounds to nothing carries no sign.
    if (whole.empty() && fraction.empty())
        negative = false;

    QString result;
    if (negative)
        result += u'-';
    result += QString::fromLatin1(whole.data(), static_cast<qsizetype>(whole.size()));
    result += decimalPoint;
    result += QString::fromLatin1(fraction.data(), static_cast<qsizetype>(fraction.size()));
    return result;
}

QString decimalPicture(double value, int maxDecimals) {
    return decimalPicture(value, maxDecimals, QLocale().decimalPoint());
}

QString wholePicture(std::int64_t value) { return value == 0 ? QString() : QString::number(value); }

QString wholePictureOrZero(std::int64_t value) { return QString::number(value); }

}  // namespace plankora
