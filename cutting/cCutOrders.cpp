#include "cCutOrders.h"

#include "core/context/RuntimeError.h"
#include "model/COrderDetail.h"

namespace plankora {

namespace {

[[noreturn]] void subscriptOutOfRange() {
    throw RuntimeError(9, QStringLiteral("Subscript out of range"));
}

// Ascending insert: before the first item whose length is at least the new one.
template <class List, class Item>
void insertAscending(List& items, Item item) {
    const float length = item->Length();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if ((*it)->Length() >= length) {
            items.insert(it, std::move(item));
            return;
        }
    }
    items.push_back(std::move(item));
}

}  // namespace

bool cCutOrder::IsBlocking() const { return orderDetail_ ? orderDetail_->IsBlocking() : blocking_; }

std::shared_ptr<CProduct> cCutOrder::Product() const { return product_ ? product_->product : nullptr; }

cCutOrderRef cCutOrders::Add(float length, int16_t qty, CutProductRef product, std::shared_ptr<COrderDetail> orderDetail,
                             bool isBlocking, const QString&) {
    auto item = std::make_shared<cCutOrder>();
    item->setLength(length);
    item->setQty(qty);
    item->setProduct(std::move(product));
    item->setOrderDetail(std::move(orderDetail));
    item->setIsBlocking(isBlocking);
    insertAscending(items_, item);
    return item;
}

void cCutOrders::Copy(const cCutOrders& other) {
    const auto source = other.items_;  // the other list may be this one
    for (const auto& item : source)
        Add(item->Length(), item->Qty(), item->cutProduct(), item->OrderDetail(), item->IsBlocking());
}

const cCutOrderRef& cCutOrders::Item(int index) const {
    if (index < 1 || index > Count())
        subscriptOutOfRange();
    return items_[static_cast<size_t>(index - 1)];
}

void cCutOrders::Remove(int index) {
    if (index < 1 || index > Count())
        subscriptOutOfRange();
    items_.erase(items_.begin() + (index - 1));
}

}  // namespace plankora
