/*
 * Turns doubles and exact decimal expansions into screen text, and reads typed text back into
 * doubles, both with the desktop's thousands and decimal separators. Formatting works on decimal
 * digit strings rather than on the binary value. readPattern reduces a display pattern to a few
 * counts, scaledDigits rounds the digits to the allowed decimals, and formatDigits trims, pads and
 * groups the result. Without a pattern, the default 15-digit text is built in fixed or scientific
 * form. Parsing first rewrites the typed text into C form and rejects misplaced grouping, then
 * checks a strict grammar before from_chars converts it, with one allowance for the rounded
 * largest double the screen shows.
 */
#include "proposal/values/display_format.h"

#include "proposal/values/text_forms.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace orcavix {

namespace {

// Only the counts of "0" and "#" matter, not where they stand, plus whether a "," appears before
// the point.
struct Pattern
{
    bool grouped = false;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Every "0" or "#" after the first "." counts toward the maximum decimals, and a "0" also toward
// the minimum; before the point a "#" adds nothing. The Quantity pattern "###,###,##0.####" gives
// grouping, one integer digit and zero to four decimals.
Pattern readPattern(std::string_view pattern)
{
    Pattern p;
    bool afterPoint = false;
    for (char c : pattern) {
        if (c == '.') {
            afterPoint = true;
        } else if (afterPoint) {
            if (c == '0' || c == '#')
                ++p.maxDecimals;
            if (c == '0')
                ++p.minDecimals;
        } else if (c == ',') {
            p.grouped = true;
        } else if (c == '0') {
            ++p.minIntegerDigits;
        }
    }
    return p;
}

std::string nonFiniteText(double value)
{
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Digits of round(|value| * 10^decimals) as a string, working on a decimal
// expansion (a double's 18 digits) so that values up to the double range need
// no integer type.
std::string scaledDigits(const DecimalDigits &d, int decimals)
{
    // kept is how many leading digits survive, since the exponent is the power of ten of the first
    // digit. For digits "12345" with exponent 1 (12.345) and 2 decimals, kept is 4: "1234" is kept
    // and the fifth digit '5' rounds it up to "1235", that is 12.35.
    const long long kept = static_cast<long long>(d.exponent) + 1 + decimals;
    if (kept <= 0)
        return kept == 0 && d.digits[0] >= '5' ? "1" : "0";
    if (kept >= static_cast<long long>(d.digits.size()))
        return d.digits + std::string(kept - d.digits.size(), '0');
    std::string n = d.digits.substr(0, kept);
    if (d.digits[kept] >= '5') {
        // Rounds half away from zero on the magnitude, carrying through nines; an all-nine prefix
        // such as "999" becomes "1000", one digit longer.
        size_t i = n.size();
        while (i > 0 && n[i - 1] == '9')
            n[--i] = '0';
        if (i == 0)
            n.insert(n.begin(), '1');
        else
            ++n[i - 1];
    }
    return n;
}

// A separator goes before each digit that starts a final run whose length is a multiple of three:
// "1234567" with "." gives "1.234.567".
std::string grouped(std::string_view digits, const std::string &thousands)
{
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * thousands.size());
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += thousands;
        out += digits[i];
    }
    return out;
}

// Grouping separators stand only between whole thousands of the integer
// part ("1.234", "-12.345.678"): "2.5" is no 25.
bool groupsWholeThousands(std::string_view integer, std::string_view separator)
{
    // With no separator in the integer part there is nothing to check.
    if (separator.empty() || integer.find(separator) == std::string_view::npos)
        return true;
    // A sign is not a digit of the first group.
    if (!integer.empty() && (integer.front() == '+' || integer.front() == '-'))
        integer.remove_prefix(1);
    size_t group = 0;
    bool first = true;
    for (size_t i = 0; i < integer.size();) {
        if (integer.substr(i).starts_with(separator)) {
            // The first group must hold one to three digits and every later group exactly three; a
            // leading separator (group 0) fails.
            if (first ? group == 0 || group > 3 : group != 3)
                return false;
            first = false;
            group = 0;
            i += separator.size();
        } else {
            ++group;
            ++i;
        }
    }
    // The last group also needs three digits, which rejects "2.5" and a trailing separator.
    return group == 3;
}

// The pattern applied to a finite decimal expansion; `negative` puts the "-".
std::string formatDigits(const DecimalDigits &d, bool negative, std::string_view pattern,
                         const NumberSeparators &seps)
{
    const Pattern p = readPattern(pattern);
    // n holds round(|value| * 10^maxDecimals), so its last maxDecimals digits are the fraction.
    std::string n = scaledDigits(d, p.maxDecimals);
    if (n.size() <= static_cast<size_t>(p.maxDecimals))
        n.insert(0, p.maxDecimals + 1 - n.size(), '0');
    std::string_view integer(n.data(), n.size() - p.maxDecimals);
    std::string_view fraction(n.data() + integer.size(), p.maxDecimals);

    const size_t firstNonZero = integer.find_first_not_of('0');
    // All leading zeros go, even a lone one, and minIntegerDigits puts back as many as the pattern
    // asks; with no "0" before the point, 0.5 at "#.#" shows as ",5".
    integer.remove_prefix(firstNonZero == std::string_view::npos ? integer.size() : firstNonZero);
    std::string integerText(p.minIntegerDigits > static_cast<int>(integer.size())
                                ? p.minIntegerDigits - integer.size()
                                : 0,
                            '0');
    integerText.append(integer);
    // Trailing zeros are cut only down to minDecimals: at "0.0##", 1.5 shows as "1,5" and 2 as
    // "2,0".
    while (fraction.size() > static_cast<size_t>(p.minDecimals) && fraction.back() == '0')
        fraction.remove_suffix(1);

    std::string out = negative ? "-" : "";
    out += p.grouped ? grouped(integerText, seps.thousands) : integerText;
    // With no decimals left, the separator is left out too.
    if (!fraction.empty()) {
        out += seps.decimal;
        out.append(fraction);
    }
    return out;
}

} // namespace

