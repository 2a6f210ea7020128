/*
 * Gathers the cutting values and work lists of one product. Both setProduct overloads end in the
 * same value loading and leave the three lists as they are; the lists exist from construction on,
 * so their accessors can dereference them at once.
 */
#include "CRemainingProduct.h"

#include "core/text/NumberRules.h"
#include "model/CProduct.h"
#include "model/ModelContext.h"

namespace plankora {

CRemainingProduct::CRemainingProduct()
    : cutOrders_(std::make_shared<cCutOrders>()),
      blocking_(std::make_shared<cCutOrders>()),
      inventory_(std::make_shared<cTempInventories>()) {}

void CRemainingProduct::setProduct(CutProductRef product, int32_t units) {
    product_ = std::move(product);
    maxWaste_ = product_->groupMaxWaste;
    sawKerf_ = singleText(product_->groupSawKerf);
    incrementLength_ = product_->increment;
    if (incrementLength_ == 0)
        incrementLength_ = units == 1 ? 0.0625f : 25.4f;
}

void CRemainingProduct::setProduct(ModelContext& context, const std::shared_ptr<CProduct>& product) {
    auto stored = std::make_shared<CutProduct>();
    stored->product = product;
    stored->productID = product->ProductID();
    stored->productGroupID = product->ProductGroupID();
    stored->name = product->Name();
    // Stored before the catalogue lookup, so that the product stays available if the lookup
    // throws.
    product_ = stored;
    setProduct(CutProduct::FromCatalogue(context, product), context.Units());
}

float CRemainingProduct::SawKerfValue() const { return toSingle(leadingValue(sawKerf_)); }

}  // namespace plankora
