#pragma once

#include "CutProduct.h"
#include "GridLength.h"
#include "OneBasedList.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plankora {

class CProduct;
class COrderDetail;

// One ordered cut length with the pieces still to cut and the order item it
// serves. For a blocking order the length is the lineal length of blocking
// still to cut and the quantity 1. Shared: the cut-order list and every
// pattern that holds the cut see the same object.
class cCutOrder {
public:
    float Length() const { return length_.inches(); }
    void setLength(float length) { length_ = GridLength(length); }
    // The length as the engine reckons with it.
    GridLength gridLength() const { return length_; }
    void setLength(GridLength length) { length_ = length; }
    int16_t Qty() const { return qty_; }
    void setQty(int16_t qty) { qty_ = qty; }

    // The product's cutting values and its catalogue object.
    const CutProductRef& cutProduct() const { return product_; }
    std::shared_ptr<CProduct> Product() const;
    void setProduct(CutProductRef product) { product_ = std::move(product); }

    const std::shared_ptr<COrderDetail>& OrderDetail() const { return orderDetail_; }
    void setOrderDetail(std::shared_ptr<COrderDetail> detail) { orderDetail_ = std::move(detail); }
    // The order item's blocking flag; without an order item, the flag the cut
    // order was made with.
    bool IsBlocking() const;
    void setIsBlocking(bool blocking) { blocking_ = blocking; }

    // Takes over the length and quantity of another cut order only.
    void Copy(const cCutOrder& other) {
        length_ = other.length_;
        qty_ = other.qty_;
    }

private:
    GridLength length_;
    int16_t qty_ = 0;
    bool blocking_ = false;
    CutProductRef product_;
    std::shared_ptr<COrderDetail> orderDetail_;
};

using cCutOrderRef = std::shared_ptr<cCutOrder>;

// Cut orders in ascending length, as long as no length is changed in place
// (nothing sorts the list again). Positions count from 1.
class cCutOrders : public OneBasedList<cCutOrder> {
public:
    // Inserts before the first item at least as long, so among equal lengths
    // the newest comes first. The key is not used.
    cCutOrderRef Add(float length, int16_t qty, CutProductRef product, std::shared_ptr<COrderDetail> orderDetail = nullptr,
                     bool isBlocking = false, const QString& sKey = QString());
    // Adds a new item with the values of every item of the other list.
    void Copy(const cCutOrders& other);
};

}  // namespace plankora
