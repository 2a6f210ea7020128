#include "GridLength.h"

#include <cmath>

namespace plankora {

GridLength::GridLength(float inches) : inches_(inches), steps_(kOff) {
    const double value = inches;
    if (!(std::fabs(value) < 2048.0))
        return;
    // Both products are exact in double precision.
    const double in256ths = value * 256.0;
    if (in256ths == std::nearbyint(in256ths)) {
        steps_ = static_cast<int64_t>(in256ths) * kStepsPer256th;
        return;  // exact in single precision already
    }
    const double tenths = value * 254.0;
    const double whole = std::nearbyint(tenths);
    if (std::fabs(tenths - whole) > std::fabs(tenths) * 0x1p-20)
        return;
    steps_ = static_cast<int64_t>(whole) * kStepsPerTenthMillimetre;
    inches_ = inchesOf(steps_);
}

bool GridLength::isWholeMultiple(GridLength length, GridLength increment) {
    if (length.onGrid() && increment.onGrid() && increment.steps_ != 0)
        return length.steps_ % increment.steps_ == 0;
    const float quotient = length.inches_ / increment.inches_;
    return quotient == std::nearbyint(quotient);
}

int64_t GridLength::stepsWithin(GridLength limit) {
    if (limit.onGrid())
        return limit.steps_;
    // Far beyond any stock length: no total reaches it.
    constexpr double kFar = 1e12;
    if (!(std::fabs(static_cast<double>(limit.inches_)) < kFar))
        return limit.inches_ > 0 ? static_cast<int64_t>(kFar) * kStepsPerInch : -static_cast<int64_t>(kFar) * kStepsPerInch;
    // The single-precision value of a number of steps never falls as the
    // steps grow, so the steps within the limit end at one place.
    int64_t steps = static_cast<int64_t>(std::floor(static_cast<double>(limit.inches_) * kStepsPerInch));
    while (ofSteps(steps + 1) <= limit)
        ++steps;
    while (!(ofSteps(steps) <= limit))
        --steps;
    return steps;
}

}  // namespace plankora
