/*
 * Sends notices to Qt's warning output, unquoted.
 */
#include "Notice.h"

#include <QDebug>

namespace plankora {

// Built on first call, then shared by reference.
const NoticeHandler& warningLog() {
    static const NoticeHandler log = [](const QString& message) { qWarning().noquote() << message; };
    return log;
}

}  // namespace plankora
