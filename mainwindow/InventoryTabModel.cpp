/*
 * Turns an inventory grid row into a saved record, and works out the counts, totals, button rules
 * and delete warnings that go with it, without touching a widget. A save copies the row's cells
 * into the record, skips the database when nothing needs writing, then validates and stores. The
 * outcome comes back as a RowSave saying whether it was written, or why it was refused and what to
 * reload. An exception still passes through to the caller, after the record is put back if the
 * server was unreachable. The formatting that fills a length cell is also used to detect an edit
 * to it, so the two must stay the same.
 */
#include "InventoryTabModel.h"

#include "core/context/CoreContext.h"
#include "core/db/DbError.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

#include "model/CEntity.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"

#include <cmath>
#include <functional>

namespace plankora::inventorytab {

namespace {

// Text that cannot be read as a number counts as 0, so an empty or garbled count cell never stops
// a recalculation or a save by itself.
double numberIn(const QString& text) {
    try {
        return leadingValue(text);
    } catch (const NumberError&) {
        return 0;
    }
}

// What a refused save shows again. A refused lock on saving reloads only
// where the record's own lock is taken for it (the stock lengths).
Reload reloadAfter(int32_t code, bool lockRefusalReloads) {
    switch (code) {
    case CEntity::kRelatedMissing:
    case CEntity::kDeletedByOther:
    case CEntity::kDeletedByOwnDelete: return Reload::Catalogue;
    case CEntity::kChangedByOther: return Reload::Grid;
    case CEntity::kLockRefusedOnSave: return lockRefusalReloads ? Reload::Grid : Reload::None;
    default: return Reload::None;
    }
}

// An invalid result means the row's own values were refused; otherwise the refusal came from the
// save. Code 0 is used when there is a message but no numbered error.
RowSave refusedBy(int32_t code, QString message, bool invalid, Reload reload = Reload::None) {
    RowSave r;
    r.code = code;
    r.message = std::move(message);
    r.invalid = invalid;
    r.reload = reload;
    return r;
}

// With written false the row is fine as it stands and nothing went to the database.
RowSave saved(bool written) {
    RowSave r;
    r.ok = true;
    r.written = written;
    return r;
}

}  // namespace

namespace {

// A group's or product's row once its name is in: written when it changed
// or has no name (which validation then refuses).
// Runs a row's save; when the dealer database cannot be reached, the object
// is put back to what it held before the row's values went into it, since it
// cannot be read again: what was typed stays only in the grid, marked as not
// saved, and nothing unsaved reaches the rest of the program.
template <class Save>
RowSave keepingStoredOutOfReach(Save save, const std::function<void()>& putBack) {
    try {
        return save();
    } catch (const db::DbError& e) {
        // Other database errors are rethrown without putting anything back, so the object then
        // still holds the row's values.
        if (e.number() == db::err::ServerUnreachable)
            putBack();
        throw;
    }
}

// Shared by groups and products, whose save and cancel calls take different arguments and so come
// in as callables. The caller must set the row's values first, because the dirty check decides
// whether anything is written. A failed validation leaves those values in the record.
template <class Record, class Save, class Cancel>
RowSave saveNamedRow(Record& record, Save save, Cancel cancel, CoreContext& context) {
    if (!record.IsDirty() && !record.Name().isEmpty())
        return saved(false);
    if (const int32_t code = record.Validate())
        return refusedBy(code, context.GetMessage(code), true);
    if (const int32_t code = save()) {
        // The message is built before cancel runs, while the record still holds the values that
        // were refused.
        RowSave r = refusedBy(code, context.ErrMsg(code, &record), false, reloadAfter(code, false));
        if (r.reload != Reload::None)
            cancel();
        return r;
    }
    return saved(true);
}

}  // namespace

RowSave saveGroupRow(CProductGroup& group, const QString& name, CoreContext& context) {
    // Copied before setName overwrites it; this copy is what goes back when the server is
    // unreachable.
    const QString stored = group.Name();
    return keepingStoredOutOfReach(
        [&] {
            group.setName(name);
            return saveNamedRow(group, [&group] { return group.save(); }, [&group] { group.CancelEdit(); }, context);
        },
        [&] { group.setName(stored); });
}

// The name and the group are set together and put back together, so a product is not left with its
// old name under a new group.
RowSave saveProductRow(CProduct& product, const QString& name, int32_t groupID, CoreContext& context) {
    const QString stored = product.Name();
    const int32_t storedGroup = product.ProductGroupID();
    return keepingStoredOutOfReach(
        [&] {
            product.setName(name);
            product.setProductGroupID(groupID);
            return saveNamedRow(
                product, [&product] { return product.save(false); }, [&product] { product.CancelEdit(false); }, context);
        },
        [&] {
            product.setName(stored);
            product.setProductGroupID(storedGroup);
        });
}

// Unlike a group or product, a stock length that fails validation has its edit cancelled, so the
// object drops the typed values. A refused save cancels only when the grid is to be reloaded.
RowSave saveLengthRow(CLength& length, const LengthRow& row, InvDisplayMode mode, int32_t productID, int32_t groupID,
                      CoreContext& context) {
    // An earlier save of this length is settled before the snapshot is taken, since the snapshot
    // is what restore returns to if the server cannot be reached.
    length.settleOwnSave();
    const CLength::SavedState stored = length.savedState();
    return keepingStoredOutOfReach(
        [&] {
            // A refusal here comes from the length cell, which is copied before any other, so the
            // object is still unchanged and needs no cancel.
            if (const QString refusal = copyRowToLength(length, row, mode, context); !refusal.isEmpty())
                return refusedBy(0, refusal, true);
            length.setProductID(productID);
            // A group of 0 leaves the length's own group as it is.
            if (groupID != 0)
                length.setProductGroupID(groupID);
            if (!lengthNeedsSaving(length))
                return saved(false);
            if (const int32_t code = length.Validate()) {
                length.CancelEdit(false);
                return refusedBy(code, context.ErrMsg(code, &length), true);
            }
            if (const int32_t code = length.save(false)) {
                RowSave r = refusedBy(code, context.ErrMsg(code, &length), false, reloadAfter(code, true));
                if (r.reload != Reload::None)
                    length.CancelEdit(false);
                return r;
            }
            return saved(true);
        },
        [&] { length.restore(stored); });
}

InvDisplayMode modeOf(const CProduct& product) {
    return product.DisplayInvAsLength() ? InvDisplayMode::ByLength : InvDisplayMode::ByName;
}

// The inputs are in stock, allocated, order at and on order, in that order. With 10, 4, 6 and 0,
// available is 10 - 4 = 6, and the row is low because 6 has reached the order point of 6.
RecalcResult recalcCounts(const std::array<QString, 4>& typed) {
    RecalcResult result;
    std::array<double, 4> values{};
    for (size_t i = 0; i < typed.size(); ++i) {
        values[i] = numberIn(typed[i]);
        result.counts[i] = numberText(values[i], 15);
    }
    const double available = values[0] - values[1];
    result.available = numberText(std::nearbyint(available), 15);
    // An order point of 0 or less switches the low mark off, even when nothing is available. The
    // comparison uses the rounded figure, so the mark agrees with the number shown.
    result.low = values[2] > 0 && values[2] >= std::nearbyint(available);
    return result;
}

// With the filter on, one count above zero is enough to list the length, so one with no stock but
// an order point still shows.
bool listedLength(const CLength& length, bool onlyWithInventory) {
    return !onlyWithInventory || length.NumberInStock() > 0 || length.NumberAllocated() > 0 || length.OrderAt() > 0 ||
           length.NumberOnOrder() > 0;
}

// The value is narrowed to single precision before formatting, and copyRowToLength compares cells
// with this text. A change here would make untouched length cells look edited.
QString lengthCellText(double inches, CoreContext& context) {
    double read = 0;
    return FormattedOutput(singleText(static_cast<float>(inches)), context.OutputUnitType(), DefaultInput::Inches, read,
                           context.notifier());
}

// The tab-separated order must match the grid's columns: id, length or name, available, in stock,
// allocated, order at, on order. Available is derived here and is not read back on saving.
QString lengthRowText(const CLength& length, InvDisplayMode mode, CoreContext& context) {
    const QString first = mode == InvDisplayMode::ByLength ? lengthCellText(length.Length(), context) : length.Name();
    return QStringList{QString::number(length.LengthsID()),
                       first,
                       QString::number(length.NumberInStock() - length.NumberAllocated()),
                       QString::number(length.NumberInStock()),
                       QString::number(length.NumberAllocated()),
                       QString::number(length.OrderAt()),
                       QString::number(length.NumberOnOrder())}
        .join(QLatin1Char('\t'));
}

// Marks each column as typed, so that copying the row takes all the cells it reads, even for a
// stored length.
LengthRow LengthRow::allTyped(const QStringList& cells) {
    LengthRow row{cells, {}};
    for (int col = 0; col < cells.size(); ++col)
        row.typed.insert(col);
    return row;
}

// Returns an empty string when the row was taken, otherwise the reason for refusing it. For a
// stored length only typed columns are copied, so a count that changed in the object since the row
// was filled is not overwritten by the old cell.
QString copyRowToLength(CLength& length, const LengthRow& row, InvDisplayMode mode, CoreContext& context) {
    // A row with too few cells reads as empty text, which the count columns take as 0.
    auto cell = [&row](int col) { return col < row.cells.size() ? row.cells[col] : QString(); };
    const bool isNew = length.IsNew();
    auto taken = [&](int col) { return isNew || row.typed.count(col) > 0; };
    if (taken(kColLength)) {
        if (mode == InvDisplayMode::ByLength) {
            const QString shown = cell(kColLength);
            // Text equal to what the grid would show is not parsed, because the shown text may be
            // rounded and reading it back could alter the stored length.
            if (isNew || shown != lengthCellText(length.Length(), context)) {
                if (shown.trimmed().isEmpty())
                    return QStringLiteral("A length is required for this stock length.");
                const LengthEntry entry = context.TakeTypedLength(shown, true, kStockLengthRange);
                if (entry.refused)
                    return entry.refusal;
                length.setLength(toSingle(entry.inches));
            }
        } else {
            length.setName(cell(kColLength));
        }
    }
    if (taken(kColInStock))
        length.setNumberInStock(toInt32(numberIn(cell(kColInStock))));
    // Allocated and order at are held in 16 bits, while in stock and on order have 32, hence the
    // different conversions.
    if (taken(kColAllocated))
        length.setNumberAllocated(toInt16(numberIn(cell(kColAllocated))));
    if (taken(kColOrderAt))
        length.setOrderAt(toInt16(numberIn(cell(kColOrderAt))));
    if (taken(kColOnOrder))
        length.setNumberOnOrder(toInt32(numberIn(cell(kColOnOrder))));
    return {};
}

// A length with neither name nor size goes on even when unchanged, so that validation gets to
// judge it instead of it passing as already saved.
bool lengthNeedsSaving(const CLength& length) {
    return length.IsDirty() || (length.Name().isEmpty() && length.Length() == 0);
}

// A new row may be edited before it has a group object, so a null group is accepted there and
// refused elsewhere.
bool ButtonRules::groupChangeable(const CProductGroup* group, bool newRow) const {
    if (!invRights)
        return false;
    return newRow || (group && !group->IsKVO());
}

// The maker's groups are closed to their products as to themselves.
bool ButtonRules::productsChangeable(const CProductGroup* group, bool newRow) const { return groupChangeable(group, newRow); }

// In a group where IsKVO is true, lengths stay editable just for products whose inventory is shown
// by length. Both a group and a product must be selected.
bool ButtonRules::lengthsChangeable(const CProductGroup* group, const CProduct* product) const {
    return invRights && group && product && (!group->IsKVO() || product->DisplayInvAsLength());
}

bool quickChangeApplies(int row, int col, bool colEditable, int contentsFormat) {
    return row > 0 && col != kColLength && colEditable && contentsFormat != 0;
}

// The change is signed and may bring the count down to exactly 0: a cell of 5 accepts -5 but not
// -6.
bool quickChangeKeepsCount(const QString& cellText, int16_t value) { return numberIn(cellText) + value >= 0; }

// Totals are inches of material, not pieces: 10 in stock with 4 allocated at 120 inches adds 1200
// in stock, 480 allocated and 720 available. Over-allocated lengths count negatively and lower the
// available total.
InventoryTotals totalsOf(CProduct& product) {
    InventoryTotals totals;
    for (const auto& length : product.Lengths()) {
        const double inches = length->Length();
        totals.available += static_cast<double>(length->NumberInStock() - length->NumberAllocated()) * inches;
        totals.inStock += static_cast<double>(length->NumberInStock()) * inches;
        totals.allocated += static_cast<double>(length->NumberAllocated()) * inches;
        totals.onOrder += static_cast<double>(length->NumberOnOrder()) * inches;
    }
    return totals;
}

namespace {

QString counted(int64_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

const QString kHistoryKept = QStringLiteral("The cut history keeps what was cut from them.");

struct Stock {
    int64_t lengths = 0, pieces = 0;
};
// Lengths without stock are still counted as lengths, since they are deleted too. A negative stock
// count is taken as 0 so that it cannot hide pieces of another length, and the 64-bit sum leaves
// room for many large counts.
Stock stockOf(CProduct& product) {
    Stock s;
    for (const auto& length : product.Lengths()) {
        ++s.lengths;
        s.pieces += std::max<int32_t>(length->NumberInStock(), 0);
    }
    return s;
}
QString stockText(const Stock& s) {
    return counted(s.lengths, "stock length", "stock lengths") + QStringLiteral(" with ") +
           counted(s.pieces, "piece", "pieces") + QStringLiteral(" in stock");
}

}  // namespace

QString deletionOfLength(const CLength& length) {
    const int32_t pieces = std::max<int32_t>(length.NumberInStock(), 0);
    QString text = pieces > 0 ? counted(pieces, "piece is", "pieces are") +
                                    QStringLiteral(" in stock: they leave the inventory with it.")
                              : QStringLiteral("No pieces are in stock.");
    return text + QLatin1Char(' ') + QStringLiteral("The cut history keeps what was cut from it.");
}

QString deletionOfProduct(CProduct& product) {
    return QStringLiteral("Going with it: ") + stockText(stockOf(product)) + QStringLiteral(". ") + kHistoryKept;
}

// Adds up the stock of each product in the group, so the warning covers everything that goes with
// it. Two products with 3 and 2 lengths read as "2 products, 5 stock lengths" followed by the
// pieces.
QString deletionOfGroup(CProductGroup& group) {
    Stock all;
    int64_t products = 0;
    for (const auto& product : group.Products()) {
        ++products;
        const Stock s = stockOf(*product);
        all.lengths += s.lengths;
        all.pieces += s.pieces;
    }
    return QStringLiteral("Going with it: ") + counted(products, "product", "products") + QStringLiteral(", ") +
           stockText(all) + QStringLiteral(". ") + kHistoryKept;
}

}  // namespace plankora::inventorytab
