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
    {"=2*3 in", 6},
    {"=(2+3)*2 ft", 120},
    {"=2*1.5 m", 3000 / kMillimetersPerInch},
    {"=100+154 mm", 10},
    // and each length in it read as a whole length is
    {"[3/4']+[1']", 21},
    {"[1 1/2']*2", 36},
    {"[1/2\"]+[1/2\"]", 1},
    {"[1.5' 3\"]-[6\"]", 15},
    {"=10' 6\"", 126},
    {"=2 ft + 3 in", 27},
    {"=1 1/2'", 18},
    {"=16 3", 195},
    {"=100 mm + 2 m", 2100 / kMillimetersPerInch},
    // decimal feet add up with the inches after them
    {"1.5' 3\"", 21},
    {"10.5' 6\"", 132},
    {"1.5' 3 1/2\"", 21.5},
    // blanks in a row before a mark are one
    {"3/4  '", 9},
    {"1 1/2  '", 18},
    {"1/2  \"", 0.5},
    {"10  6", 126},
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
    // one length as written: feet before inches, a metric length from the
    // larger unit to the smaller, each unit once
    {"10 ft 6 in", 126},
    {"10' 6\"", 126},
    {"10.5' 3 in", 129},
    {"3 m", 3000 / kMillimetersPerInch},
    {"300 mm", 300 / kMillimetersPerInch},
    {"1 m 50 mm", 1050 / kMillimetersPerInch},
    {"1/16\"", 0.0625},
    {"10' 6 1/32\"", 126.03125},
};

// Texts that are no length in any layout: the routine reads them as
// "INVALID" and the length box refuses them as it is left. Every key of them
// is one a length box takes.
inline constexpr const char* kRefusedLengths[] = {
    // a fraction and unit words that name no length, a sign no length holds
    "1/2 in 3", "3\\4", "16 3\\4", "7/8\\2", "1/2/3'",
    // brackets that do not pair
    "[10 6+[2 3", "[10 6[2 3]", "[10 6", "[10 6]]", "]10 6[", "[[10 6]]",
    // two lengths, or a number and a length, with no operator between them
    "[10 6][2 3]", "2[10 6]", "[10 6]2",
    // a length times a length
    "[10 6]*[2 3]", "=2 ft * 3 in",
    // decimal feet with more than inches after them
    "1.5' 3\" 4",
    // a number, mark, unit or sign left over: no part of a text is dropped
    "10 6 1/2", "12 6 8 ft", "(10 6)", "6\" 10'", "12 ft 6 8", "10.5.5", "10 6 8 4", "10' 6\" 2'",
    "=10' 6\" 2' 3\"", "[10 6 2 3]", "=10 mm 5", "10-6-1/2", "10 6'", "10'6 7\"", "6.5 1/2", "1/2 3", "1/128",
    "10\"6", "254 mm mm",
    // two lengths without a sign between them: a unit written twice, after a
    // smaller one or beside one of the other kind, also inside arithmetic
    "10' 6\" 2 ft", "6 in 10 ft", "1 ft 1 ft", "12 ft 6 in 8 in", "1.5' 2'", "3 mm 2 m", "1 m 6 in", "=6 in 10 ft",
    "[1 ft 1 ft]+[2 3]",
    // a fraction finer than a ruler's, with or without a unit
    "1/128 in", "1/128'", "10' 6 1/128\"", "1/100 m",
    // a plus outside brackets and after "=", where it is no operator
    "9 +7", "3'+8", "3/+8", "+5", "10 ft +6 in",
    // no number at all, or a mark without its number
    "-", "*", ".", "=", "\"", "'", "ft", "mm", "(", "ft 12", "f2", "(12)", "'6", "10'\"", "/2", "1/",
};

}  // namespace plankora::test
