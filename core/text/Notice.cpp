#include "Notice.h"

#include <QDebug>

#include <utility>

namespace plankora {

namespace {
NoticeHandler& currentHandler() {
    static NoticeHandler handler;
    return handler;
}
}  // namespace

NoticeHandler setNoticeHandler(NoticeHandler handler) {
    return std::exchange(currentHandler(), std::move(handler));
}

void notice(const QString& message) {
    if (const auto& handler = currentHandler())
        handler(message);
    else
        qWarning().noquote() << message;
}

}  // namespace plankora
