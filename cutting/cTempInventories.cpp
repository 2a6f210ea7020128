#include "cTempInventories.h"

#include "core/context/RuntimeError.h"

namespace plankora {

namespace {

[[noreturn]] void subscriptOutOfRange() {
    throw RuntimeError(9, QStringLiteral("Subscript out of range"));
}

}  // namespace

std::shared_ptr<CProduct> cTempInventory::Product() const { return product_ ? product_->product : nullptr; }

// Before the first entry at least as long.
cTempInventoryRef cTempInventories::Add(float length, int32_t qty, CutProductRef product, const QString&,
                                        std::shared_ptr<CLength> stockLength) {
    auto item = std::make_shared<cTempInventory>();
    item->setStockLength(std::move(stockLength));
    item->setLength(length);
    item->setQty(qty);
    item->setProduct(std::move(product));
    auto it = items_.begin();
    while (it != items_.end() && (*it)->Length() < length)
        ++it;
    items_.insert(it, item);
    return item;
}

float cTempInventories::GetLongest() const { return items_.empty() ? 0.0f : items_.back()->Length(); }

void cTempInventories::Copy(const cTempInventories& other) {
    const auto source = other.items_;
    for (const auto& item : source)
        Add(item->Length(), item->Qty(), item->cutProduct(), QString(), item->StockLength());
}

const cTempInventoryRef& cTempInventories::Item(int index) const {
    if (index < 1 || index > Count())
        subscriptOutOfRange();
    return items_[static_cast<size_t>(index - 1)];
}

void cTempInventories::Remove(int index) {
    if (index < 1 || index > Count())
        subscriptOutOfRange();
    items_.erase(items_.begin() + (index - 1));
}

}  // namespace plankora
