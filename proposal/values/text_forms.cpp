/*
 * Reads and writes the number and text forms of the proposal file without consulting the process
 * locale, since std::from_chars and std::to_chars ignore it. parseDecimalText scans the longest
 * number prefix by hand so that from_chars sees only the unsigned digits, and uses overflows() to
 * tell an out-of-range read that is too large from one that is too small. decimalDigits splits a
 * double into rounded digits and an exponent. formatDecimal and fixedNotation turn those into
 * text, and nearestDouble turns them back into a double. The remaining functions strip layout
 * whitespace, replace control characters and build the Portuguese refusal messages.
 */
#include "proposal/values/text_forms.h"

#include "proposal/base/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace orcavix {

namespace {

// Matches the C-locale isspace set without consulting the process locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

size_t skipSpace(std::string_view text, size_t i)
{
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

size_t skipDigits(std::string_view text, size_t i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// Spelled as printf writes non-finite values; a NaN's sign comes from its sign bit because a NaN
// never compares below zero.
std::string nonFiniteText(double v)
{
    if (std::isnan(v))
        return std::signbit(v) ? "-nan" : "nan";
    return v < 0 ? "-inf" : "inf";
}

// Reads an optional sign at i (moving past it); true for a minus.
bool readSign(std::string_view text, size_t &i)
{
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return text[i++] == '-';
    return false;
}

// Whether a number from_chars found out of range is too large (rather than too
// small): the decimal exponent of its first non-zero digit decides.
bool overflows(std::string_view intDigits, std::string_view fracDigits, std::string_view exponent)
{
    long long lead;
    // lead is the power of ten of the first non-zero digit: "123" gives 2, and integer "0" with
    // fraction "0005" gives -4.
    const size_t intNonZero = intDigits.find_first_not_of('0');
    if (intNonZero != std::string_view::npos) {
        lead = static_cast<long long>(intDigits.size() - intNonZero) - 1;
    } else {
        const size_t fracNonZero = fracDigits.find_first_not_of('0');
        // All-zero digits count as too small, so the caller reads them as 0.
        if (fracNonZero == std::string_view::npos)
            return false;
        lead = -static_cast<long long>(fracNonZero) - 1;
    }
    // Saturate the exponent: anything beyond a billion is out of range anyway.
    long long exp = 0;
    size_t i = 0;
    const bool negative = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+'))
        ++i;
    for (; i < exponent.size(); ++i) {
        if (exp < 1'000'000'000)
            exp = exp * 10 + (exponent[i] - '0');
    }
    // The number is about 10^(lead + exp), so a positive sum means too large: "1e400" gives 400,
    // "0.001e-400" gives -403.
    return lead + (negative ? -exp : exp) > 0;
}

} // namespace

// Trims a side only when the whitespace on that side contains CR or LF: "  12\n" becomes "  12",
// while "  12 " is returned unchanged.
std::string_view withoutLayoutSpace(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    constexpr std::string_view lineBreak = "\r\n";
    const size_t first = text.find_first_not_of(space);
    // A whitespace-only text becomes empty if it holds a line break and stays as it is otherwise.
    if (first == std::string_view::npos)
        return text.find_first_of(lineBreak) == std::string_view::npos ? text : std::string_view();
    const size_t end = text.find_last_not_of(space) + 1;
    // The end is cut first; first stays valid because only the end of the view moved.
    if (text.substr(end).find_first_of(lineBreak) != std::string_view::npos)
        text = text.substr(0, end);
    if (text.substr(0, first).find_first_of(lineBreak) != std::string_view::npos)
        text.remove_prefix(first);
    return text;
}

void replaceUnwritableControls(std::string &text)
{
    // Each such character becomes exactly one "?", so the text keeps its length.
    std::replace_if(text.begin(), text.end(), isUnwritableControl, '?');
}

bool textHoldsNumber(std::string_view text)
{
    // "#12" counts as a number because '#' is neither digit nor letter, while "x1" does not.
    for (char c : text) {
        if (isDigit(c))
            return true;
        if (isAsciiLetter(c))
            return false;
    }
    return false;
}

std::optional<int32_t> parseIntegerText(std::string_view text)
{
    if (!textHoldsNumber(text))
        return std::nullopt;
    size_t i = skipSpace(text, 0);
    const bool negative = readSign(text, i);
    // The negative limit is 2147483648, one past INT32_MAX, so that negation can reach INT32_MIN.
    const int64_t limit = negative ? -int64_t(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::optional<double> parseDecimalText(std::string_view text)
{
    if (!textHoldsNumber(text))
        return std::nullopt;
    size_t i = skipSpace(text, 0);
    const bool negative = readSign(text, i);
    const size_t start = i;
    // intEnd and fracEnd bound the longest prefix of the number grammar: "12abc" stops after 2
    // characters, "1,5" after 1.
    const size_t intEnd = skipDigits(text, i);
    size_t fracBegin = intEnd, fracEnd = intEnd;
    if (intEnd < text.size() && text[intEnd] == '.') {
        fracBegin = intEnd + 1;
        fracEnd = skipDigits(text, fracBegin);
    }
    // No digit on either side of the point, e.g. ". 5", means nothing was read.
    if (intEnd == start && fracEnd == fracBegin)
        return 0.0; // like strtod: no conversion, no sign
    size_t end = fracEnd;
    size_t expBegin = end;
    // An exponent counts only when a digit follows the e and its optional sign, so "1e" and "1e+"
    // read as 1 with end left before the e.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t j = end + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            expBegin = end + 1;
            end = skipDigits(text, j);
        }
    }
    // from_chars takes no "+", so the sign is applied here.
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value);
    (void)ptr;
    // Too large gives null; too small gives 0, which the sign below turns into -0.0 for "-1e-400".
    if (ec == std::errc::result_out_of_range) {
        if (overflows(text.substr(start, intEnd - start),
                      text.substr(fracBegin, fracEnd - fracBegin),
                      text.substr(expBegin, end - expBegin)))
            return std::nullopt;
        value = 0;
    } else if (ec != std::errc()) {
        value = 0; // not reached: the scan above admits only valid numbers
    }
    return negative ? -value : value;
}

std::string formatInteger(int32_t v)
{
    // 16 bytes hold the longest int32, "-2147483648", at 11 characters.
    char buf[16];
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

DecimalDigits decimalDigits(double v, int significant)
{
    // "d.ddd...e+XXX": at most 1 + 1 + 17 + 5 characters plus the sign.
    char buf[40];
    // Precision significant - 1 after the point yields significant digits: -1234.5 with 3 gives
    // "-1.23e+03", so digits "123" and exponent 3.
    const auto result =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
    std::string_view text(buf, result.ptr - buf);
    DecimalDigits d;
    d.negative = std::signbit(v);
    if (d.negative)
        text.remove_prefix(1);
    const size_t e = text.find('e');
    d.digits.reserve(significant);
    for (char c : text.substr(0, e)) {
        if (c != '.')
            d.digits += c;
    }
    std::string_view exponent = text.substr(e + 1);
    // Integer from_chars accepts "-" but not "+", so the plus is dropped; "-05" reads as -5.
    if (exponent.front() == '+')
        exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), d.exponent);
    return d;
}

double nearestDouble(const DecimalDigits &d)
{
    const double sign = d.negative ? -1.0 : 1.0;
    if (d.digits.find_first_not_of('0') == std::string::npos)
        return 0.0 * sign;
    // The form "0.d1d2...e(exponent + 1)" lets one from_chars call do the single rounding: digits
    // "25" with exponent -1 becomes "0.25e0".
    const std::string text = "0." + d.digits + "e" + std::to_string(d.exponent + 1);
    double v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v unchanged when out of range, so the exponent picks infinity or zero,
    // each with the sign.
    if (result.ec == std::errc::result_out_of_range)
        return sign * (d.exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0);
    return sign * v;
}

std::string fixedNotation(std::string_view digits, int exponent, std::string_view decimalSeparator)
{
    std::string out;
    if (exponent >= 0) {
        // The first digit stands at 10^exponent, so exponent + 1 digits come before the separator:
        // ("25", 3) pads to "2500", ("12345", 1) gives "12.345".
        const size_t intLength = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intLength) {
            out.append(digits);
            out.append(intLength - digits.size(), '0');
        } else {
            out.append(digits.substr(0, intLength));
            out.append(decimalSeparator);
            out.append(digits.substr(intLength));
        }
    } else {
        out += '0';
        out.append(decimalSeparator);
        // -exponent - 1 zeros follow the separator: ("25", -3) gives "0.0025".
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits);
    }
    return out;
}

