#pragma once
#include "proposal/values/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orcavix {

// The value forms of the proposal file. Always the C locale, whatever the
// process locale is.

// White space (space, tab, CR, LF) at the start or the end of a text that
// holds a line break is the layout of a writer that indents, not data: it is
// left out. White space within one line, and inner line breaks, stay.
std::string_view withoutLayoutSpace(std::string_view text);

// Control characters XML 1.0 cannot carry at all (below 0x20 except tab, LF
// and CR): written, and stored, as "?".
inline bool isUnwritableControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}
void replaceUnwritableControls(std::string &text);

// True when the text holds a decimal digit before any ASCII letter (A-Z, a-z);
// other characters are passed over.
bool textHoldsNumber(std::string_view text);

// Null unless textHoldsNumber. Then: leading white space, optional "+" or "-",
// decimal digits up to the first other character; no digits gives 0. Values
// beyond 32 bits saturate to INT32_MIN or INT32_MAX.
std::optional<int32_t> parseIntegerText(std::string_view text);

// Null unless textHoldsNumber. Then a C-locale number: leading white space,
// optional sign, digits with "." as the only decimal separator, optional
// exponent (e or E, optional sign, digits). Reading stops at the first
// character that does not fit; nothing readable gives 0 ("12abc" is 12, "1,5"
// is 1, "#12" and "0x1A" are 0). A magnitude too large for a double gives null,
// never infinity; one too small gives 0 or a denormal.
std::optional<double> parseDecimalText(std::string_view text);

// The most significant digits a typed, pasted, imported or applied number may
// have: what a double keeps exactly, so that the file's 16-digit form gives
// the number back unchanged.
inline constexpr int MaxSignificantDigits = 15;

// The significant digits of a number as written: the digits from the first
// non-zero one to the last non-zero one, whatever the separators; an
// exponent (after "e" or "E") is not counted.
int significantDigits(std::string_view number);

// Why a number with more than MaxSignificantDigits is refused, quoting it:
// "o número ... tem N algarismos significativos; o programa guarda
// exatamente até 15".
std::string tooManyDigitsReason(std::string_view number);

// The refusal of a number an integer field cannot hold: "'<shown>' não é um
// número inteiro válido para <label>", `shown` quoted as it is given.
std::string notAnIntegerFor(std::string_view shown, std::string_view label);

// Plain digits, "-" for negatives.
std::string formatInteger(int32_t v);

// The C "%.16g" form: 16 significant digits, trailing fraction zeros removed,
// exponent form when the decimal exponent is below -4 or at least 16.
// Non-finite values read "inf", "-inf", "nan" (or "-nan") as printf writes them.
std::string formatDecimal(double v);

// A value as the file writes it: numbers in the forms above, bytes as they
// are, nothing for null.
std::string valueText(const Value &v);

// Shortest text that reads back as the same double, for JSON output
// ("0.1", "1e+21"). Throws Error for non-finite values: JSON has no number for them.
std::string shortestDecimal(double v);

// The decimal digits of a finite value rounded to `significant` digits (1 to
// 18): value = ±0.d1d2d3... × 10^(exponent + 1), that is d1 stands at 10^exponent.
struct DecimalDigits
{
    bool negative = false; // the sign bit, so true for -0.0 too
    std::string digits; // exactly `significant` digits (or, exact, any number); all zeros for zero
    int exponent = 0;   // decimal exponent of the first digit; 0 for zero
};
DecimalDigits decimalDigits(double v, int significant);

// The double nearest to a decimal expansion of any length (rounded once,
// ties to even): infinity beyond the double range, zero or a denormal below it.
double nearestDouble(const DecimalDigits &d);

// Fixed notation of significant digits (no trailing zeros) whose first stands
// at 10^exponent, e.g. ("25", -1, ".") gives "0.25"; no sign, no grouping.
std::string fixedNotation(std::string_view digits, int exponent, std::string_view decimalSeparator);

} // namespace orcavix
