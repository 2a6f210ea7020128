#include "InventoryTabModel.h"

#include "core/context/CoreContext.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

#include <cmath>
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"

namespace plankora::inventorytab {

namespace {

double numberIn(const QString& text) {
    try {
        return leadingValue(text);
    } catch (const NumberError&) {
        return 0;
    }
}

}  // namespace

InvDisplayMode modeOf(const CProduct& product) {
    return product.DisplayInvAsLength() ? InvDisplayMode::ByLength : InvDisplayMode::ByName;
}

RecalcResult recalcCounts(const std::array<QString, 4>& typed) {
    RecalcResult result;
    std::array<double, 4> values{};
    for (size_t i = 0; i < typed.size(); ++i) {
        values[i] = numberIn(typed[i]);
        result.counts[i] = numberText(values[i], 15);
    }
    const double available = values[0] - values[1];
    result.available = numberText(std::nearbyint(available), 15);
    result.low = values[2] > 0 && values[2] >= std::nearbyint(available);
    return result;
}

bool listedLength(const CLength& length, bool onlyWithInventory) {
    return !onlyWithInventory || length.NumberInStock() > 0 || length.NumberAllocated() > 0 || length.OrderAt() > 0 ||
           length.NumberOnOrder() > 0;
}

QString lengthCellText(double inches, CoreContext& context) {
    double read = 0;
    return FormattedOutput(singleText(static_cast<float>(inches)), context.OutputUnitType(), DefaultInput::Inches, read,
                           context.notifier());
}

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

void copyRowToLength(CLength& length, const QStringList& cells, InvDisplayMode mode, CoreContext& context) {
    auto cell = [&cells](int col) { return col < cells.size() ? cells[col] : QString(); };
    if (mode == InvDisplayMode::ByLength) {
        const QString shown = cell(kColLength);
        if (length.IsNew() || shown != lengthCellText(length.Length(), context)) {
            double inches = 0;
            FormattedOutput(shown, context.OutputUnitType(), context.DefaultInputUnitType(true), inches, context.notifier());
            length.setLength(toSingle(inches));
        }
    } else {
        length.setName(cell(kColLength));
    }
    length.setNumberInStock(toInt32(numberIn(cell(kColInStock))));
    length.setNumberAllocated(toInt16(numberIn(cell(kColAllocated))));
    length.setOrderAt(toInt16(numberIn(cell(kColOrderAt))));
    length.setNumberOnOrder(toInt32(numberIn(cell(kColOnOrder))));
}

bool lengthNeedsSaving(const CLength& length) {
    return length.IsDirty() || (length.Name().isEmpty() && length.Length() == 0);
}

bool ButtonRules::groupChangeable(const CProductGroup* group, bool newRow) const {
    if (!invRights)
        return false;
    return newRow || (group && !group->IsKVO());
}

// The maker's groups are closed to their products as to themselves.
bool ButtonRules::productsChangeable(const CProductGroup* group, bool newRow) const { return groupChangeable(group, newRow); }

bool ButtonRules::lengthsChangeable(const CProductGroup* group, const CProduct* product) const {
    return invRights && group && product && (!group->IsKVO() || product->DisplayInvAsLength());
}

bool quickChangeApplies(int row, int col, bool colEditable, int contentsFormat) {
    return row > 0 && col != kColLength && colEditable && contentsFormat != 0;
}

bool quickChangeKeepsCount(const QString& cellText, int16_t value) { return numberIn(cellText) + value >= 0; }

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

}  // namespace plankora::inventorytab
