#pragma once

// Lengths as text. Every length is a double number of inches; FormattedOutput
// reads whatever an operator types (feet and inches with fractions, decimal
// inches or feet, millimetres, metres, kilometres, a bare number in the
// workstation's default unit, or arithmetic) and writes a length in a display
// unit. The steps it is built from are public so that the length text box can
// assemble its own variant from them.

#include "NumberRules.h"

#include "Notice.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

namespace plankora {

// The unit types, by the names callers and settings use for them.
enum class LengthUnit {
    Kilometers,            // "KILOMETERS"
    Millimeters,           // "MILLIMETERS"
    Meters,                // "METERS"
    FractionalInches,      // "FRACTIONAL_INCHES"
    FeetInchesSixteenths,  // "FEET_INCHES_SIXTEENTHS"
    FeetInchesEighths,     // "FEET_INCHES_EIGHTHS"
    DecimalInches,         // "DECIMAL_INCHES"
    DecimalFeet,           // "DECIMAL_FEET"
    FeetDecimalInches,     // "FEET_DECIMAL_INCHES"
    NotFormatted,          // "NOT_FORMATTED"
    Default,               // "DEFAULT": a bare number in the default input unit
};

QString unitTypeName(LengthUnit unit);
// Trimmed and compared in upper case; nullopt for a name not in the list.
std::optional<LengthUnit> unitTypeFromName(QStringView name);

// How a bare number is read.
namespace DefaultInput {
inline constexpr int Inches = 0;
inline constexpr int Feet = 1;
inline constexpr int Millimeters = 2;
inline constexpr int Meters = 3;
}  // namespace DefaultInput

inline constexpr QChar kFootMark = u'\'';
inline constexpr QChar kInchMark = u'"';

// ---- Small readers -------------------------------------------------------

// Turns every "," of the text into "." in place and returns the new text.
QString CommaToPoint(QString& text);

// Reads a feet-and-inches text ("10 6 8", "10'6 1/2\"", "[10 6]", "6IN") into
// inches. A bare number is read in `defaultUnit`, "FEET" or "INCHES"; any
// other unit is reported as a notice and adds nothing. The text is normalised
// in place: trimmed, upper-cased, an outer bracket and a leading "-" removed.
// Only the reader: it does not check that the whole text was used, as the
// length routine does (inchesFromText). Throws NumberError for a zero
// denominator or a count beyond its range.
double DecimalInches(QString& text, QStringView defaultUnit, const NoticeHandler& notify = warningLog());

// ---- Display settings and rounding --------------------------------------

// The output unit name for the workstation's LengthDisplay and Units
// settings; an empty name (after a notice) for a display code it does not know.
QString OutputUnitType(int lengthDisplay, int units, const NoticeHandler& notify = warningLog());

// The default input type for a typed bare number. `bareNumberIsFeet` is set
// for stock, order, blocking and waste lengths and clear for a saw kerf.
int DefaultInputUnitType(int lengthDisplay, int units, bool bareNumberIsFeet);

// Bring a length to a whole multiple of step in place and return the number of
// steps. RoundDownToMultiple goes down, except that a length less than 0.01
// step short of the next multiple goes up to it; RoundToMultiple goes to the
// nearest, halves to the even count. A step of 0 returns 0 and leaves the
// length alone. A count beyond 32 bits throws NumberError.
float RoundDownToMultiple(float& length, float step);
float RoundToMultiple(float& length, float step);

// ---- The parser and formatter -------------------------------------------

inline const QString kInvalidLength = QStringLiteral("INVALID");
inline const QString kOverflowLength = QStringLiteral("OVERFLOW");

// Reads `text` and writes it in `outputType` (a unit-type name). Returns an
// empty text for empty input, "0" for a zero length, "INVALID" for a text with
// a character no length has, a text whose reading leaves a part of it over (a
// number, mark, unit or sign: "10 6 1/2", "12 6 8 FT", "6\" 10'", "10.5.5") or
// that holds no number ("-", "FT", "="), two lengths without a sign between
// them also where each part has its unit (a unit written twice, after a
// smaller one or beside one of the other kind: "10' 6\" 2 FT", "6 IN 10 FT",
// "1 M 6 IN"), a plus outside arithmetic ("9 +7", "3'+8", "+5"), a fraction
// whose bottom number has more than two digits ("1/128 IN"), a dash that
// separates no numbers of feet and inches ("14-3" is 14' 3"), a fraction and
// unit words or marks that name no length ("1/2 IN 3"), or arithmetic that
// is no length (brackets that do not pair, "[10 6][2 3]", "[10 6]*[2 3]");
// "OVERFLOW" when the length cannot be converted or shown. A fraction before a unit word or mark is that fraction
// of the unit ("3/4'" is 9"), decimal feet add up with the inches after them
// ("1.5' 3\"" is 1' 9"), and so inside brackets and after "=". A length too
// small to show in the output type is "0" and 0; the inch layouts show decimal
// inches to two places, and a whole number of sixteenths to the places it
// needs (1/8" is .125"); "NOT_FORMATTED", which shows
// the text as prepared, gives the length whatever the text's first number
// ("0' 6\"" is 6"). `inches` receives the length (0 on every failure). Never
// throws.
QString FormattedOutput(QString text, QString outputType, int defaultInputType, double& inches,
                        const NoticeHandler& notify = warningLog());

struct LengthReading {
    QString text;
    double inches = 0.0;
};

// ---- Steps of the parser, for variants of it ----------------------------

struct PreparedLength {
    // Upper case, points for commas, the sign and blanks at the marks removed.
    QString text;
    bool negative = false;
    // Nothing but blanks was given: the result is an empty text.
    bool empty = false;
};

// How a variant of the reader departs from FormattedOutput: the layout it
// shows a length in given the one asked for (none: the formatter's own rule,
// decimal inches after the feet below a foot). It reads every text as the
// routine does.
struct LengthReadOptions {
    LengthUnit (*displayForm)(double inches, LengthUnit requested) = nullptr;
};

// FormattedOutput with the output type given as a unit; nullopt stands for a
// name the formatter does not know (a notice, then "0").
LengthReading readLength(QString text, std::optional<LengthUnit> outputType, int defaultInputType,
                          const NoticeHandler& notify = warningLog(), const LengthReadOptions& options = {});

// ---- Taking a typed length ---------------------------------------------

// The bounds of a length entry, in inches, compared in single precision.
struct LengthRange {
    float min = 0;
    float max = 0;
};

// A typed length as an entry takes it once it is left.
struct LengthEntry {
    bool refused = false;
    QString shown;      // what the entry shows: the length in its layout
    double inches = 0;  // the length that text shows, which is stored
    QString refusal;    // the message for a refused text
};

// The one rule for a length typed into any entry and committed (a length box
// left by Tab, Enter or a button's mnemonic, a grid's cell, a dialog that
// reads its boxes): the text is read and laid out in `layout`, and what is
// stored is the length that layout shows (a length too small to show is 0),
// never one read from part of the text. A text that is no length (with a
// part left over, or without a number: see FormattedOutput), or whose
// length lies outside `range`, is refused with a message that names the text
// or the range (in the unit of a bare number). An empty text is taken as it
// is; so is any text with the layout NotFormatted, which shows it as typed.
// `options` are those of the entry's own reading of lengths.
LengthEntry takeTypedLength(const QString& typed, LengthUnit layout, int defaultInputType,
                            std::optional<LengthRange> range, const NoticeHandler& notify = warningLog(),
                            const LengthReadOptions& options = {});

// Preparation: a text that is one number in exponent form ("1E-05", as the
// program writes numbers) resolved, commas to points, trimmed and upper-
// cased, the sign taken off, dashes between feet, inches and sixteenths made
// blanks, blanks in a row made one, and blanks at the marks and slashes
// removed. nullopt when the text holds a character no length has or a dash
// elsewhere ("INVALID"). An empty text stays empty. Throws NumberError when an exponent form is out of range.
std::optional<PreparedLength> prepareLengthText(QString text);

// Whether a prepared text is arithmetic (it holds a bracket or "=").
bool isLengthExpression(const QString& prepared);

// Replaces an arithmetic text by its value: inches with an inch mark when it
// is a length, else a bare number (with the one unit written after the last
// number, "=100+154 MM"). Each length in it, in brackets or after "=", is
// read by the rules of a whole length (a bare number in a bracket is feet,
// after "=" in the default input unit); a plain number is a factor, or a
// length in that unit where it is added to one. Throws MalformedExpression
// for brackets that do not pair, two parts without an operator between them,
// a length times or divided by a length, or a syntax error; NumberError when
// the value cannot be computed; MalformedLength for a part that is no length.
QString evaluateLengthExpression(const QString& prepared, int defaultInputType, const NoticeHandler& notify = warningLog());

// The unit a prepared text is written in.
LengthUnit detectInputUnit(const QString& text);

// A prepared text that is no length: a part of it left over or no number
// ("10 6 1/2", "FT"), or a fraction and a unit word or foot mark that names no
// length ("1/2 IN 3", "3/4 IN FT", "1/2/3'").
class MalformedLength : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text's length in inches, read as `unit`; a text whose numbers carry
// unit words ("1/2 IN", "16'3/4 IN", "16 FT 3 1/2 IN", "3/4 FT", "1/2 M") is
// read number by number in the units written after them, whatever `unit`
// says. The text is trimmed in place. An unknown default input type is
// reported as a notice and reads 0. Throws NumberError, or MalformedLength
// for a text whose reading did not use all of it (every number, mark, unit
// word and minus, each once, each mark right after its number, a fraction's
// bottom number of at most two digits), whose units do not stand as a
// length is written (each once, larger before smaller of one kind: feet
// before inches), that holds a plus, or that read no number.
double inchesFromText(QString& text, LengthUnit unit, int defaultInputType, const NoticeHandler& notify = warningLog());

// The form a length is shown in: feet-inch forms fall back to feet and
// decimal inches for lengths they cannot show. Throws NumberError.
LengthUnit displayForm(double inches, LengthUnit requested);

// The length written in `form`, untrimmed and without the sign; nullopt for a
// unit that is not a display form. `prepared` is what NOT_FORMATTED shows.
// Throws NumberError.
std::optional<QString> formatInches(double inches, LengthUnit form, const QString& prepared);

}  // namespace plankora
