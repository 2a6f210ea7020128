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
        if (outer_ || e.number() != db::err::SaveMayBeWritten) {
            // Nothing was kept: the objects go back to what they were.
            rollback();
            throw;
        }
        // Perhaps kept: the objects go back to what they were as well, each
        // keeping what the save gave it until the server says.
        if (const auto mark = context_.Database().lastSaveInDoubt())
            context_.savesInDoubt_[save_] = CoreContext::SaveInDoubt{*mark};
        const quint64 before = std::exchange(context_.undoingInDoubt_, save_);
        const auto restore = qScopeGuard([&] { context_.undoingInDoubt_ = before; });
        rollback();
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
    auto& d = context.Database();
    d.settleEarlierSaves();
    const db::SaveFate fate = d.fateOfSave(doubt->second.mark);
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

bool WrittenInDoubt::holds(quint64 save, const void* field) const {
    return written_ && written_->save == save &&
           std::any_of(written_->takes.begin(), written_->takes.end(), [field](const Take& t) { return t.field == field; });
}

void WrittenInDoubt::keep(quint64 save, Take take) {
    if (!written_ || written_->save != save)
        written_ = Written{save, {}};
    written_->takes.push_back(std::move(take));
}

bool WrittenInDoubt::settle(CoreContext& context) {
    if (!written_)
        return false;
    const bool kept = SaveScope::earlierSave(context, written_->save) == SaveScope::EarlierSave::Kept;
    if (kept)
        // In the order the save made them: what it made of the object as a
        // whole (a delete) comes after its fields.
        for (auto t = written_->takes.rbegin(); t != written_->takes.rend(); ++t)
            if (!t->unchangedSinceUndo || t->unchangedSinceUndo())
                t->take();
    written_.reset();
    return kept;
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
