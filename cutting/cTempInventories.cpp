/*
 * Builds entries for the lengths that can be pulled and keeps them sorted by length, so the
 * longest is read straight from the end of the list. Both ways of adding fill the entry completely
 * before it is inserted, since its place depends on its length.
 */
#include "cTempInventories.h"

#include "core/context/RuntimeError.h"

namespace plankora {

std::shared_ptr<CProduct> cTempInventory::Product() const { return product_ ? product_->product : nullptr; }

// Before the first entry at least as long.
cTempInventoryRef cTempInventories::Add(float length, int32_t qty, CutProductRef product, const QString&,
                                        std::shared_ptr<CLength> stockLength) {
    auto item = std::make_shared<cTempInventory>();
    item->setStockLength(std::move(stockLength));
    item->setLength(length);
    item->setQty(qty);
    item->setProduct(std::move(product));
    insertAscending(item);
    return item;
}

cTempInventoryRef cTempInventories::Add(GridLength length, int32_t qty, CutProductRef product) {
    auto item = std::make_shared<cTempInventory>();
    item->setLength(length);
    item->setQty(qty);
    item->setProduct(std::move(product));
    insertAscending(item);
    return item;
}

GridLength cTempInventories::longest() const { return items_.empty() ? GridLength() : items_.back()->gridLength(); }

void cTempInventories::Copy(const cTempInventories& other) {
    // The list of pointers is copied first, so that copying a list into itself does not insert
    // into the vector being walked. Existing entries stay, and entries of equal length end up in
    // reverse order.
    const auto source = other.items_;
    for (const auto& item : source)
        Add(item->Length(), item->Qty(), item->cutProduct(), QString(), item->StockLength());
}

}  // namespace plankora
