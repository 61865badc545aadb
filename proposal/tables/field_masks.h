#pragma once
#include <algorithm>
#include <string>
#include <string_view>

// The edit masks of the proposal's text fields.
namespace orcavix::masks {

inline constexpr const char *Cpf = "000.000.000-00;1;.";
// Twelve capital letters or digits and two check digits; the slash is a
// slash whatever the desktop's date separator.
inline constexpr const char *Cnpj = ">AA.AAA.AAA\\/AAAA-00;1;.";
// Postal codes have eight digits.
inline constexpr const char *Cep = "00000\\-000;1;.";
// A two-digit area code, then nine digits for mobiles and eight for
// landlines: the number's first digit is optional and, by "!", blank at the
// start of its stretch.
inline constexpr const char *Phone = "!\\(00\\)90000-0000;1;.";

// How a stored telephone or fax is shown and printed. Bare digits (blanks
// around them aside) get the grouping their count calls for: ten are a
// landline "(11)3333-5555", eleven a mobile "(11)98765-4321", unless the first
// is 0 (a 0800 number or a long-distance prefix has no area code there).
// Anything else shows as stored: masked forms stay as they are, and digits of
// another count have no one grouping to give them. A value without digits
// (blank, or only the mask's literals) shows nothing.
inline std::string phoneText(std::string_view stored)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!stored.empty() && blank(stored.front()))
        stored.remove_prefix(1);
    while (!stored.empty() && blank(stored.back()))
        stored.remove_suffix(1);
    if (stored.find_first_not_of("()- ") == std::string_view::npos)
        return {};
    const bool bare =
        std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!bare || stored.front() == '0' || (stored.size() != 10 && stored.size() != 11))
        return std::string(stored);
    // The area code, then the last four digits apart.
    const std::string digits(stored);
    const size_t split = digits.size() - 4;
    return "(" + digits.substr(0, 2) + ")" + digits.substr(2, split - 2) + "-" +
           digits.substr(split);
}

// The mask of CNPJCPF for a person type: the CNPJ for "J" exactly, the CPF
// for anything else.
inline const char *cnpjCpfFor(std::string_view tipo)
{
    return tipo == "J" ? Cnpj : Cpf;
}

} // namespace orcavix::masks
