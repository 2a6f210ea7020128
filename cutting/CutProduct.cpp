/*
 * Copies a catalogue product and the kerf and waste of its group into one plain object, handed out
 * as const so that its many holders can share it.
 */
#include "CutProduct.h"

#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"
#include "model/ModelContext.h"

namespace plankora {

std::shared_ptr<const CutProduct> CutProduct::FromCatalogue(ModelContext& context, const std::shared_ptr<CProduct>& product) {
    auto values = std::make_shared<CutProduct>();
    values->product = product;
    values->productID = product->ProductID();
    values->productGroupID = product->ProductGroupID();
    values->name = product->Name();
    values->increment = product->Increment();
    values->minimumFall = product->MinimumFall();
    CProductRank& ranks = product->ProductRank();
    for (int r = 1; r <= 10; ++r)
        values->ranks[static_cast<size_t>(r - 1)] = ranks.Length(r);
    values->maxRank = ranks.MaxLength();
    // The lookup throws for a missing group, so the caller then gets no object at all rather than
    // one without kerf and waste.
    const auto& group = context.ProductGroups().Item(CProductGroupsCollection::keyOf(product->ProductGroupID()));
    values->groupSawKerf = group->SawKerf();
    values->groupMaxWaste = group->MaxWaste();
    return values;
}

}  // namespace plankora
