#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orcavix {

struct DecimalDigits; // text_forms.h

// Numbers on screen and paper, with the desktop's separators.

// The separators as UTF-8 text; either may be empty or several bytes long.
struct NumberSeparators
{
    std::string thousands = ".";
    std::string decimal = ",";
};

// Formats `value` by a display-format pattern such as "###,###,##0.000". In the
// pattern "0" is a digit always shown and "#" an optional one; "," anywhere in
// the integer part groups it in thousands; "." places the decimal separator.
// After the point each "0" is a decimal always shown and each "#" one shown
// only when not zero. Other characters are ignored: neither shown nor counted.
// The value is rounded half away from zero, on its 18-significant-digit
// decimal expansion, to the decimals the pattern allows. A negative value
// keeps its "-" even when it rounds to zero. An empty pattern gives
// defaultFloatText. Non-finite values read "INF", "-INF", "NAN".
std::string formatFloat(double value, std::string_view pattern, const NumberSeparators &seps);
// The same for an exact decimal of any number of digits (a DecimalSum's):
// rounded once, on all its digits. An empty pattern gives defaultFloatText of
// the nearest double.
std::string formatFloat(const DecimalDigits &exact, std::string_view pattern,
                        const NumberSeparators &seps);

// The default float text, used when no display format is set: 15 significant
// digits, without trailing zeros or grouping; scientific ("1,5E-6", "1E20")
// when the decimal exponent is 15 or more or the magnitude below 0.00001.
std::string defaultFloatText(double value, const NumberSeparators &seps);

// A number typed on screen: blanks around it, an optional sign, digits with
// the decimal separator, an optional exponent. Thousands separators are
// accepted where they group whole thousands of the integer part ("1.234,5"),
// since the cell editor opens on grouped text; anywhere else ("2.5") the text
// is not valid.
struct TypedNumber
{
    bool valid = false;
    std::optional<double> value; // empty text: a valid empty value
};
TypedNumber parseTypedFloat(std::string_view utf8, const NumberSeparators &seps);

} // namespace orcavix
