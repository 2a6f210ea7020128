/*
 * Holds ten ranked lengths in memory beside a running maximum, and moves them to and from a single
 * database row. Load reads the row and hands its values to fill, which stores them through
 * setLength so that one routine maintains the maximum. Edits take the same route and mark the
 * object dirty, and save does nothing until that has happened.
 */
#include "CProductRank.h"

#include "ModelContext.h"

#include "core/context/RuntimeError.h"
#include "core/context/SaveScope.h"
#include "core/db/Cursor.h"

#include <algorithm>

namespace plankora {

int CProductRank::slot(int rank) {
    if (rank < 1 || rank > 10)
        throw RuntimeError(9, QStringLiteral("Subscript out of range"));
    return rank - 1;
}

float CProductRank::Length(int rank) const { return slots_[static_cast<size_t>(slot(rank))]; }

void CProductRank::setLength(int rank, float value) {
    float& s = slots_[static_cast<size_t>(slot(rank))];
    // A rescan is needed only when the current maximum shrinks. With 6 and 4 stored, changing the
    // 6 to 3 makes the maximum 4.
    if (s > value && s == maxLength_) {
        // The longest gets shorter: find the longest again.
        maxLength_ = 0;
        // Written before the scan, which would otherwise find the old maximum again.
        s = value;
        maxLength_ = std::max(0.0f, *std::max_element(slots_.begin(), slots_.end()));
    }
    s = value;
    if (value > maxLength_)
        maxLength_ = value;
    dirty_ = true;
}

void CProductRank::Load(int32_t productID) {
    db::Cursor rows(context_.Database(), QStringLiteral("SELECT * FROM ProductRank WHERE ProductRankID = ?"), {productID});
    std::array<float, 10> lengths{};
    if (rows.next())
        for (int rank = 1; rank <= 10; ++rank)
            lengths[static_cast<size_t>(rank - 1)] = rows.floatValue(rows.requireField(QStringLiteral("Length%1").arg(rank)));
    fill(productID, lengths);
}

void CProductRank::fill(int32_t productID, const std::array<float, 10>& lengths) {
    slots_.fill(0);
    maxLength_ = 0;
    productID_ = productID;
    // Through the let, so that the longest follows.
    for (int rank = 1; rank <= 10; ++rank)
        setLength(rank, lengths[static_cast<size_t>(rank - 1)]);
    // Has to come last, because every setLength call above sets the flag.
    dirty_ = false;
}

void CProductRank::save() {
    if (!dirty_)
        return;
    // Each nonzero length swaps leftward past the zeros before it, so 0, 5, 0, 3 becomes 5, 3, 0,
    // 0. The values only change places, so maxLength_ stays right.
    for (int i = 1; i < 10; ++i)
        for (int j = i; j > 0 && slots_[static_cast<size_t>(j)] != 0 && slots_[static_cast<size_t>(j - 1)] == 0; --j)
            std::swap(slots_[static_cast<size_t>(j)], slots_[static_cast<size_t>(j - 1)]);
    // One row per product, under the product's id; the last save wins.
    int32_t key = productID_;
    writeRow(
        context_.Database(), {QStringLiteral("ProductRank"), QStringLiteral("ProductRankID")}, key,
        [this](db::Recordset& rs) {
            for (int rank = 1; rank <= 10; ++rank)
                rs.setValue(QStringLiteral("Length%1").arg(rank), slots_[static_cast<size_t>(rank - 1)]);
        },
        {}, MissingRow::Add);
    dirty_ = false;
}

}  // namespace plankora
