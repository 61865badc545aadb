#include "app/main_rules.h"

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
    b.save = hasCnpj && hasMicro;
    b.print = hasCnpj && hasMicro;
    b.alert = !hasCnpj && !hasMicro;
    return b;
}
