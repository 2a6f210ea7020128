/*
 * Turns a stored QVariant into a C++ type in two layers. number(), boolean() and date() return
 * nothing for a value they cannot read, which suits callers with a fallback. The to<T>() functions
 * for numbers, switches and dates build on them and throw instead: first for a Null, then for a
 * wrong kind, and for whole numbers also on overflow.
 */
#include "Convert.h"

#include <cmath>
#include <limits>

namespace plankora::convert {

namespace {

[[noreturn]] void mismatch() { throw RuntimeError(RuntimeError::kTypeMismatch, QStringLiteral("Type mismatch")); }

void requireValue(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        throw RuntimeError(RuntimeError::kInvalidUseOfNull, QStringLiteral("Invalid use of Null"));
}

template <class Int>
Int whole(const QVariant& v) {
    requireValue(v);
    const auto n = number(v);
    if (!n)
        mismatch();
    const double r = std::nearbyint(*n);  // halves to even, the default rounding mode
    if (r < static_cast<double>(std::numeric_limits<Int>::min()) || r > static_cast<double>(std::numeric_limits<Int>::max()))
        throw RuntimeError(6, QStringLiteral("Overflow"));
    return static_cast<Int>(r);
}

}  // namespace

std::optional<double> number(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        // True counts as -1, the same number CoreContext writes for a switch that is on.
        return v.toBool() ? -1.0 : 0.0;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return -1.0;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return 0.0;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    // A date is no number here, so to<int32_t>() of one ends in a type mismatch.
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return std::nullopt;
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    }
}

std::optional<bool> boolean(const QVariant& v) {
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    // Everything but a real bool goes by its number: the text "False" gives 0 and so false, "2"
    // gives true, "abc" gives nothing.
    const auto n = number(v);
    if (!n)
        return std::nullopt;
    return *n != 0.0;
}

std::optional<QDate> date(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    // Ten characters hold the date part alone, so "2003-12-31T08:00:00" gives 31 December 2003 and
    // the time is dropped.
    QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (d.isValid())
        return d;
    return std::nullopt;
}

template <>
bool to<bool>(const QVariant& v) {
    requireValue(v);
    const auto b = boolean(v);
    if (!b)
        mismatch();
    return *b;
}

template <>
int16_t to<int16_t>(const QVariant& v) { return whole<int16_t>(v); }

template <>
int32_t to<int32_t>(const QVariant& v) { return whole<int32_t>(v); }

template <>
float to<float>(const QVariant& v) {
    requireValue(v);
    const auto n = number(v);
    if (!n)
        mismatch();
    return static_cast<float>(*n);
}

template <>
double to<double>(const QVariant& v) {
    requireValue(v);
    const auto n = number(v);
    if (!n)
        mismatch();
    return *n;
}

template <>
QString to<QString>(const QVariant& v) {
    requireValue(v);
    // Written in ISO form so that date() can read the text back.
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

template <>
QDate to<QDate>(const QVariant& v) {
    requireValue(v);
    const auto d = date(v);
    if (!d)
        mismatch();
    return *d;
}

// The one conversion that lets a Null through, for callers who want the value just as stored.
template <>
QVariant to<QVariant>(const QVariant& v) { return v; }

}  // namespace plankora::convert
