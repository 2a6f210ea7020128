#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace plankora {

class CProduct;
class ModelContext;

// The cutting values of one product, copied from the catalogue when a work
// set is made: the engine reads plain numbers while it searches, and carries
// the catalogue's product along for the results. Cut orders, stock entries,
// patterns and the work set of one product share one such object; two of
// them stand for the same product when they are the same object or carry
// the same catalogue product.
struct CutProduct {
    std::shared_ptr<CProduct> product;  // the catalogue's object; empty in a run built in memory
    int32_t productID = 0;
    int32_t productGroupID = 0;
    QString name;
    float increment = 0;    // the product's length increment, 0 when it has none
    float minimumFall = 0;
    std::array<float, 10> ranks{};  // ranked lengths 1 to 10, 0 for an empty rank
    float maxRank = 0;              // the longest ranked length, 0 when there is none
    float groupSawKerf = 0;
    float groupMaxWaste = 0;

    float rank(int r) const { return ranks[static_cast<size_t>(r - 1)]; }

    // Reads a catalogue product and its group (found in the catalogue cache
    // under "PG" and the group id; a missing group raises the collection's
    // error).
    static std::shared_ptr<const CutProduct> FromCatalogue(ModelContext& context, const std::shared_ptr<CProduct>& product);
};

using CutProductRef = std::shared_ptr<const CutProduct>;

inline bool SameProduct(const CutProductRef& a, const CutProductRef& b) {
    if (a == b)
        return true;
    return a && b && a->product && a->product == b->product;
}

}  // namespace plankora
