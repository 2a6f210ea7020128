#pragma once

#include <QString>

namespace plankora {

// The workstation's short date format, always with a four-digit year.
QString ShortDateFormat();

}  // namespace plankora
