/*
 * Fills the cut-order list: every cut, added singly or copied from another list, becomes a new
 * object placed by length, while its product and order item stay shared.
 */
#include "cCutOrders.h"

#include "core/context/RuntimeError.h"
#include "model/COrderDetail.h"

namespace plankora {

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
    // The length must be set by now, as it decides the position.
    insertAscending(item);
    return item;
}

void cCutOrders::Copy(const cCutOrders& other) {
    const auto source = other.items_;  // the other list may be this one
    // Existing items stay; equal lengths swap order, so A, B arrive as B, A.
    for (const auto& item : source)
        Add(item->Length(), item->Qty(), item->cutProduct(), item->OrderDetail(), item->IsBlocking());
}

}  // namespace plankora
