#pragma once

#include "cCutOrders.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plankora {

class CLength;
class CProduct;
class CutSettings;

// How to cut one pulled length: the length pulled, how many pieces, and the
// cuts made from each piece in cutting order (the cut-order objects
// themselves, shared). What is left of a piece is its fall: returned to stock,
// written off as waste, or trimmed off and shipped with the last cut (pencil
// trim). Positions count from 1.
class cCutPattern {
public:
    // The settings tell whether fixed inventory is on; without them it is off.
    explicit cCutPattern(CutSettings* settings = nullptr) : settings_(settings) {}

    float SawKerf() const { return sawKerf_.inches(); }
    GridLength gridKerf() const { return sawKerf_; }
    // Under fixed inventory every pattern reads as pencil trim and none as waste.
    bool IsPencilTrim() const;
    void setIsPencilTrim(bool value) { isPencilTrim_ = value; }
    bool IsWaste() const;
    void setIsWaste(bool value) { isWaste_ = value; }
    int32_t CutPatternID() const { return 0; }

    // Filled from the first cut when no product is stored yet.
    const CutProductRef& cutProduct();
    std::shared_ptr<CProduct> Product();
    // Stores the product and takes the saw kerf of its group.
    void setProduct(CutProductRef product);

    float PullLength() const { return pullLength_.inches(); }
    void setPullLength(float value) { pullLength_ = GridLength(value); }
    GridLength gridPull() const { return pullLength_; }
    void setPullLength(GridLength value) { pullLength_ = value; }
    int16_t PullQty() const { return pullQty_; }
    void setPullQty(int16_t value) { pullQty_ = value; }
    // The catalogue's stock length the pieces are pulled from, when the
    // pattern was fitted to a stock entry; none when it was pulled from an
    // off-cut of the run or built without one.
    const std::shared_ptr<CLength>& PulledStockLength() const { return pulledStockLength_; }
    void setPulledStockLength(std::shared_ptr<CLength> length) { pulledStockLength_ = std::move(length); }

    // The cut lengths plus one saw kerf for every cut after the first, as
    // the cuts were added and removed (exact while every cut and the kerf
    // lie on the grid).
    float GetTotalLength() const { return totalLength_.inches(); }
    GridLength gridTotal() const { return totalLength_; }
    int16_t GetNumberOfCuts() const { return static_cast<int16_t>(cuts_.size()); }
    const cCutOrderRef& GetCut(int16_t position) const;
    // How many times the pattern can be cut from the quantities still to cut.
    float GetPossibleQuantity() const { return static_cast<float>(possibleQuantity_); }
    const cCutOrderRef& LimitingCut() const { return limitingCut_; }
    // The fall of one piece: one more kerf is taken off a remainder longer
    // than a kerf.
    float GetFall() const { return gridFall().inches(); }
    GridLength gridFall() const { return FallOf(pullLength_, totalLength_, sawKerf_); }
    // The fall of a piece of the pull length cut to the total.
    static GridLength FallOf(GridLength pull, GridLength total, GridLength kerf);

    void AddCut(const cCutOrderRef& cut);
    void RemoveCutByNum(int32_t position);

    const std::vector<cCutOrderRef>& cuts() const { return cuts_; }
    CutSettings* settings() const { return settings_; }

private:
    friend class CCutEngine;

    CutSettings* settings_ = nullptr;
    GridLength pullLength_;
    int16_t pullQty_ = 0;
    std::shared_ptr<CLength> pulledStockLength_;
    bool isWaste_ = false;
    std::vector<cCutOrderRef> cuts_;
    CutProductRef product_;
    GridLength sawKerf_;
    bool isPencilTrim_ = false;
    GridLength totalLength_;
    int16_t possibleQuantity_ = 0;
    cCutOrderRef limitingCut_;
};

using cCutPatternRef = std::shared_ptr<cCutPattern>;

// The completed patterns of a cut run, of all products, in the order they
// were made. Positions count from 1.
class cCutPatterns : public OneBasedList<cCutPattern> {
public:
    // Pulled lineal length: the pull length of pencil-trim and waste
    // patterns, the cut length of the others, times the pieces pulled.
    float GetTotalLFShipped() const;
    // The falls of pencil-trim and waste patterns times the pieces pulled.
    float GetTotalLFWaste() const;
    void Add(cCutPatternRef pattern) { items_.push_back(std::move(pattern)); }
};

}  // namespace plankora
