#pragma once
#include <string_view>

namespace orcavix {

// Whether a CPF's check digits are right: 11 digits, punctuation ignored;
// eleven equal digits are no CPF.
bool isValidCpf(std::string_view text);
// Whether a CNPJ's check digits are right: 12 capital letters or digits and
// 2 digits, punctuation ignored. Each character counts as its code minus 48,
// so the classic all-digit CNPJ is checked by the same rule; fourteen equal
// characters are no CNPJ.
bool isValidCnpj(std::string_view text);

} // namespace orcavix
