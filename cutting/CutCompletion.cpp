/*
 * Computes, as bit sets, which running totals of a cut candidate can still grow into an accepted
 * total. Calls go in order: reset sizes the tables, beginAccepted and accept fill the accepted
 * set, and build derives the other tables from it, working backwards from the last position. The
 * queries in the class read those tables, so a changed accepted set needs a new build.
 */
#include "CutCompletion.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace plankora {

void CutCompletion::reset(int cutCount, int count, int32_t capacity) {
    cutCount_ = cutCount;
    count_ = count;
    highest_ = -1;
    // One word more than capacity / 64, so that bit capacity itself fits: a capacity of 64 needs
    // two words.
    words_ = static_cast<size_t>(capacity / 64 + 1);
    const size_t tables = static_cast<size_t>(count + cutCount + 1);
    bits_.assign(tables * words_, 0);
}

void CutCompletion::beginAccepted(int32_t highest) {
    highest_ = std::min<int32_t>(highest, static_cast<int32_t>(words_ * 64 - 1));
    std::fill_n(table(0), words_, 0);
}

void CutCompletion::accept(int32_t first, int32_t last) {
    first = std::max<int32_t>(first, 0);
    last = std::min(last, highest_);
    uint64_t* accepted = table(0);
    for (int32_t k = first; k <= last;) {
        const int32_t bit = k & 63;
        const int32_t span = std::min(64 - bit, last - k + 1);
        // A full word is handled apart because shifting by 64 is undefined. For 60 to 70, the
        // first pass sets bits 60 to 63 of word 0, the second bits 0 to 6 of word 1.
        const uint64_t mask = span == 64 ? ~uint64_t{0} : ((uint64_t{1} << span) - 1) << bit;
        accepted[static_cast<size_t>(k >> 6)] |= mask;
        k += span;
    }
}

void CutCompletion::orShiftedDown(uint64_t* to, const uint64_t* from, int32_t shift) const {
    const size_t wordShift = static_cast<size_t>(shift >> 6);
    const int bitShift = shift & 63;
    if (wordShift >= words_)
        return;
    const size_t end = words_ - wordShift;
    // Handled apart, as the general case would shift left by 64. An example of that case: a shift
    // of 70 is one word and 6 bits, so bit 75 lands on bit 5.
    if (bitShift == 0) {
        for (size_t w = 0; w < end; ++w)
            to[w] |= from[w + wordShift];
        return;
    }
    for (size_t w = 0; w + 1 < end; ++w)
        to[w] |= (from[w + wordShift] >> bitShift) | (from[w + wordShift + 1] << (64 - bitShift));
    to[end - 1] |= from[words_ - 1] >> bitShift;
}

void CutCompletion::build(const int32_t* step, const int32_t* pieces) {
    const uint64_t* accepted = table(0);
    std::vector<uint8_t> liveOrders(static_cast<size_t>(count_) + 1, 0);
    const uint8_t* live = liveOrders.data();
    for (int i = 1; i <= count_; ++i)
        liveOrders[static_cast<size_t>(i)] = pieces[i] > 0;

    // The extra entry past the highest total ends the backward pass. With 5 and 9 accepted, totals
    // 0 to 5 lead to 5, and 6 to 9 lead to 9.
    nextAccepted_.assign(static_cast<size_t>(highest_ + 2), std::numeric_limits<int32_t>::max());
    for (int32_t k = highest_; k >= 0; --k)
        nextAccepted_[static_cast<size_t>(k)] = test(0, k) ? k : nextAccepted_[static_cast<size_t>(k + 1)];
    // The pieces by their steps: the shortest and the longest ones that
    // many remaining positions can hold.
    std::vector<std::pair<int32_t, int32_t>> bySteps;
    for (int i = 1; i <= count_; ++i)
        if (pieces[i] > 0)
            bySteps.emplace_back(step[i], std::min(pieces[i], cutCount_));
    std::sort(bySteps.begin(), bySteps.end());
    const int64_t none = int64_t{1} << 40;  // fewer pieces than positions: nothing reaches
    shortest_.assign(static_cast<size_t>(cutCount_) + 1, none);
    longest_.assign(static_cast<size_t>(cutCount_) + 1, -none);
    shortest_[0] = longest_[0] = 0;
    int taken = 0;
    int64_t sum = 0;
    // With two pieces of 3 steps and one of 5, the shortest sums are 3, 6, 11 and the longest 5,
    // 8, 11.
    for (auto it = bySteps.begin(); it != bySteps.end() && taken < cutCount_; ++it)
        for (int32_t n = 0; n < it->second && taken < cutCount_; ++n)
            shortest_[static_cast<size_t>(++taken)] = sum += it->first;
    taken = 0;
    sum = 0;
    for (auto it = bySteps.rbegin(); it != bySteps.rend() && taken < cutCount_; ++it)
        for (int32_t n = 0; n < it->second && taken < cutCount_; ++n)
            longest_[static_cast<size_t>(++taken)] = sum += it->first;

    // The position before the last, by the index it holds: the last position
    // runs from that index up (for two cuts: from 1 up to it).
    if (cutCount_ == 2) {
        std::fill_n(table(tableOfIndex(0)), words_, 0);
        for (int j = 1; j <= count_; ++j) {
            uint64_t* to = table(tableOfIndex(j));
            std::copy_n(table(tableOfIndex(j - 1)), words_, to);
            if (live[j])
                orShiftedDown(to, accepted, step[j]);
        }
        std::fill_n(table(tableOfIndex(count_ + 1)), words_, 0);
        return;
    }
    std::fill_n(table(tableOfIndex(0)), words_, 0);
    std::fill_n(table(tableOfIndex(count_ + 1)), words_, 0);
    // Each table starts as a copy of its neighbour, so one shift per live order gathers all orders
    // from j up. With steps 3 and 4 and only 10 accepted, index 2 holds 6 and index 1 holds 6 and
    // 7.
    for (int j = count_; j >= 1; --j) {
        uint64_t* to = table(tableOfIndex(j));
        std::copy_n(table(tableOfIndex(j + 1)), words_, to);
        if (live[j])
            orShiftedDown(to, accepted, step[j]);
    }
    // The inner positions, from the one before the position before the last
    // back to the first: the next position takes any cut order.
    for (int position = cutCount_ - 2; position >= 1; --position) {
        uint64_t* to = table(tableOfPosition(position));
        std::fill_n(to, words_, 0);
        for (int i = 1; i <= count_; ++i) {
            if (!live[i])
                continue;
            const uint64_t* next =
                position == cutCount_ - 2 ? table(tableOfIndex(i)) : table(tableOfPosition(position + 1));
            orShiftedDown(to, next, step[i]);
        }
    }
}

}  // namespace plankora
