/*
 * Validates CPF and CNPJ numbers by their two check digits. Each one strips the separators through
 * significant and checks length and characters. It rejects a number of one repeated character,
 * then computes each check digit with checkDigit over the characters before it.
 */
#include "proposal/rules/tax_ids.h"

#include <algorithm>
#include <string>

namespace orcavix {

namespace {

// The characters that count: letters and digits, without the punctuation.
std::string significant(std::string_view text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            out += c;
        else if (c != '.' && c != '-' && c != '/' && c != ' ')
            return {}; // anything else makes it no tax number at all
    return out;
}

int checkDigit(std::string_view chars, const int *weights)
{
    int sum = 0;
    for (size_t i = 0; i < chars.size(); ++i)
        sum += (chars[i] - '0') * weights[i];
    const int r = sum % 11;
    // Digits 111444777 with weights 10 down to 2 sum to 162. 162 % 11 is 8, so the digit is 3; a
    // remainder of 0 or 1 gives 0.
    return r < 2 ? 0 : 11 - r;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Placeholders such as "000.000.000-00" pass the check digits; no real number
// is one repeated character.
bool isRepeated(const std::string &chars)
{
    return std::all_of(chars.begin(), chars.end(), [&](char c) { return c == chars[0]; });
}

} // namespace

bool isValidCpf(std::string_view text)
{
    const std::string d = significant(text);
    // An empty result from a stray character fails this size check.
    if (d.size() != 11 || !std::all_of(d.begin(), d.end(), isDigit))
        return false;
    if (isRepeated(d))
        return false;
    static const int first[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    // The second weights run one longer, so the first check digit d[9] is part of the second sum.
    static const int second[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return checkDigit(std::string_view(d).substr(0, 9), first) == d[9] - '0' &&
           checkDigit(std::string_view(d).substr(0, 10), second) == d[10] - '0';
}

bool isValidCnpj(std::string_view text)
{
    const std::string c = significant(text);
    // The two check positions must be digits. Lowercase letters pass significant but fail the
    // capital-or-digit test below.
    if (c.size() != 14 || !isDigit(c[12]) || !isDigit(c[13]) || isRepeated(c))
        return false;
    if (!std::all_of(c.begin(), c.begin() + 12,
                     [](char ch) { return isDigit(ch) || (ch >= 'A' && ch <= 'Z'); }))
        return false;
    static const int first[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int second[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return checkDigit(std::string_view(c).substr(0, 12), first) == c[12] - '0' &&
           checkDigit(std::string_view(c).substr(0, 13), second) == c[13] - '0';
}

} // namespace orcavix
