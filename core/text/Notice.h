#pragma once

// Messages the length routines show the operator and then carry on (an
// unknown display unit, say). Whoever calls them passes where the messages
// go: the context of the workstation routes them to its prompter; without
// one they go to the warning log.

#include <QString>

#include <functional>

namespace plankora {

using NoticeHandler = std::function<void(const QString& message)>;

// The handler that writes to the warning log.
const NoticeHandler& warningLog();

}  // namespace plankora