std::string formatDecimal(double v)
{
    if (!std::isfinite(v))
        return nonFiniteText(v);
    // With 16 digits, 0.1 comes back as "1000000000000000" and exponent -1, trims to "1" and is
    // written "0.1".
    const DecimalDigits d = decimalDigits(v, 16);
    std::string_view digits = d.digits;
    // For zero no digit is non-zero, npos + 1 wraps to 0 and everything is cut, hence the "0"
    // below; -0.0 writes "-0".
    digits.remove_suffix(digits.size() - (digits.find_last_not_of('0') + 1));
    if (digits.empty())
        digits = "0";
    std::string out = d.negative ? "-" : "";
    // 1e20 is written "1e+20" and 1.5e-7 is written "1.5e-07"; 123.25 stays fixed.
    if (d.exponent < -4 || d.exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits.substr(1));
        }
        out += d.exponent < 0 ? "e-" : "e+";
        const int magnitude = std::abs(d.exponent);
        // Exponents are padded to at least two digits, as printf pads them.
        if (magnitude < 10)
            out += '0';
        out += formatInteger(magnitude);
    } else {
        out += fixedNotation(digits, d.exponent, ".");
    }
    return out;
}

std::string valueText(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Integer:
        return formatInteger(v.asInteger());
    case Value::Kind::Float:
        return formatDecimal(v.asFloat());
    case Value::Kind::Bytes:
        return v.asBytes();
    }
    // Reached only for a kind outside the enumeration.
    return {};
}

