#pragma once
#include <optional>
#include <string>

namespace orcavix {

// An amount of reais in words, as procurement notices write it, in UTF-8:
// 45320.5 gives "quarenta e cinco mil, trezentos e vinte reais e cinquenta
// centavos". The amount is rounded to centavos half away from zero (as the
// display formats round); the number words are ICU's, with a comma after
// "mil", "milhão", "bilhão"... where no "e" follows. "de reais" follows an
// exact million or more ("um milhão de reais"); below one real only the
// centavos are said ("um centavo"); zero is "zero reais"; a negative amount
// starts with "menos". Empty for a value that is not finite or whose whole
// reais reach a quadrillion (more digits than a double holds exactly).
std::string amountInWords(double amount);

// The line under the proposal's total: the amount in words in parentheses,
// empty when there is no total.
std::string totalInWordsLine(std::optional<double> total);

} // namespace orcavix
