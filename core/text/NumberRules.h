#pragma once

// The number rules every part of the system shares: how a number is read out
// of a text, how values become whole numbers, when a value no longer fits its
// type, and how numbers are written back as text. The stored lengths, counts
// and texts of the dealer's files were read and rounded by these rules and
// depend on them.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace plankora {

// A value that does not fit the type it is converted to, a number too large
// to read, or a division by zero. Callers that promise a result of their own
// ("OVERFLOW") catch it; elsewhere it reaches the operation's caller.
class NumberError : public std::runtime_error {
public:
    enum class Kind { Overflow, DivisionByZero };
    explicit NumberError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The leading value of a text: blanks are skipped wherever they stand, then an
// optional sign, digits, at most one point and its digits, and a capital "E"
// with an optional sign and digits as exponent. Reading stops at the first
// character that cannot continue the number; a text without a number is 0.
// The point is the separator whatever the locale. Throws NumberError when the
// number is beyond double range.
double leadingValue(QStringView text);

// Whether the text begins with a number as leadingValue reads it (a sign, then
// a digit or a point and a digit, blanks skipped): a word or an empty text
// reads 0 there without holding one.
bool hasLeadingNumber(QStringView text);

// Whole numbers: nearest, an exact half going to the even neighbour. A result
// outside the type's range (or a NaN) throws NumberError.
std::int16_t toInt16(double value);
std::int32_t toInt32(double value);

// The whole part: truncated toward zero into 32 bits, throwing when it does
// not fit.
std::int32_t wholePart(double value);

// A double taken at single precision; a finite value beyond the float range
// throws instead of becoming infinite.
float toSingle(double value);

// Strict number test: an optional sign, digits and at most one point, with at
// least one digit. No blanks, no exponent, no thousands separators.
bool isNumeric(QStringView text);

// A number with up to `significantDigits` significant digits, trailing zeros
// dropped, a point as separator, and the exponent form ("1E+15", "1E-05") when
// the magnitude needs more digits than that or is below 0.0001.
QString numberText(double value, int significantDigits);

// A Single written the way stored texts expect it: 7 significant digits.
inline QString singleText(float value) { return numberText(value, 7); }

// Text of a number after a display picture with up to `maxDecimals` decimal
// places and no mandatory digit ("##.##", "#######.###"): no digit before the
// point when the whole part is 0, no trailing zeros, and the point is always
// written (6 gives "6.", 0.5 gives ".5", 0 gives "."). The value is taken to
// 15 significant digits first and halves of those digits round away from
// zero. `decimalPoint` is the workstation's separator.
QString decimalPicture(double value, int maxDecimals, QStringView decimalPoint);

// The same with the workstation's decimal separator (the default QLocale).
QString decimalPicture(double value, int maxDecimals);

// Whole-number pictures: "#######" leaves a zero empty, "#######0" writes it.
QString wholePicture(std::int64_t value);
QString wholePictureOrZero(std::int64_t value);

// True when value equals target, or target lies strictly inside the band of
// `tolerance` around value. The arithmetic is done in the common type of the
// operands and at least single precision, so whole counts compare exactly.
template <typename V, typename T>
bool IsWithinTolerance(V value, T target, float tolerance) {
    static_assert(std::is_arithmetic_v<V> && std::is_arithmetic_v<T>);
    using C = std::common_type_t<V, T, float>;
    const C v = static_cast<C>(value);
    const C t = static_cast<C>(target);
    if (v == t)
        return true;
    const C tol = static_cast<C>(tolerance);
    return t < v + tol && t > v - tol;
}

}  // namespace plankora
