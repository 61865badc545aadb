/*
 * Plain decision functions for the main window, each computed from the given texts alone:
 * trimming, which action buttons show, and the check-digit message for a tax number.
 */
#include "app/main_rules.h"

#include "proposal/rules/tax_ids.h"

#include <algorithm>
#include <cctype>

std::string trimmedText(std::string_view text)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

ActionButtons actionButtonsFor(std::string_view cnpjCpf, std::string_view microempresa)
{
    const bool hasCnpj = !trimmedText(cnpjCpf).empty();
    const bool hasMicro = !trimmedText(microempresa).empty();
    ActionButtons b;
    // Both fields filled show save and print. Both empty show only the warning. Exactly one filled
    // shows none of the three.
    b.save = hasCnpj && hasMicro;
    b.print = hasCnpj && hasMicro;
    b.alert = !hasCnpj && !hasMicro;
    return b;
}

std::string taxIdProblem(std::string_view tipo, std::string_view cnpjCpf)
{
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    // Only letters and digits count, so punctuation in a formatted number does not change its
    // length. The length sets which kind an unmatched number is named after.
    const auto length = std::count_if(cnpjCpf.begin(), cnpjCpf.end(), alnum);
    if (length == 0)
        return {};
    const bool cpf = orcavix::isValidCpf(cnpjCpf);
    const bool cnpj = orcavix::isValidCnpj(cnpjCpf);
    if (tipo == "J")
        return cnpj ? std::string() : "CNPJ inválido";
    if (tipo == "F")
        return cpf ? std::string() : "CPF inválido";
    if (cpf || cnpj)
        return {};
    // Neither kind: named after the one its length comes closer to.
    return length > 11 ? "CNPJ inválido" : "CPF inválido";
}
