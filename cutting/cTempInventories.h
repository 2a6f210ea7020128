#pragma once

#include "CutProduct.h"
#include "GridLength.h"
#include "OneBasedList.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plankora {

class CLength;
class CProduct;

// One length that can still be pulled in a cut run, a stock length or an
// off-cut returned during the run, with the pieces available.
class cTempInventory {
public:
    float Length() const { return length_.inches(); }
    void setLength(float length) { length_ = GridLength(length); }
    // The length as the engine reckons with it.
    GridLength gridLength() const { return length_; }
    void setLength(GridLength length) { length_ = length; }
    int32_t Qty() const { return qty_; }
    void setQty(int32_t qty) { qty_ = qty; }
    const CutProductRef& cutProduct() const { return product_; }
    std::shared_ptr<CProduct> Product() const;
    void setProduct(CutProductRef product) { product_ = std::move(product); }
    // The catalogue's stock length the entry was made from; none for an
    // off-cut of the run (or a run built in memory).
    const std::shared_ptr<CLength>& StockLength() const { return stockLength_; }
    void setStockLength(std::shared_ptr<CLength> length) { stockLength_ = std::move(length); }

    // Takes over the length and quantity of another entry only.
    void Copy(const cTempInventory& other) {
        length_ = other.length_;
        qty_ = other.qty_;
    }

private:
    GridLength length_;
    int32_t qty_ = 0;
    CutProductRef product_;
    std::shared_ptr<CLength> stockLength_;
};

using cTempInventoryRef = std::shared_ptr<cTempInventory>;

// The lengths still available, in ascending length (the shortest is item 1,
// the longest the last). Positions count from 1.
class cTempInventories : public OneBasedList<cTempInventory> {
public:
    // Inserts before the first item at least as long. The key is not used.
    cTempInventoryRef Add(float length, int32_t qty, CutProductRef product, const QString& sKey = QString(),
                          std::shared_ptr<CLength> stockLength = nullptr);
    cTempInventoryRef Add(GridLength length, int32_t qty, CutProductRef product);
    // The length of the last item, 0 when the list is empty.
    float GetLongest() const { return longest().inches(); }
    GridLength longest() const;
    void Copy(const cTempInventories& other);
};

}  // namespace plankora
