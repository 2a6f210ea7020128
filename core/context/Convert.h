#pragma once

#include "RuntimeError.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace plankora {

// Reads a stored setting into the kind the caller holds it in, the way the
// settings stores always have: a Null fails with "Invalid use of Null", a
// value of another kind with "Type mismatch".
namespace convert {

std::optional<double> number(const QVariant& v);
std::optional<bool> boolean(const QVariant& v);
std::optional<QDate> date(const QVariant& v);

template <class T>
T to(const QVariant& v);

}  // namespace convert
}  // namespace plankora
