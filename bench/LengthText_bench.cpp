// Reading and writing lengths: every grid cell, stock length and cut shows a
// length through FormattedOutput, so both directions run very often.

#include "core/text/LengthText.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace plankora;

namespace {

// What operators type, in about the mix they type it.
const QStringList kTypedLengths = {
    "10 6",        "10'6 1/2\"", "126.5",  "10 6 8", "1/2",     "16'",        "3 m",
    "3200mm",      "10.5FT",     "6IN",    "12,5",   "-10 6",   "20' 3/16\"", "0.254",
    "1.5E+2",      "[10 6]+[2 3]", "=2*3IN", "5/0",   "10 6 A",  "",
};

// Stored lengths as the program writes them before showing them.
const QStringList kStoredLengths = {"126.5", "240", "6", "23.97", "3049.1", "0.0625", "1000", "144.3125"};

// The benchmarks below pick an entry by index through their range argument, so adding or removing
// one means changing both DenseRange calls too.
const QString kOutputTypes[] = {"FRACTIONAL_INCHES", "FEET_INCHES_SIXTEENTHS", "FEET_DECIMAL_INCHES", "MILLIMETERS",
                                "METERS"};

// Each iteration reads one string, taken in turn, so the reported time is an average over the
// whole mix and shifts when the list changes: iteration 20 wraps round to "10 6" again.
void BM_ReadTypedLength(benchmark::State& state) {
    const QString outputType = kOutputTypes[state.range(0)];
    qsizetype n = 0;
    for (auto _ : state) {
        double inches = 0;
        const QString& typed = kTypedLengths[n++ % kTypedLengths.size()];
        benchmark::DoNotOptimize(FormattedOutput(typed, outputType, DefaultInput::Feet, inches));
        // The call hands its second result back through this variable; using it keeps the compiler
        // from discarding that work.
        benchmark::DoNotOptimize(inches);
    }
    state.SetLabel(outputType.toStdString());
}
// Both ends are included, so this registers five runs, one per output type.
BENCHMARK(BM_ReadTypedLength)->DenseRange(0, 4);

// Unlike typed text, these strings are read with inches as the default unit.
void BM_ShowStoredLength(benchmark::State& state) {
    const QString outputType = kOutputTypes[state.range(0)];
    qsizetype n = 0;
    for (auto _ : state) {
        double inches = 0;
        const QString& stored = kStoredLengths[n++ % kStoredLengths.size()];
        benchmark::DoNotOptimize(FormattedOutput(stored, outputType, DefaultInput::Inches, inches));
    }
    state.SetLabel(outputType.toStdString());
}
BENCHMARK(BM_ShowStoredLength)->DenseRange(0, 4);

// The path a stored length takes from the number: written as text, then
// formatted.
void BM_ShowLengthFromValue(benchmark::State& state) {
    // Steps of 1.0625 move the fraction on by a sixteenth each time (0.0625, 1.125, 2.1875), all
    // exact in binary. The value restarts after 5000.1875, giving 4707 different lengths before
    // any repeats.
    double length = 0.0625;
    for (auto _ : state) {
        double inches = 0;
        benchmark::DoNotOptimize(FormattedOutput(numberText(length, 15), "FRACTIONAL_INCHES", 0, inches));
        length = length > 5000 ? 0.0625 : length + 1.0625;
    }
}
BENCHMARK(BM_ShowLengthFromValue);

void BM_ArithmeticLength(benchmark::State& state) {
    // Built before the loop, so constructing the strings is not timed. The 4 in the index below
    // must match the number of entries.
    const QString expressions[] = {"[10 6]+[2 3]", "=2*3IN", "[16' 3/8\"]-[2 1]", "=(100+154)*2MM"};
    qsizetype n = 0;
    for (auto _ : state) {
        double inches = 0;
        benchmark::DoNotOptimize(FormattedOutput(expressions[n++ % 4], "FRACTIONAL_INCHES", 1, inches));
    }
}
BENCHMARK(BM_ArithmeticLength);

void BM_DecimalInches(benchmark::State& state) {
    const QString texts[] = {"10 6 8", "10'6 1/2\"", "0'3/16\"", "6 \""};
    qsizetype n = 0;
    for (auto _ : state) {
        // A new copy each pass keeps the array's entries unchanged whatever the call does to its
        // argument. QString shares its data, so the copy itself adds little to the time.
        QString text = texts[n++ % 4];
        benchmark::DoNotOptimize(DecimalInches(text, u"FEET"));
    }
}
BENCHMARK(BM_DecimalInches);

void BM_LeadingValue(benchmark::State& state) {
    // One text each with a foot mark, a plain decimal, an exponent and a spaced fraction, so the
    // time blends all four forms.
    const QString texts[] = {"10'", "126.3125", "1.5E+2", "6 1/2"};
    qsizetype n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(leadingValue(texts[n++ % 4]));
}
BENCHMARK(BM_LeadingValue);

}  // namespace
