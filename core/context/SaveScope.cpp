#include "SaveScope.h"

#include "CoreContext.h"

#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <utility>

namespace plankora {

SaveScope::SaveScope(CoreContext& context, Commits commits)
    : context_(context), outer_(context.saveScope_), save_(outer_ ? outer_->save_ : ++context.savesOpened_) {
    if (commits == Commits::InScope)
        transaction_.emplace(context.Database());
    context_.saveScope_ = this;
}

SaveScope::~SaveScope() {
    if (!open_)
        return;
    try {
        rollback();
    } catch (...) {
        // The objects are put back all the same; the transaction is over.
    }
}

void SaveScope::end() {
    open_ = false;
    context_.saveScope_ = outer_;
}

void SaveScope::commitWith(const std::function<void()>& send) {
    if (!open_)
        return;
    try {
        if (send)
            send();
        if (transaction_)
            transaction_->commit();
    } catch (const db::DbError& e) {
        const bool mayBeKept = e.number() == db::err::SaveMayBeWritten;
        const bool keptAnswersLost = e.number() == db::err::StoredAnswersLost;
        if (outer_ || !(mayBeKept || keptAnswersLost)) {
            // Nothing was kept: the objects go back to what they were.
            rollback();
            throw;
        }
        // Perhaps kept: the objects go back to what they were as well, each
        // keeping what the save gave it until the server says. Kept without
        // its answers: the same, and the objects take what it wrote at once,
        // exactly as they would once a save in doubt is found kept, since
        // the answers that would have told them are gone.
        if (keptAnswersLost)
            context_.savesInDoubt_[save_] = CoreContext::SaveInDoubt{std::nullopt, true};
        else if (const auto mark = context_.Database().lastSaveInDoubt())
            context_.savesInDoubt_[save_] = CoreContext::SaveInDoubt{*mark};
        {
            const quint64 before = std::exchange(context_.undoingInDoubt_, save_);
            const auto restore = qScopeGuard([&] { context_.undoingInDoubt_ = before; });
            rollback();
        }
        if (keptAnswersLost)
            settleObjectsOf(context_, {save_});
        throw;
    } catch (...) {
        rollback();
        throw;
    }
    end();
    if (outer_)
        for (auto& undo : undo_)
            outer_->undo_.push_back(std::move(undo));
    undo_.clear();
}

void SaveScope::rollback() {
    if (!open_)
        return;
    end();
    std::exception_ptr failure;
    try {
        if (transaction_)
            transaction_->rollback();
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
        (*it)();
    // Undone in doubt: each field the save changed now holds what it is
    // told apart from should it change before the save is settled.
    for (const auto& note : std::exchange(context_.undoneInDoubt_, {}))
        note();
    undo_.clear();
    if (failure)
        std::rethrow_exception(failure);
}

void SaveScope::remember(CoreContext& context, std::function<void()> undo) {
    if (context.saveScope_)
        context.saveScope_->undo_.push_back(std::move(undo));
}

quint64 SaveScope::inDoubtBeingUndone(CoreContext& context) { return context.undoingInDoubt_; }

void SaveScope::whenUndone(CoreContext& context, std::function<void()> note) {
    context.undoneInDoubt_.push_back(std::move(note));
}

SaveScope::EarlierSave SaveScope::earlierSave(CoreContext& context, quint64 save) {
    const auto doubt = context.savesInDoubt_.find(save);
    if (doubt == context.savesInDoubt_.end())
        return EarlierSave::Stands;
    if (!doubt->second.mark)
        return EarlierSave::Kept;
    auto& d = context.Database();
    d.settleEarlierSaves();
    const db::SaveFate fate = d.fateOfSave(*doubt->second.mark);
    if (fate == db::SaveFate::Kept)
        return EarlierSave::Kept;
    if (fate == db::SaveFate::NotKept || doubt->second.unknownTold)
        return EarlierSave::Stands;
    // Still unasked (the server not reached since), or never to be known.
    const bool never = fate == db::SaveFate::CannotBeLearned;
    doubt->second.unknownTold = never;
    const QString cause = QStringLiteral("Plankora cannot learn from the dealer database %1 whether an earlier save of this, "
                                         "whose answer the connection lost, was written%2.")
                              .arg(d.location().describe(),
                                   never ? QStringLiteral(": the server does not know of it") : QStringLiteral(" yet"));
    throw db::DbError(db::err::SaveFateUnknown,
                      cause + QStringLiteral(" Nothing was saved now. Look at what is stored, then save again: what you "
                                             "typed is kept, and is saved as it stands."),
                      cause);
}

bool SaveScope::isOpen(const CoreContext& context) { return context.saveScope_ != nullptr; }

bool SaveScope::savesToLearn(CoreContext& context) {
    return std::any_of(context.savesInDoubt_.begin(), context.savesInDoubt_.end(),
                       [](const auto& doubt) { return !doubt.second.learned; });
}

bool SaveScope::learnSavesInDoubt(CoreContext& context) {
    if (isOpen(context) || !savesToLearn(context))
        return false;
    auto& d = context.Database();
    d.settleEarlierSaves();
    std::set<quint64> learned;
    for (auto& [save, doubt] : context.savesInDoubt_) {
        if (doubt.learned)
            continue;
        const db::SaveFate fate = doubt.mark ? d.fateOfSave(*doubt.mark) : db::SaveFate::Kept;
        if (fate == db::SaveFate::Unknown)
            continue;  // still open on the server: asked again
        doubt.learned = true;
        // One that cannot be learned is told at the next save of its objects.
        if (fate != db::SaveFate::CannotBeLearned)
            learned.insert(save);
    }
    settleObjectsOf(context, learned);
    return !learned.empty();
}

void SaveScope::settleObjectsOf(CoreContext& context, const std::set<quint64>& saves) {
    if (saves.empty())
        return;
    // Settling takes an object off the list: the list is walked on a copy.
    const std::set<WrittenInDoubt*> listed = *context.writtenInDoubt_;
    for (WrittenInDoubt* object : listed)
        if (context.writtenInDoubt_->count(object))
            if (const auto save = object->save(); save && saves.count(*save))
                object->settle(context);
}

bool WrittenInDoubt::holds(quint64 save, const void* field) const {
    return written_ && written_->save == save &&
           std::any_of(written_->takes.begin(), written_->takes.end(), [field](const Take& t) { return t.field == field; });
}

void WrittenInDoubt::keep(CoreContext& context, quint64 save, Take take) {
    if (!written_ || written_->save != save)
        written_ = Written{save, {}, {}};
    written_->takes.push_back(std::move(take));
    if (listedIn_.expired()) {
        listedIn_ = context.writtenInDoubt_;
        context.writtenInDoubt_->insert(this);
    }
}

void WrittenInDoubt::forget() {
    written_.reset();
    if (const auto listed = listedIn_.lock())
        listed->erase(this);
    listedIn_.reset();
}

bool WrittenInDoubt::settle(CoreContext& context) {
    if (!written_)
        return false;
    const bool kept = SaveScope::earlierSave(context, written_->save) == SaveScope::EarlierSave::Kept;
    Written written = std::move(*written_);
    forget();
    if (kept) {
        // In the order the save made them: what it made of the object as a
        // whole (a delete) comes after its fields.
        for (auto t = written.takes.rbegin(); t != written.takes.rend(); ++t)
            if (!t->unchangedSinceUndo || t->unchangedSinceUndo())
                t->take();
    } else {
        for (const auto& putBack : written.notKept)
            putBack();
    }
    return kept;
}

bool WrittenInDoubt::whenKeptAfterAll(std::function<void()> take) {
    if (!written_)
        return false;
    // The takes run last first: this one after every field.
    written_->takes.insert(written_->takes.begin(), Take{nullptr, {}, std::move(take)});
    return true;
}

bool WrittenInDoubt::whenNotKept(std::function<void()> putBack) {
    if (!written_)
        return false;
    written_->notKept.push_back(std::move(putBack));
    return true;
}

// A new row is added without reading the table first; the row written is
// not read back (the recordset goes with the call).
int32_t writeRow(db::Database& database, const RowTable& table, int32_t& key,
                 const std::function<void(db::Recordset&)>& columns, const std::function<int32_t(const db::Recordset&)>& check,
                 MissingRow missing, const QString& returnColumn, QVariant* returned) {
    auto rs = key == -1 ? database.openTable(table.name)
                        : database.openRecordset(
                              QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(database.quoteName(table.name), table.key), {key});
    const bool add = key == -1 || (rs.eof() && missing == MissingRow::Add);
    if (add) {
        rs.addNew();
        if (key != -1)
            rs.setValue(table.key, key);
    } else {
        if (rs.eof())
            return 303;
        if (check)
            if (const int32_t code = check(rs))
                return code;
        rs.edit();
    }
    columns(rs);
    if (returned) {
        rs.updateReturning(returnColumn);
        *returned = rs.returned();
    } else {
        rs.update(db::Recordset::Reread::No);
    }
    if (add && key == -1)
        key = static_cast<int32_t>(*rs.newKey());
    return 0;
}

std::optional<int32_t> mappedSaveError(const db::DbError& error, bool mapConflict, bool mapRelatedMissing) {
    if (error.number() == db::err::WriteConflict && mapConflict)
        return 304;
    // Not a change of the record: the database was not to be had in time.
    if (error.number() == db::err::Busy && mapConflict)
        return db::err::Busy;
    if (error.number() == db::err::RelatedRecordRequired && mapRelatedMissing)
        return 302;
    return std::nullopt;
}

}  // namespace plankora
