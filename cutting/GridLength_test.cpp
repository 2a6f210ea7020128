// Lengths on the grid both measuring systems share: how a typed length is
// read onto it, and that reckoning on it is exact in millimetres and bit for
// bit single precision in sixteenths.

#include "cutting/GridLength.h"

#include "core/text/NumberRules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>

using namespace plankora;

namespace {

constexpr int64_t kPerMillimetre = 10 * GridLength::kStepsPerTenthMillimetre;
constexpr int64_t kPerSixteenth = 16 * GridLength::kStepsPer256th;

// Millimetres as the length box turns them into inches, and as a test
// writes them in single precision.
float typedMillimetres(double mm) { return static_cast<float>(mm / 25.4); }
float singleMillimetres(int32_t mm) { return static_cast<float>(mm) / 25.4f; }

std::optional<int64_t> stepsOf(float inches) {
    const GridLength g(inches);
    return g.onGrid() ? std::optional<int64_t>(g.steps()) : std::nullopt;
}

}  // namespace

TEST(GridLength, TypedLengthsAreReadOntoTheGridOrLeftOffIt) {
    struct Case {
        const char* what;
        float inches;
        std::optional<int64_t> steps;
    };
    const Case cases[] = {
        {"0", 0.0f, 0},
        {"sixteenths", 144.0625f, 144 * GridLength::kStepsPerInch + kPerSixteenth},
        {"1/256 inch", 1.0f / 256.0f, GridLength::kStepsPer256th},
        {"a negative length", -12.5f, -12 * GridLength::kStepsPerInch - GridLength::kStepsPerInch / 2},
        {"whole millimetres as typed", typedMillimetres(3658), 3658 * kPerMillimetre},
        {"whole millimetres in single precision", singleMillimetres(4877), 4877 * kPerMillimetre},
        {"a 3 mm kerf", singleMillimetres(3), 3 * kPerMillimetre},
        {"tenths of a millimetre", typedMillimetres(1234.5), 12345 * GridLength::kStepsPerTenthMillimetre},
        {"metres", typedMillimetres(3.048 * 1000), 3048 * kPerMillimetre},
        // The kerf is held as the text of seven digits and read back.
        {"a kerf read back from its text", toSingle(leadingValue(singleText(typedMillimetres(3)))), 3 * kPerMillimetre},
        {"an inch in millimetres", typedMillimetres(25.4), GridLength::kStepsPerInch},
        {"a decimal inch between grid points", 70.2f, std::nullopt},
        {"hundredths of a millimetre", typedMillimetres(1234.56), std::nullopt},
        {"a hair off a tenth of a millimetre", typedMillimetres(1234.5) * (1.0f + 4e-6f), std::nullopt},
        {"2048 inches and longer", 2048.0f, std::nullopt},
        {"a millionth of an inch", 1e-6f, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepsOf(c.inches), c.steps) << c.what;
    // A length on the grid carries the single-precision value nearest its
    // steps; a length off the grid keeps its own.
    EXPECT_EQ(GridLength(singleMillimetres(4877)).inches(), GridLength::inchesOf(4877 * kPerMillimetre));
    EXPECT_EQ(GridLength(70.2f).inches(), 70.2f);
}

// Every sum, difference, multiple and comparison of whole 1/256 inches below
// 2048 inches is the single-precision one, bit for bit.
TEST(GridLength, SixteenthsReckonAsSinglePrecisionDoes) {
    std::mt19937 rng(47);
    std::uniform_int_distribution<int32_t> in256ths(-2047 * 256, 2047 * 256);
    std::uniform_int_distribution<int32_t> pieces(-9, 40);
    for (int i = 0; i < 20000; ++i) {
        const float a = static_cast<float>(in256ths(rng)) / 256.0f;
        const float b = static_cast<float>(in256ths(rng) / 8) / 256.0f;
        const GridLength ga(a), gb(b);
        ASSERT_TRUE(ga.onGrid() && gb.onGrid());
        EXPECT_EQ((ga + gb).inches(), a + b);
        EXPECT_EQ((ga - gb).inches(), a - b);
        const int32_t n = pieces(rng);
        if (std::abs(static_cast<double>(n) * b) < 2048) {
            EXPECT_EQ((n * gb).inches(), static_cast<float>(n) * b);
        }
        EXPECT_EQ(abs(ga).inches(), std::fabs(a));
        EXPECT_EQ(ga < gb, a < b);
        EXPECT_EQ(ga <= gb, a <= b);
        EXPECT_EQ(ga == gb, a == b);
        if (b != 0) {
            EXPECT_EQ(GridLength::isWholeMultiple(ga, gb), a / b == std::nearbyint(a / b)) << a << " " << b;
        }
    }
}

TEST(GridLength, MillimetresAddUpExactlyWhereSinglePrecisionMissesByAHair) {
    // 300 mm and 3355 mm with a 3 mm kerf make 3658 mm; in single
    // precision the sum lands beside 3658 mm.
    const float cut1 = singleMillimetres(300), cut2 = singleMillimetres(3355), kerf = singleMillimetres(3);
    const float stock = singleMillimetres(3658);
    volatile float single = cut2;
    single = single + cut1;
    single = single + kerf;
    EXPECT_NE(single, stock);
    EXPECT_EQ(GridLength(cut2) + GridLength(cut1) + GridLength(kerf), GridLength(stock));
    EXPECT_EQ((GridLength(stock) - GridLength(cut2) - GridLength(cut1)).steps(), 3 * kPerMillimetre);
    // An inch kerf with millimetre lengths: exact on the grid too.
    const GridLength withInchKerf = GridLength(cut1) + GridLength(cut2) + GridLength(0.125f);
    EXPECT_EQ(withInchKerf.steps(), 3655 * kPerMillimetre + GridLength::kStepsPerInch / 8);
    EXPECT_TRUE(GridLength::isWholeMultiple(GridLength(stock), GridLength(singleMillimetres(1))));
    EXPECT_FALSE(GridLength::isWholeMultiple(GridLength(typedMillimetres(1234.5)), GridLength(singleMillimetres(1))));
}

TEST(GridLength, ALengthOffTheGridIsReckonedInSinglePrecision) {
    const GridLength off(70.2f), on(singleMillimetres(300));
    EXPECT_FALSE((off + on).onGrid());
    EXPECT_EQ((off + on).inches(), 70.2f + on.inches());
    // Once off the grid a total stays off it, even when the odd length is
    // taken away again.
    EXPECT_FALSE((off + on - off).onGrid());
    // A limit off the grid: the steps within it are those whose length
    // compares as at most the limit.
    const int64_t within = GridLength::stepsWithin(off);
    EXPECT_TRUE(GridLength::ofSteps(within) <= off);
    EXPECT_FALSE(GridLength::ofSteps(within + 1) <= off);
    EXPECT_EQ(GridLength::stepsWithin(on), on.steps());
}
