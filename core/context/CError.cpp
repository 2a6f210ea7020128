#include "CError.h"

#include "RuntimeError.h"
#include "WorkstationStores.h"

#include "core/db/DbError.h"

namespace plankora {

QString CError::descriptionOf(const std::exception& error) {
    if (const auto* e = dynamic_cast<const RuntimeError*>(&error))
        return e->description();
    if (const auto* e = dynamic_cast<const db::DbError*>(&error))
        return e->description();
    return QString::fromStdString(error.what());
}

void CError::Handle(const QString& /*moduleAndFunction*/, const std::exception& error) {
    prompter_.message(descriptionOf(error), kAppTitle, Prompter::Icon::Warning);
}

bool isDatabaseOutOfReach(const std::exception& error) {
    const auto* e = dynamic_cast<const db::DbError*>(&error);
    return e && e->number() == db::err::ServerUnreachable;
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

}  // namespace plankora