std::string shortestDecimal(double v)
{
    // The message names the value as nonFiniteText spells it, e.g. "-inf".
    if (!std::isfinite(v))
        throw Error("O número " + nonFiniteText(v) + " não pode ser escrito em JSON");
    char buf[32];
    // With no format given, to_chars writes the shortest round-trip form; its longest forms, such
    // as "-2.2250738585072014e-308", take 24 characters.
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

int significantDigits(std::string_view number)
{
    int counted = 0;
    int zerosPending = 0; // zeros after the last non-zero digit so far
    bool started = false;
    for (const char c : number) {
        // Exponent digits are not significant: "1.5e300" gives 2.
        if (c == 'e' || c == 'E')
            break;
        // Signs, separators and other non-digits are passed over, so "1,234.5" gives 5.
        if (c < '0' || c > '9')
            continue;
        // Zeros wait in zerosPending and count only when a later non-zero digit follows: "1002"
        // gives 4, "0.00120" gives 2.
        if (c == '0') {
            if (started)
                ++zerosPending;
            continue;
        }
        counted += zerosPending + 1;
        zerosPending = 0;
        started = true;
    }
    return counted;
}

std::string tooManyDigitsReason(std::string_view number)
{
    return "o número " + clipped(number) + " tem " + std::to_string(significantDigits(number)) +
           " algarismos significativos; o programa guarda exatamente até " +
           std::to_string(MaxSignificantDigits);
}

std::string notAnIntegerFor(std::string_view shown, std::string_view label)
{
    // shown is placed between single quotes exactly as given, with no escaping.
    return "'" + std::string(shown) + "' não é um número inteiro válido para " + std::string(label);
}

} // namespace orcavix