std::string formatFloat(double value, std::string_view pattern, const NumberSeparators &seps)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    if (pattern.empty())
        return defaultFloatText(value, seps);
    // -0.0 is not negative; -0.0001 shown as "-0,00" is.
    return formatDigits(decimalDigits(value, 18), value < 0, pattern, seps);
}

std::string formatFloat(const DecimalDigits &exact, std::string_view pattern,
                        const NumberSeparators &seps)
{
    if (pattern.empty())
        return defaultFloatText(nearestDouble(exact), seps);
    // A zero expansion never gets a "-", even when flagged negative; a tiny negative exact sum
    // that rounds to zeros still does.
    const bool zero = exact.digits.find_first_not_of('0') == std::string::npos;
    return formatDigits(exact, exact.negative && !zero, pattern, seps);
}

std::string defaultFloatText(double value, const NumberSeparators &seps)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    // Zero is handled first because the trimming below needs at least one nonzero digit.
    if (value == 0)
        return "0";
    const DecimalDigits d = decimalDigits(value, 15);
    std::string_view digits = d.digits;
    // Trailing zeros of the 15-digit expansion are cut, so only significant digits remain.
    digits.remove_suffix(digits.size() - (digits.find_last_not_of('0') + 1));

    std::string out = value < 0 ? "-" : "";
    // In scientific form, the separator and the remaining digits appear only when there is more
    // than one digit, and the exponent gets a "-" only when negative.
    if (d.exponent >= 15 || std::fabs(value) < 0.00001) {
        out += digits[0];
        if (digits.size() > 1) {
            out += seps.decimal;
            out.append(digits.substr(1));
        }
        out += 'E';
        if (d.exponent < 0)
            out += '-';
        out += formatInteger(std::abs(d.exponent));
    } else {
        out += fixedNotation(digits, d.exponent, seps.decimal);
    }
    return out;
}

