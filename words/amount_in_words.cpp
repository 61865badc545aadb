#include "words/amount_in_words.h"

#include "proposal/display_format.h"
#include "words/spell_out.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace orcavix {

namespace {

bool isScaleWord(const std::string &word)
{
    for (const char *scale :
         {"mil", "milhão", "milhões", "bilhão", "bilhões", "trilhão", "trilhões"})
        if (word == scale)
            return true;
    return false;
}

// ICU writes "quarenta e cinco mil trezentos e vinte"; notices separate the
// classes with a comma wherever no "e" joins them.
std::string withClassCommas(const std::string &icuWords)
{
    std::istringstream in(icuWords);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += words[i];
        if (isScaleWord(words[i]) && i + 1 < words.size() && words[i + 1] != "e")
            out += ',';
    }
    return out;
}

std::string numberWords(int64_t n)
{
    return withClassCommas(spellOutCardinal(n));
}

} // namespace

std::string amountInWords(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15)
        return {};
    // The display formats' rounding, so the words say what the paper shows.
    const std::string fixed = formatFloat(std::fabs(amount), "0.00", {"", "."});
    const size_t point = fixed.find('.');
    const int64_t reais = std::stoll(fixed.substr(0, point));
    const int centavos = std::stoi(fixed.substr(point + 1));

    std::string out = amount < 0 && (reais > 0 || centavos > 0) ? "menos " : "";
    if (reais == 0 && centavos == 0)
        return out + "zero reais";
    if (reais > 0) {
        out += numberWords(reais);
        if (reais == 1)
            out += " real";
        else
            out += reais % 1000000 == 0 ? " de reais" : " reais";
    }
    if (centavos > 0) {
        if (reais > 0)
            out += " e ";
        out += numberWords(centavos) + (centavos == 1 ? " centavo" : " centavos");
    }
    return out;
}

std::string totalInWordsLine(std::optional<double> total)
{
    if (!total)
        return {};
    const std::string words = amountInWords(*total);
    return words.empty() ? std::string() : "(" + words + ")";
}

} // namespace orcavix
