#pragma once

// Lengths as operators type them, with the inches each must read in every
// display layout, whatever unit a bare number is taken in: the length
// routine's tests and the length box's read the same table.

namespace plankora::test {

struct TypedLength {
    const char* typed;
    double inches;
};

inline constexpr double kMillimetersPerInch = 25.4;

inline constexpr TypedLength kTypedLengths[] = {
    // a fraction before a unit word is that fraction of that unit
    {"1/2 in", 0.5},
    {"1/2in", 0.5},
    {"3/4 In", 0.75},
    {"3/16 in", 0.1875},
    {"16' 3/4 in", 192.75},
    {"16'3/4in", 192.75},
    {"16 ft 3/4 in", 192.75},
    {"16ft3/4in", 192.75},
    {"16 ft 3/4\"", 192.75},
    {"16 ft 3/4", 192.75},  // after feet a bare number is inches, as after a foot mark
    {"16 ft 3 1/2 in", 195.5},
    {"3/4 ft", 9},
    {"3/4ft", 9},
    {"2 1/2 ft", 30},
    {"1/2 m", 500 / kMillimetersPerInch},
    {"1/2m", 500 / kMillimetersPerInch},
    {"1 1/2 m", 1500 / kMillimetersPerInch},
    {"5 1/2 mm", 5.5 / kMillimetersPerInch},
    {"3/4 km", 750000 / kMillimetersPerInch},
    {"16 ft 3 in", 195},
    // and before a foot mark, that fraction of a foot
    {"3/4'", 9},
    {"1/2'", 6},
    {"3/4 '", 9},
    {"1 1/2'", 18},
    {"1 1/2' 3\"", 21},
    {"1/2' 6\"", 12},
    {"2 3/4'6", 39},  // after feet a bare number is inches
    // the arithmetic the help page teaches
    {"[10 6]+[2 3]", 153},
    {"[10 6]-[2 3]", 99},
    {"[10 6]*2", 252},
    {"[10 6]/2", 63},
    // forms that read right before
    {"3/4", 0.75},
    {"3/4\"", 0.75},
    {"3/4in", 0.75},
    {"1 3/4 in", 1.75},
    {"1 1/2 in", 1.5},
    {"16' 4\"", 196},
    {"16' 3 in", 195},
    {"10' 6 1/2\"", 126.5},
    {"10'-6-1/2\"", 126.5},
    {"6 1/2", 6.5},
    {"14-3", 171},
    {"4877mm", 4877 / kMillimetersPerInch},
    {"126.5 in", 126.5},
    {"10.5 ft", 126},
    {"3.2 m", 3200 / kMillimetersPerInch},
    {"0.001 km", 1000 / kMillimetersPerInch},
};

}  // namespace plankora::test
