/*
 * Turns caught exceptions into warning boxes, so that an error ends a window's command and not the
 * program. The static text functions choose the words by the exception's dynamic type, and Handle
 * and HandleRead show them. The free runCommand only reports; CommandGuard::run also compares the
 * context's count of stored changes from before the command with the count after the error. An
 * unchanged count gives the plain description, a changed one has the window read again and shows
 * partWayText. The guard releases left locks last, after any message.
 */
#include "CError.h"

#include "CoreContext.h"
#include "Locks.h"
#include "RuntimeError.h"
#include "WorkstationStores.h"

#include "core/db/DbError.h"

#include <QDebug>
#include <QScopeGuard>

namespace plankora {

QString CError::descriptionOf(const std::exception& error) {
    if (const auto* e = dynamic_cast<const RuntimeError*>(&error))
        return e->description();
    if (const auto* e = dynamic_cast<const db::DbError*>(&error))
        return e->description();
    // Other exceptions have only what(), which is read here as UTF-8.
    return QString::fromStdString(error.what());
}

QString CError::causeOf(const std::exception& error) {
    // Only a DbError keeps its cause apart from its description; for other errors the two are the
    // same text.
    if (const auto* e = dynamic_cast<const db::DbError*>(&error))
        return e->cause();
    return descriptionOf(error);
}

QString CError::readDescriptionOf(const std::exception& error) {
    if (!isDatabaseOutOfReach(error))
        return descriptionOf(error);
    return causeOf(error) + QStringLiteral(" The data could not be read. Check that the server is running and that this "
                                           "workstation's network reaches it, then try again.");
}

void CError::Handle(const QString& /*moduleAndFunction*/, const std::exception& error) {
    prompter_.message(descriptionOf(error), kAppTitle, Prompter::Icon::Warning);
}

void CError::HandleRead(const QString& /*moduleAndFunction*/, const std::exception& error) {
    prompter_.message(readDescriptionOf(error), kAppTitle, Prompter::Icon::Warning);
}

bool isDatabaseOutOfReach(const std::exception& error) {
    const auto* e = dynamic_cast<const db::DbError*>(&error);
    return e && e->number() == db::err::ServerUnreachable;
}

bool saysWhatWasStored(const std::exception& error) {
    const auto* e = dynamic_cast<const db::DbError*>(&error);
    if (!e)
        return false;
    switch (e->number()) {
    case db::err::SaveFateUnknown:
    case db::err::StoredAnswersLost:
    case db::err::TakenOver:
        return true;
    default:
        // Numbers not listed above are decided by serverGone, so a new number that tells a save's
        // fate must be covered there or listed here.
        return db::err::serverGone(e->number());
    }
}

void runCommand(Prompter& prompter, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        try {
            CError(prompter).Handle(QString(), e);
        } catch (...) {
            // A message that cannot be shown ends nothing either.
        }
    }
}

CommandGuard::CommandGuard(CoreContext& context, std::function<void()> readAgain)
    : context_(context), readAgain_(std::move(readAgain)) {}

void CommandGuard::run(const std::function<void()>& command) {
    // Must be read before the command runs: with 4 before and 4 after an error nothing was stored,
    // with 5 part of the work was.
    const quint64 storedBefore = context_.changesStored();
    // Whatever became of the command, the lock rows it or one before it
    // left go by its end whenever the database answers; what stays is left
    // for the next command, and the log says why.
    const auto releaseLeft = qScopeGuard([this] {
        // This runs in a destructor, where an escaping exception would terminate the program, so
        // failures are only logged.
        try {
            ReleaseLeftLocks(context_);
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("The record locks this workstation left were not released: %1").arg(CError::causeOf(e));
        } catch (...) {
            qWarning().noquote() << QStringLiteral("The record locks this workstation left were not released.");
        }
    });
    // Declared after releaseLeft and so destroyed before it: the locks are released once this
    // object is gone, while the error handling below still runs within its lifetime.
    const CoreContext::CommandRuns running(context_);
    try {
        // Inside the try, so it is already destroyed when the handler calls readAgain_.
        const CoreContext::SettingsReadOnce settings(context_);
        command();
    } catch (const std::exception& e) {
        try {
            if (context_.changesStored() == storedBefore) {
                CError(context_.prompter()).Handle(QString(), e);
                return;
            }
            QString unread;
            if (readAgain_) {
                // A failed second read must not hide the first error, so its cause is kept as text
                // and joined to the message.
                try {
                    readAgain_();
                } catch (const std::exception& again) {
                    unread = CError::causeOf(again);
                }
            }
            context_.prompter().message(partWayText(e, unread), kAppTitle, Prompter::Icon::Warning);
        } catch (...) {
            // A message that cannot be shown ends nothing either.
        }
    }
}

QString CommandGuard::partWayText(const std::exception& error, const QString& failedToReadAgain) {
    // A save the server kept whose answers were lost is stored whole.
    const auto* e = dynamic_cast<const db::DbError*>(&error);
    const bool storedWhole = e && e->number() == db::err::StoredAnswersLost;
    QString text = CError::causeOf(error) + QStringLiteral("\n\n") +
                   (storedWhole ? QStringLiteral("It was saved whole, but the window did not learn what was stored.")
                                : QStringLiteral("This stopped part-way: some of it had been saved already."));
    // An empty reason means no read failed: run fills it only from an exception of readAgain_.
    if (failedToReadAgain.isEmpty())
        return text + QStringLiteral(" The window now shows what is stored; look at it before you try again.");
    return text + QStringLiteral(" The window could not read what is stored now either (") + failedToReadAgain +
           QStringLiteral("): look at it once the database answers, before you try again.");
}

}  // namespace plankora
