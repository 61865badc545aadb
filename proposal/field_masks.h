#pragma once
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

// The mask of CNPJCPF for a person type: the CNPJ for "J" exactly, the CPF
// for anything else.
inline const char *cnpjCpfFor(std::string_view tipo)
{
    return tipo == "J" ? Cnpj : Cpf;
}

} // namespace orcavix::masks
