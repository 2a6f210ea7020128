#pragma once

// Messages the length routines show the operator and then carry on (an
// unknown display unit, say). The GUI routes them to its message box through
// the program's prompter; until a handler is set they go to the warning log.

#include <QString>

#include <functional>

namespace plankora {

using NoticeHandler = std::function<void(const QString& message)>;

// Installs the handler and returns the one it replaces. An empty handler
// restores the warning log.
NoticeHandler setNoticeHandler(NoticeHandler handler);

// Passes one message to the current handler.
void notice(const QString& message);

}  // namespace plankora
