#pragma once
#include <string_view>

// The edit masks of the proposal's text fields.
namespace orcavix::masks {

inline constexpr const char *Cpf = "000.000.000-00;1;.";
inline constexpr const char *Cnpj = "00.000.000/0000-00;1;.";
inline constexpr const char *Cep = "00000\\-999;1;.";
inline constexpr const char *Phone = "!\\(99\\)0000-0000;1;.";

// The mask of CNPJCPF for a person type: the CNPJ for "J" exactly, the CPF
// for anything else.
inline const char *cnpjCpfFor(std::string_view tipo)
{
    return tipo == "J" ? Cnpj : Cpf;
}

} // namespace orcavix::masks
