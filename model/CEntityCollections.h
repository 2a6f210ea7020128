#pragma once

// Definitions of the collection helpers declared in CEntity.h.

#include "ModelContext.h"

#include "core/context/CError.h"
#include "core/db/Cursor.h"

#include <memory>
#include <unordered_map>

namespace plankora {

template <class Collection, class Member>
void addSavedMember(ModelContext& context, Collection& collection, const std::shared_ptr<Member>& member, int32_t id,
                    int32_t refusedCode) {
    if (id <= 0)
        throw RuntimeError(refusedCode, context.GetMessage(refusedCode));
    collection.addMember(member, Collection::keyOf(id));
}

// A parent's collection read on its first use: it is taken only once the
// read is done, so that a read that fails (the server away a moment) is made
// again at the next use, not left empty as though the parent had none.
template <class Collection, class... Key>
Collection& readOnFirstUse(std::unique_ptr<Collection>& slot, ModelContext& context, const Key&... key) {
    if (!slot) {
        auto read = std::make_unique<Collection>(context);
        read->Load(key...);
        slot = std::move(read);
    }
    return *slot;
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

// The children of many parents read in one statement: a fresh collection
// for each parent that has not read its own, the rows handed to them, and
// each then taken by its parent. A read that fails fills none of them, so
// that each parent reads its own on first use and reports what fails there.
template <class Children>
class ChildrenByParent {
public:
    void add(int32_t parentID, std::unique_ptr<Children> children) { byParent_.emplace(parentID, std::move(children)); }

    // Hands each row of the read, ordered by its parent's id (the column
    // parent of Columns), to that parent's collection; the rows of a parent
    // without one are passed over.
    template <class Columns>
    void fill(db::Database& database, const QString& sql, int Columns::*parent, const QVariantList& params = {}) {
        if (byParent_.empty())
            return;
        try {
            db::Cursor rows(database, sql, params);
            const Columns columns(rows);
            int32_t lastParent = 0;
            Children* into = nullptr;
            bool first = true;
            while (rows.next()) {
                const int32_t parentID = rows.intValue(columns.*parent);
                if (first || parentID != lastParent) {
                    first = false;
                    lastParent = parentID;
                    const auto it = byParent_.find(parentID);
                    into = it == byParent_.end() ? nullptr : it->second.get();
                }
                if (into)
                    into->addLoaded(rows, columns);
            }
        } catch (const std::exception&) {
            byParent_.clear();
        }
    }

    // The parent's collection, once; none when none was made for it or the
    // read failed.
    std::unique_ptr<Children> take(int32_t parentID) {
        const auto it = byParent_.find(parentID);
        return it == byParent_.end() ? nullptr : std::move(it->second);
    }

private:
    std::unordered_map<int32_t, std::unique_ptr<Children>> byParent_;
};

}  // namespace plankora
