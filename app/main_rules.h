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

// The check-digit message a tax number earns before any save: "CNPJ inválido"
// or "CPF inválido", empty when it passes. Person type "J" checks a CNPJ, "F"
// a CPF; a record without either passes with a right number of either kind.
// A number without letters or digits is not checked.
std::string taxIdProblem(std::string_view tipo, std::string_view cnpjCpf);
