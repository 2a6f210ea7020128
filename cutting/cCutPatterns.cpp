/*
 * Keeps a pattern's total length and possible quantity as running values that change with each cut
 * added or removed. The first cut also sets the product, and with it the saw kerf that later cuts,
 * removals and the fall depend on. Cut orders are shared, and their quantities are read only at
 * the moment of a change, so a later change to an order's quantity does not reach a pattern that
 * already holds it. The list totals read the patterns afterwards, with the trim and waste flags
 * deciding which length counts.
 */
#include "cCutPatterns.h"

#include "CutSettings.h"

#include "core/context/RuntimeError.h"

#include <cmath>

namespace plankora {

namespace {

// The whole part of qty / divisor, as Int() takes it (toward minus infinity).
int32_t wholeQuotient(int32_t qty, int32_t divisor) {
    // Division truncates toward zero, so an inexact quotient of opposite signs comes out one too
    // high: -7 / 2 gives -3 and is stepped down to -4.
    int32_t q = qty / divisor;
    if ((qty % divisor != 0) && ((qty < 0) != (divisor < 0)))
        --q;
    return q;
}

}  // namespace

bool cCutPattern::IsPencilTrim() const {
    if (settings_ && settings_->useFixedInventory())
        return true;
    return isPencilTrim_;
}

bool cCutPattern::IsWaste() const {
    if (settings_ && settings_->useFixedInventory())
        return false;
    return isWaste_;
}

const CutProductRef& cCutPattern::cutProduct() {
    if (!product_ && !cuts_.empty())
        setProduct(cuts_.front()->cutProduct());
    return product_;
}

std::shared_ptr<CProduct> cCutPattern::Product() {
    const auto& p = cutProduct();
    return p ? p->product : nullptr;
}

void cCutPattern::setProduct(CutProductRef product) {
    product_ = std::move(product);
    // The total is not recomputed here, so the product has to be in place before a second cut
    // brings in the first kerf.
    sawKerf_ = GridLength(product_ ? product_->groupSawKerf : 0.0f);
}

const cCutOrderRef& cCutPattern::GetCut(int16_t position) const {
    if (position < 1 || position > GetNumberOfCuts())
        subscriptOutOfRange();
    return cuts_[static_cast<size_t>(position - 1)];
}

GridLength cCutPattern::FallOf(GridLength pull, GridLength total, GridLength kerf) {
    const GridLength d = pull - total;
    // With pull 120 and kerf 0.125, a total of 100 leaves 19.875, while a total of 119.9375 leaves
    // the whole 0.0625.
    if (abs(d) > kerf)
        return d - kerf;
    return d;
}

void cCutPattern::AddCut(const cCutOrderRef& cut) {
    if (cut->IsBlocking()) {
        size_t blocking = 0;
        for (const auto& c : cuts_)
            if (c->IsBlocking())
                ++blocking;
        // Also true for an empty pattern. The high figure lets the first ordinary cut with a
        // smaller quantity become the limit.
        if (blocking == cuts_.size())
            possibleQuantity_ = 9999;
    } else if (cuts_.empty()) {
        possibleQuantity_ = cut->Qty();
        limitingCut_ = cut;
    } else {
        // The new cut is not in the list yet, hence k + 1 below: an order of 7 added for the third
        // time has k = 2 and allows 7 / 3 = 2 patterns.
        int32_t k = 0;
        for (const auto& c : cuts_)
            if (c == cut)
                ++k;
        const int32_t q = k == 0 ? cut->Qty() : wholeQuotient(cut->Qty(), k + 1);
        if (q < possibleQuantity_) {
            possibleQuantity_ = static_cast<int16_t>(q);
            limitingCut_ = cut;
        }
    }
    if (possibleQuantity_ < 0)
        possibleQuantity_ = 0;

    cuts_.push_back(cut);
    if (cuts_.size() == 1) {
        setProduct(cut->cutProduct());
        totalLength_ = cut->gridLength();
    } else {
        totalLength_ = totalLength_ + cut->gridLength() + sawKerf_;
    }
}

void cCutPattern::RemoveCutByNum(int32_t position) {
    if (position < 1 || position > static_cast<int32_t>(cuts_.size()))
        subscriptOutOfRange();
    const auto at = cuts_.begin() + (position - 1);
    // A copy of the pointer, because erase destroys the element while the order is still compared
    // below.
    const cCutOrderRef removed = *at;
    totalLength_ = totalLength_ - removed->gridLength();
    if (cuts_.size() > 1)
        totalLength_ = totalLength_ - sawKerf_;
    cuts_.erase(at);

    // Removing another cut leaves the limiting order's count, and so the limit, as it was.
    // Otherwise each distinct order is weighed once, by its quantity over its occurrences.
    if (removed == limitingCut_) {
        if (cuts_.empty()) {
            possibleQuantity_ = 0;
            limitingCut_.reset();
        } else if (cuts_.size() == 1) {
            possibleQuantity_ = cuts_.front()->Qty();
            limitingCut_ = cuts_.front();
        } else {
            int32_t value = 9999;
            for (size_t i = 0; i < cuts_.size(); ++i) {
                const auto& c = cuts_[i];
                bool seen = false;
                for (size_t j = 0; j < i && !seen; ++j)
                    seen = cuts_[j] == c;
                if (seen)
                    continue;
                int32_t d = 0;
                for (const auto& other : cuts_)
                    if (other == c)
                        ++d;
                const int32_t q = wholeQuotient(c->Qty(), d);
                if (q < value) {
                    value = q;
                    limitingCut_ = c;
                }
            }
            possibleQuantity_ = static_cast<int16_t>(value);
        }
    }
    if (possibleQuantity_ < 0)
        possibleQuantity_ = 0;
}

float cCutPatterns::GetTotalLFShipped() const {
    float total = 0;
    for (const auto& p : items_) {
        const float length = (p->IsPencilTrim() || p->IsWaste()) ? p->PullLength() : p->GetTotalLength();
        total = total + static_cast<float>(p->PullQty()) * length;
    }
    return total;
}

float cCutPatterns::GetTotalLFWaste() const {
    float total = 0;
    for (const auto& p : items_)
        if (p->IsPencilTrim() || p->IsWaste())
            total = total + static_cast<float>(p->PullQty()) * p->GetFall();
    return total;
}

}  // namespace plankora
