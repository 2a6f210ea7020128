#include "SavesInDoubtWatch.h"

#include "CError.h"
#include "CoreContext.h"
#include "Locks.h"
#include "SaveScope.h"

#include <QDebug>
#include <QMetaObject>

namespace plankora {

SavesInDoubtWatch::SavesInDoubtWatch(CoreContext& context, QObject* parent) : QObject(parent), context_(context) {
    timer_.setInterval(kLookEveryMs);
    connect(&timer_, &QTimer::timeout, this, &SavesInDoubtWatch::look);
}

SavesInDoubtWatch::~SavesInDoubtWatch() {
    if (probe_.joinable()) {
        probe_.request_stop();
        probe_.join();
    }
}

void SavesInDoubtWatch::start() { timer_.start(); }

bool SavesInDoubtWatch::waiting() const {
    return context_.DatabaseIsOpen() &&
           (SaveScope::savesToLearn(context_) || !context_.lockRows().releaseDue.empty());
}

void SavesInDoubtWatch::look() {
    if (probing_ || !waiting())
        return;
    if (!context_.Database().isServer()) {
        whenAnswering();
        return;
    }
    // The look at the server goes on beside the window; its answer comes
    // back to the window's thread.
    if (probe_.joinable())
        probe_.join();
    probing_ = true;
    probe_ = std::jthread([this, location = context_.Database().location()](std::stop_token stop) {
        const bool answers = db::Database::answersNewConnection(location, kAnswerLimitMs,
                                                                [&stop] { return !stop.stop_requested(); });
        if (!stop.stop_requested())
            QMetaObject::invokeMethod(this, [this, answers] {
                probing_ = false;
                if (answers)
                    whenAnswering();
            }, Qt::QueuedConnection);
    });
}

void SavesInDoubtWatch::whenAnswering() {
    if (!waiting() || SaveScope::isOpen(context_) || context_.Database().transactionDepth() > 0)
        return;
    try {
        // What became of the saves first: a release sent before could let
        // another workstation write over a save that proves kept.
        context_.Database().settleEarlierSaves();
        ReleaseLeftLocks(context_);
        if (context_.betweenCommands() && SaveScope::learnSavesInDoubt(context_))
            emit learned();
    } catch (const std::exception& e) {
        // Looked at again at the next round; the log says why.
        qWarning().noquote() << QStringLiteral("What became of the saves in doubt could not be learned yet: %1")
                                    .arg(CError::causeOf(e));
    }
}

}  // namespace plankora
