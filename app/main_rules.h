#pragma once
#include <string>
#include <string_view>

// Decision rules of the main window, as plain functions.

// Text trimmed as the window compares it: spaces and control characters off both ends.
std::string trimmedText(std::string_view text);

// Which of "Salvar", "Imprimir Proposta" and the supplier warning show.
struct ActionButtons
{
    bool save = false;
    bool print = false;
    bool alert = false;
};
ActionButtons actionButtonsFor(std::string_view cnpjCpf, std::string_view microempresa);
