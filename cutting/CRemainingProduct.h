#pragma once

#include "cCutOrders.h"
#include "cTempInventories.h"

#include <QString>

#include <memory>

namespace plankora {

class CProduct;
class ModelContext;

// The work set of one product for one cut run: the cut orders still to
// place, the blocking still to cut, the stock and off-cuts still available,
// and the cutting values of the product and its group. The three lists are
// shared with whoever holds them (the engine while it cuts, the main window).
class CRemainingProduct {
public:
    CRemainingProduct();

    // Stores the product and loads the maximum waste, the saw kerf (held as
    // text) and the length increment (the product's, or 0.0625 with imperial
    // units and 25.4 otherwise when it has none).
    void setProduct(CutProductRef product, int32_t units);
    // The same from a catalogue product; a product whose group is missing
    // from the catalogue raises the collection's error and keeps only the
    // product.
    void setProduct(ModelContext& context, const std::shared_ptr<CProduct>& product);

    const CutProductRef& cutProduct() const { return product_; }
    std::shared_ptr<CProduct> Product() const { return product_ ? product_->product : nullptr; }
    QString SawKerf() const { return sawKerf_; }
    // The saw kerf text read back as a number.
    float SawKerfValue() const;
    float MaxWaste() const { return maxWaste_; }
    float IncrementLength() const { return incrementLength_; }

    cCutOrders& CutOrdersAllRemaining() const { return *cutOrders_; }
    cCutOrders& RemainingBlocking() const { return *blocking_; }
    void setRemainingBlocking(std::shared_ptr<cCutOrders> blocking) { blocking_ = std::move(blocking); }
    cTempInventories& TempInventoriesAllRemaining() const { return *inventory_; }

    const std::shared_ptr<cCutOrders>& cutOrdersList() const { return cutOrders_; }
    const std::shared_ptr<cTempInventories>& inventoryList() const { return inventory_; }

private:
    CutProductRef product_;
    std::shared_ptr<cCutOrders> cutOrders_;
    std::shared_ptr<cCutOrders> blocking_;
    std::shared_ptr<cTempInventories> inventory_;
    float incrementLength_ = 0;
    float maxWaste_ = 0;
    QString sawKerf_;
};

}  // namespace plankora
