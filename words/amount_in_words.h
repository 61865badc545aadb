#pragma once
#include "proposal/values/text_forms.h"

#include <optional>
#include <string>

namespace orcavix {

// An amount of reais in words, as the Brazilian norm for cheques and
// contracts writes it, in UTF-8: 2345200 gives "dois milhões, trezentos e
// quarenta e cinco mil e duzentos reais", 45320.5 "quarenta e cinco mil
// trezentos e vinte reais e cinquenta centavos". The amount is rounded to
// centavos half away from zero (as the display formats round). Each class of
// three digits is ICU's words for a number below a thousand with its scale
// word ("mil", "milhão"/"milhões" ... "quatrilhão"/"quatrilhões"); between
// classes comes "e" before the last non-zero class when that class is below
// 100 or a whole number of hundreds ("mil e cem", "um milhão e quinhentos
// mil"), otherwise nothing after "mil" ("mil duzentos e trinta e quatro") and
// a comma after the others. "de reais" follows an exact million or more ("um
// milhão de reais"); below one real only the centavos are said ("um
// centavo"); zero is "zero reais"; a negative amount starts with "menos".
// Empty for a value that is not finite or whose magnitude reaches 10^18: up
// to there the printed total (18 significant digits) shows every digit of
// the amount, and the words say them all.
std::string amountInWords(double amount);
// The same for an exact decimal amount (the proposal's total as summed).
std::string amountInWords(const DecimalDigits &amount);

// The line under the proposal's total: the amount in words in parentheses,
// empty when there is no total.
std::string totalInWordsLine(std::optional<double> total);
std::string exactTotalInWordsLine(const std::optional<DecimalDigits> &total);

} // namespace orcavix
