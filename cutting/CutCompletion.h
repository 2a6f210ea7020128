#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plankora {

// Which partial candidates of one cut count can still be completed to a
// total that some stock entry accepts.
//
// Totals are counted in grid steps: whole multiples of one step that divides
// every cut length and the saw kerf, so that a candidate's total is the sum
// of its cuts' steps (each cut after the first bringing one kerf with it).
// The accepted totals are given as ranges of grid steps; the tables then hold,
// for every position of the candidate, the set of totals after that position
// from which the remaining positions can reach an accepted total, each
// remaining position taking any cut order that is still wanted. That is more
// than the walk can do (it keeps the order of indexes and the quantities), so
// a total outside a set proves that no candidate of that prefix is accepted.
//
// Sets are bit sets over the grid, 0 to the highest total the walk may try.
class CutCompletion {
public:
    // Prepares for candidates of cutCount cuts over count cut orders and
    // totals up to capacity grid steps.
    void reset(int cutCount, int count, int32_t capacity);

    // Starts a new set of accepted totals, up to highest (at most the
    // capacity), and adds the range first to last to it.
    void beginAccepted(int32_t highest);
    void accept(int32_t first, int32_t last);

    // Works out the sets of every position from the accepted totals. step[i]
    // is the grid steps that cut order i (1-based) adds to a total after the
    // first cut (its length plus a kerf); pieces[i] how many times it may
    // still stand in a candidate (0: not at all).
    void build(const int32_t* step, const int32_t* pieces);

    // Whether the total after the given position can still be completed.
    // The position before the last also needs the index it holds there, as
    // the last position starts from it (or, for two cuts, ends at it). Both
    // also ask that an accepted total lie between the shortest and the
    // longest pieces still wanted for the remaining positions (these count
    // every piece once, where the sets let a cut order stand any number of
    // times).
    bool acceptedTotal(int32_t total) const { return test(0, total); }
    bool completesBeforeLast(int index, int32_t total) const {
        return test(tableOfIndex(index), total) && reaches(1, total);
    }
    bool completes(int position, int32_t total) const {
        return test(tableOfPosition(position), total) && reaches(cutCount_ - position, total);
    }

    // The work of one build, in nodes of the walk: the search builds only
    // after it has walked about as many nodes as a build costs. A word of
    // the bit sets costs about a quarter of a node.
    static int64_t buildCost(int cutCount, int liveCount, int32_t capacity) {
        return static_cast<int64_t>(cutCount) * (liveCount + 2) * (capacity / 64 + 1) / 4;
    }

private:
    size_t tableOfIndex(int index) const { return static_cast<size_t>(1 + index); }
    size_t tableOfPosition(int position) const { return static_cast<size_t>(count_ + 2 + position); }
    bool test(size_t table, int32_t total) const {
        if (total < 0 || total > highest_)
            return false;
        const uint64_t word = bits_[table * words_ + static_cast<size_t>(total >> 6)];
        return ((word >> (total & 63)) & 1u) != 0;
    }
    bool reaches(int remaining, int32_t total) const {
        const int64_t from = int64_t{total} + shortest_[static_cast<size_t>(remaining)];
        return from <= highest_ &&
               nextAccepted_[static_cast<size_t>(from)] <= int64_t{total} + longest_[static_cast<size_t>(remaining)];
    }
    uint64_t* table(size_t t) { return bits_.data() + t * words_; }
    // to |= from shifted down by shift bits: to holds x when from holds x + shift.
    void orShiftedDown(uint64_t* to, const uint64_t* from, int32_t shift) const;

    int cutCount_ = 0;
    int count_ = 0;
    int32_t highest_ = -1;
    size_t words_ = 0;
    // Tables of words_ words: the accepted totals; one per index of the
    // position before the last (1 to count, with a spare at each end); one
    // per position 1 to cutCount - 2.
    std::vector<uint64_t> bits_;
    // The least accepted total from each total on (beyond the highest: none).
    std::vector<int32_t> nextAccepted_;
    // By number of remaining positions: the sum of the steps of that many
    // shortest and longest pieces still wanted.
    std::vector<int64_t> shortest_;
    std::vector<int64_t> longest_;
};

}  // namespace plankora
