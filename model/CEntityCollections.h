#pragma once

// Definitions of the collection helpers declared in CEntity.h.

#include "ModelContext.h"

#include "core/context/CError.h"
#include "core/db/Cursor.h"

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

// Hands each row of a read ordered by its parent's id to the collection
// intoFor(parentID) gives for that parent, or passes the parent's rows over
// when it gives none: one statement loads the children of many members.
template <class Columns, class IntoFor>
void addEachRowToItsParent(db::Cursor& rows, int parentColumn, const Columns& columns, IntoFor intoFor) {
    int32_t lastParent = 0;
    decltype(intoFor(lastParent)) into = nullptr;
    bool first = true;
    while (rows.next()) {
        const int32_t parentID = rows.intValue(parentColumn);
        if (first || parentID != lastParent) {
            first = false;
            lastParent = parentID;
            into = intoFor(parentID);
        }
        if (into)
            into->addLoaded(rows, columns);
    }
}

}  // namespace plankora
