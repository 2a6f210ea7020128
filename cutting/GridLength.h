#pragma once

#include <cstdint>
#include <limits>

namespace plankora {

// A length as the cut engine reckons with it: its single-precision inches
// and, when it lies on the grid both measuring systems share, the whole
// number of grid steps it stands for.
//
// One grid step is 1/32512 inch: 127 steps make 1/256 inch and 128 steps a
// tenth of a millimetre, so every length typed in sixteenths, in whole or
// decimal millimetres (to a tenth) or in metres lies on it, and so does any
// sum or difference of such lengths, an inch kerf with millimetre lengths
// included. On the grid the engine adds, subtracts and compares exactly,
// whatever the unit the lengths were typed in; single-precision sums of
// millimetres converted to inches would land a hair either side of the
// exact length, and differently along different paths.
//
// Reading a length (below 2048 inches; longer ones are off the grid):
//   - a whole number of 1/256 inch is that number, exactly;
//   - otherwise, a length within 2^-20 of its own size (about one
//     millionth) of a whole number of tenths of a millimetre is that number
//     of tenths: millimetres converted to inches in single precision, or
//     written as text of seven significant digits and read back, land that
//     close, and two tenths lie farther apart than twice the tolerance;
//   - anything else lies between grid points (70.2", 1234.56 mm): it is off
//     the grid and reckoned in single precision as written.
//
// A length on the grid always carries the single-precision value nearest to
// its steps. Sums, differences and multiples of lengths on the grid are
// exact; with a length off the grid they are taken in single precision, on
// the single-precision values, in the order written, and stay off the grid.
// Comparisons of two lengths on the grid compare steps, any other compares
// single-precision values. Below 2048 inches a whole number of 1/256 inch is
// exact in single precision and so are its sums, so for such lengths every
// result is bit for bit the one of single-precision arithmetic.
class GridLength {
public:
    static constexpr int64_t kStepsPerInch = 32512;
    static constexpr int64_t kStepsPer256th = 127;
    static constexpr int64_t kStepsPerTenthMillimetre = 128;

    // 0, on the grid.
    constexpr GridLength() = default;
    // A length in inches, read by the rule above.
    explicit GridLength(float inches);
    // A whole number of grid steps.
    static GridLength ofSteps(int64_t steps) { return GridLength(inchesOf(steps), steps); }
    // A length reckoned in single precision, off the grid.
    static GridLength single(float inches) { return GridLength(inches, kOff); }

    float inches() const { return inches_; }
    bool onGrid() const { return steps_ != kOff; }
    // The grid steps of a length on the grid.
    int64_t steps() const { return steps_; }

    // The single-precision value nearest to a number of steps.
    static float inchesOf(int64_t steps) {
        return static_cast<float>(static_cast<double>(steps) / static_cast<double>(kStepsPerInch));
    }

    friend GridLength operator+(GridLength a, GridLength b) {
        if (a.onGrid() && b.onGrid())
            return ofSteps(a.steps_ + b.steps_);
        return single(a.inches_ + b.inches_);
    }
    friend GridLength operator-(GridLength a, GridLength b) {
        if (a.onGrid() && b.onGrid())
            return ofSteps(a.steps_ - b.steps_);
        return single(a.inches_ - b.inches_);
    }
    // n pieces of a length.
    friend GridLength operator*(int32_t n, GridLength a) {
        if (a.onGrid())
            return ofSteps(a.steps_ * n);
        return single(static_cast<float>(n) * a.inches_);
    }
    friend GridLength abs(GridLength a) {
        if (a.onGrid())
            return a.steps_ < 0 ? ofSteps(-a.steps_) : a;
        return single(a.inches_ < 0 ? -a.inches_ : a.inches_);
    }

    friend bool operator==(GridLength a, GridLength b) {
        return a.onGrid() && b.onGrid() ? a.steps_ == b.steps_ : a.inches_ == b.inches_;
    }
    friend bool operator!=(GridLength a, GridLength b) { return !(a == b); }
    friend bool operator<(GridLength a, GridLength b) {
        return a.onGrid() && b.onGrid() ? a.steps_ < b.steps_ : a.inches_ < b.inches_;
    }
    friend bool operator>(GridLength a, GridLength b) { return b < a; }
    friend bool operator<=(GridLength a, GridLength b) {
        return a.onGrid() && b.onGrid() ? a.steps_ <= b.steps_ : a.inches_ <= b.inches_;
    }
    friend bool operator>=(GridLength a, GridLength b) { return b <= a; }

    // Whether the length is a whole multiple of the increment: on the grid,
    // exactly; otherwise when their single-precision quotient is a whole
    // number (for lengths and increments of whole 1/256 inch the two agree).
    static bool isWholeMultiple(GridLength length, GridLength increment);

    // The most steps whose length is still at most the limit, as the
    // comparison above takes it (the limit may lie off the grid).
    static int64_t stepsWithin(GridLength limit);

private:
    static constexpr int64_t kOff = std::numeric_limits<int64_t>::min();

    GridLength(float inches, int64_t steps) : inches_(inches), steps_(steps) {}

    float inches_ = 0;
    int64_t steps_ = 0;
};

}  // namespace plankora