namespace {

// The typed text in the C form: grouping out of the integer part, the
// desktop's decimal separator to "."; nothing when the grouping is wrong.
std::optional<std::string> cNumberForm(std::string_view utf8, const NumberSeparators &seps)
{
    std::string c;
    // Only the first decimal separator is turned into "."; any later one is copied unchanged and
    // then fails the strict grammar.
    size_t decimalAt = seps.decimal.empty() ? std::string_view::npos : utf8.find(seps.decimal);
    size_t exponentAt = utf8.find_first_of("eE");
    // The integer part ends at the decimal separator or the exponent letter, whichever comes
    // first; both may be npos, hence the clamp to the text's size.
    size_t integerEnd = std::min(decimalAt, exponentAt);
    if (!groupsWholeThousands(utf8.substr(0, std::min(integerEnd, utf8.size())), seps.thousands))
        return std::nullopt;
    for (size_t i = 0; i < utf8.size();) {
        // Thousands separators are dropped only inside the integer part; one after the decimal
        // separator is kept and later rejected by isStrictNumber.
        if (i < integerEnd && !seps.thousands.empty() &&
            utf8.substr(i).starts_with(seps.thousands)) {
            i += seps.thousands.size();
            continue;
        }
        if (i == decimalAt) {
            c += '.';
            i += seps.decimal.size();
            continue;
        }
        c += utf8[i++];
    }
    return c;
}

// Strict grammar: digits, an optional fraction, an optional exponent, nothing
// else (the sign already taken off).
bool isStrictNumber(std::string_view v)
{
    // At least one digit must come before or after the point, so ".5" and "5." pass but "." does
    // not; an exponent needs digits of its own.
    size_t i = 0, digits = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i, ++digits;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == v.size();
}

// The largest double shows as "1,79769313486232E308", just above it: a
// number (digits, a point, an exponent) that from_chars found too large, up
// to that, is the largest double as the screen shows it. Compared by its
// digits: a long double is no wider than a double on every system.
bool showsLargestDouble(std::string_view number)
{
    const size_t e = number.find_first_of("eE");
    long long power = 0;
    if (e != std::string_view::npos) {
        std::string_view exponent = number.substr(e + 1);
        const bool negative = exponent.starts_with('-');
        if (negative || exponent.starts_with('+'))
            exponent.remove_prefix(1);
        const auto r = std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
        if (r.ec != std::errc() || r.ptr != exponent.data() + exponent.size())
            return false;
        // Capping the exponent keeps the additions below well inside the range of long long.
        if (power > 100000)
            return false; // far beyond any double
        power = negative ? -power : power;
        number = number.substr(0, e);
    }
    const size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    // The integer and fraction digits are joined, so the point's position survives only in power.
    std::string digits(whole);
    if (point != std::string_view::npos)
        digits += number.substr(point + 1);
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return false;
    // The power of ten of the first significant digit.
    power += static_cast<long long>(whole.size()) - 1 - static_cast<long long>(first);
    // Leading and trailing zeros are trimmed, so "1797693134862320" and "179769313486232" compare
    // alike.
    digits = digits.substr(first, digits.find_last_not_of('0') + 1 - first);
    // Both strings start with their first significant digit at the same power, so comparing them
    // as text compares the numbers: "17976931348623157" is below the bound and "1797693134862321"
    // above it.
    return power == 308 && digits <= "179769313486232";
}

} // namespace

TypedNumber parseTypedFloat(std::string_view utf8, const NumberSeparators &seps)
{
    TypedNumber out;
    // Only ASCII spaces are trimmed; a tab or other blank makes the text invalid.
    while (!utf8.empty() && utf8.front() == ' ')
        utf8.remove_prefix(1);
    while (!utf8.empty() && utf8.back() == ' ')
        utf8.remove_suffix(1);
    // Empty text is a valid entry with no value.
    if (utf8.empty()) {
        out.valid = true;
        return out;
    }
    const std::optional<std::string> c = cNumberForm(utf8, seps);
    if (!c)
        return out;
    // The sign comes off after grouping was checked with it in place, so from_chars sees no sign
    // and the sign is applied afterwards; "-0" gives -0.0.
    bool negative = false;
    std::string_view v = *c;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (!isStrictNumber(v))
        return out;
    double d = 0;
    std::string number(v);
    // A fraction with no integer digits, such as ".5", gets a leading "0" before from_chars.
    if (number.front() == '.')
        number.insert(number.begin(), '0');
    auto r = std::from_chars(number.data(), number.data() + number.size(), d);
    // The rounded largest double as the screen prints it, "1,79769313486232E308", is out of range
    // when typed back, and it reads as DBL_MAX instead of failing.
    if (r.ec == std::errc::result_out_of_range && showsLargestDouble(number))
        d = DBL_MAX;
    else if (r.ec != std::errc() || !std::isfinite(d))
        return out;
    out.valid = true;
    out.value = negative ? -d : d;
    return out;
}

} // namespace orcavix
