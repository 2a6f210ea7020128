#pragma once

// The inventory tab's rules that need no widgets: the arithmetic of a
// stock-length row, what a row shows and what it writes back, which buttons
// the operator may use, the quick add and subtract and the totals.

#include "core/text/LengthText.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <set>

namespace plankora {

class CLength;
class CoreContext;
class CProduct;
class CProductGroup;

namespace inventorytab {

// How the stock-length grid shows its products' lengths: 0 before the first
// fill, 1 by name, 2 by length.
enum class InvDisplayMode : int16_t { None = 0, ByName = 1, ByLength = 2 };
InvDisplayMode modeOf(const CProduct& product);

// Columns of the stock-length grid.
enum InvColumn {
    kColID = 0,
    kColLength = 1,  // the length (by length) or the name (by name)
    kColAvailable = 2,
    kColInStock = 3,
    kColAllocated = 4,
    kColOrderAt = 5,
    kColOnOrder = 6,
};

// A row's counts as typed (in stock, allocated, order at, on order) brought
// to plain numbers, with the available count and the low-stock mark.
struct RecalcResult {
    std::array<QString, 4> counts;
    QString available;
    bool low = false;
};
RecalcResult recalcCounts(const std::array<QString, 4>& typed);

// Whether a stock length is listed while the grid shows only stock with
// inventory.
bool listedLength(const CLength& length, bool onlyWithInventory);
// The tab-separated cells of a stock length's row.
QString lengthRowText(const CLength& length, InvDisplayMode mode, CoreContext& context);
// The text the length column shows for a length in decimal inches.
QString lengthCellText(double inches, CoreContext& context);

// The lengths a stock length may have, in inches: the grid's editor and the
// row's save take them alike.
inline constexpr LengthRange kStockLengthRange{0, 100000};

// A row of the stock-length grid as the operator left it: its cells
// (columns 0 to 6), and those typed since the row was drawn. The others
// only show what is stored, which may have changed since they were drawn.
struct LengthRow {
    QStringList cells;
    std::set<int> typed;
    // A row of which every cell is the operator's.
    static LengthRow allTyped(const QStringList& cells);
};

// Copies a row's cells into the stock length: all of them for a new one,
// only the typed ones for one that is stored, so that a figure the row only
// shows (a count a deduction has changed since) is never written back. The
// length column, typed, is read as the length its text shows (a row whose
// counts alone changed keeps its length to the last digit instead of taking
// the rounding of the display); an empty one, one that is no length or one
// outside kStockLengthRange copies nothing and is refused: the message is
// returned (empty when the row was copied). Counts are the cells' numbers
// rounded; a number beyond a count's range raises.
QString copyRowToLength(CLength& length, const LengthRow& row, InvDisplayMode mode, CoreContext& context);
// A stock length is written when it changed, or when it has neither a name
// nor a length (so that validation refuses it).
bool lengthNeedsSaving(const CLength& length);

// What the tab shows again after a refused save of a row.
enum class Reload {
    None,       // the row alone is put back
    Grid,       // the row's grid as stored: another workstation changed the record or holds its lock
    Catalogue,  // the catalogue read again: the record, or the one it belongs to, is gone
};

// The end of saving one edited row of the tab's grids.
struct RowSave {
    bool ok = false;       // saved, or there was nothing to save
    bool written = false;  // stored now (a new record has its id)
    int32_t code = 0;      // the refusal's message number, 0 when none
    QString message;       // the refusal as the operator reads it
    bool invalid = false;  // refused by validation: nothing was written
    Reload reload = Reload::None;
};

// Saves a group row: the name as typed. A refusal because the group or
// what it belongs to changed at another workstation drops the edit.
RowSave saveGroupRow(CProductGroup& group, const QString& name, CoreContext& context);
// Saves a product row: the name as typed, in the group of the selected row.
RowSave saveProductRow(CProduct& product, const QString& name, int32_t groupID, CoreContext& context);
// Saves a stock-length row (its cells as copyRowToLength reads them) of the
// product and group given (groupID 0 when no group is selected), over the
// stock length as stored: a save of it in doubt that was kept after all is
// taken first (where the dealer database cannot say, that raises and nothing
// is copied). A refusal by validation, or because the length or what it
// belongs to changed at another workstation or was deleted, drops the edit;
// a count beyond its range raises.
RowSave saveLengthRow(CLength& length, const LengthRow& row, InvDisplayMode mode, int32_t productID, int32_t groupID,
                      CoreContext& context);

// The operator's inventory right and the maker-catalogue rules.
struct ButtonRules {
    bool invRights = false;
    // Edit and Delete of a group, and Add of its products.
    bool groupChangeable(const CProductGroup* group, bool newRow) const;
    // Add, Edit and Delete of products.
    bool productsChangeable(const CProductGroup* group, bool newRow) const;
    // Add of stock lengths (Edit and Delete besides want a data row).
    bool lengthsChangeable(const CProductGroup* group, const CProduct* product) const;
};

// Whether the quick add or subtract works on the cell: a count column the
// operator may edit, on a data row.
bool quickChangeApplies(int row, int col, bool colEditable, int contentsFormat);
// Whether adding value to the cell's count leaves it 0 or more.
bool quickChangeKeepsCount(const QString& cellText, int16_t value);

// A product's stock as total lengths in decimal inches, over every stock
// length whatever the grid shows.
struct InventoryTotals {
    double available = 0, inStock = 0, allocated = 0, onOrder = 0;
};
InventoryTotals totalsOf(CProduct& product);

// What a delete takes with it, said in its question: the stock lengths and
// the pieces in stock that go, and that the cut history stays.
QString deletionOfLength(const CLength& length);
QString deletionOfProduct(CProduct& product);
QString deletionOfGroup(CProductGroup& group);

}  // namespace inventorytab
}  // namespace plankora
