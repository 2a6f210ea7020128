#pragma once

// Definitions of the collection helpers declared in CEntity.h.

#include "ModelContext.h"

#include "core/context/CError.h"

namespace plankora {

template <class Collection, class Member>
void addSavedMember(ModelContext& context, Collection& collection, const std::shared_ptr<Member>& member, int32_t id,
                    int32_t refusedCode) {
    if (id <= 0)
        throw RuntimeError(refusedCode, context.GetMessage(refusedCode));
    collection.addMember(member, Collection::keyOf(id));
}

template <class Collection>
void saveChangedMembers(ModelContext& context, Collection& collection) {
    for (const auto& member : collection) {
        if (!member->IsDirty())
            continue;
        try {
            member->save();
        } catch (const std::exception& e) {
            const QString text = context.GetMessage(20001) + QLatin1Char('\'') + member->Name() + QStringLiteral("' (") +
                                 CError::descriptionOf(e) + QStringLiteral(").") + context.GetMessage(20002);
            if (context.prompter().ask(text, kAppTitle, Prompter::Buttons::YesNo) != Prompter::Answer::Yes)
                return;
        }
    }
}

}  // namespace plankora
