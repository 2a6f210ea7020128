#pragma once

#include <array>
#include <cstdint>

namespace plankora {

class ModelContext;

// A product's ranked stock lengths: up to ten preferred lengths in rank
// order (0 = empty), and the longest of them. One row of ProductRank per
// product; the last save wins.
class CProductRank {
public:
    explicit CProductRank(ModelContext& context) : context_(context) {}

    static constexpr int Count() { return 10; }
    // Ranks count from 1; another rank raises a run-time error.
    float Length(int rank) const;
    void setLength(int rank, float value);
    float MaxLength() const { return maxLength_; }
    int32_t ProductID() const { return productID_; }
    bool IsDirty() const { return dirty_; }

    void Load(int32_t productID);
    // What Load does with the row's ten lengths (all 0 without a row).
    void fill(int32_t productID, const std::array<float, 10>& lengths);
    // Moves the lengths to the front, keeping their order, and writes the row.
    void save();

private:
    static int slot(int rank);

    ModelContext& context_;
    std::array<float, 10> slots_{};
    int32_t productID_ = 0;
    float maxLength_ = 0;
    bool dirty_ = false;
};

}  // namespace plankora
