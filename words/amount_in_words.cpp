#include "words/amount_in_words.h"

#include "proposal/values/display_format.h"
#include "words/spell_out.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orcavix {

namespace {

// The amounts with words: below 10^18, whose whole reais fit an int64_t and
// whose every digit the printed total shows.
constexpr double wordsLimit = 1e18;

struct ScaleWords
{
    const char *one;
    const char *many;
};

// The scale words of the classes above the units, from the thousands up
// (short scale, as Brazil counts).
constexpr std::array<ScaleWords, 5> scales = {{{"mil", "mil"},
                                               {"milhão", "milhões"},
                                               {"bilhão", "bilhões"},
                                               {"trilhão", "trilhões"},
                                               {"quatrilhão", "quatrilhões"}}};

// One class: its number (1 to 999) and the scale word after it. A thousand
// is "mil", never "um mil".
std::string classWords(int value, size_t scale)
{
    if (scale == 0)
        return spellOutCardinal(value);
    const ScaleWords &words = scales[scale - 1];
    if (value == 1)
        return scale == 1 ? words.one : "um " + std::string(words.one);
    return spellOutCardinal(value) + " " + words.many;
}

// A whole number from 1 to 10^18 - 1, class by class. ICU would join the
// classes with its own "e"s; the norm puts "e" only before the last non-zero
// class when that class is below 100 or whole hundreds, otherwise nothing
// after "mil" and a comma after a larger scale.
std::string numberWords(int64_t n)
{
    struct Class
    {
        int value;
        size_t scale; // 0 units, 1 thousands, 2 millions...
    };
    std::vector<Class> classes; // highest first, non-zero only
    for (size_t scale = 0; n > 0; ++scale, n /= 1000)
        if (n % 1000 != 0)
            classes.insert(classes.begin(), {static_cast<int>(n % 1000), scale});

    std::string out;
    for (size_t i = 0; i < classes.size(); ++i) {
        const Class &c = classes[i];
        if (i > 0) {
            const bool last = i + 1 == classes.size();
            if (last && (c.value < 100 || c.value % 100 == 0))
                out += " e ";
            else if (classes[i - 1].scale == 1)
                out += " ";
            else
                out += ", ";
        }
        out += classWords(c.value, c.scale);
    }
    return out;
}

} // namespace

std::string amountInWords(const DecimalDigits &amount)
{
    const bool zero = amount.digits.find_first_not_of('0') == std::string::npos;
    if (!zero && amount.exponent >= 18)
        return {};
    // The display formats' rounding, so the words say what the paper shows.
    DecimalDigits magnitude = amount;
    magnitude.negative = false;
    const std::string fixed = formatFloat(magnitude, "0.00", {"", "."});
    const size_t point = fixed.find('.');
    const int64_t reais = std::stoll(fixed.substr(0, point));
    const int centavos = std::stoi(fixed.substr(point + 1));

    std::string out = amount.negative && (reais > 0 || centavos > 0) ? "menos " : "";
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

std::string amountInWords(double amount)
{
    if (!std::isfinite(amount) || std::fabs(amount) >= wordsLimit)
        return {};
    // The digits the display formats round from.
    return amountInWords(decimalDigits(amount, 18));
}

std::string exactTotalInWordsLine(const std::optional<DecimalDigits> &total)
{
    if (!total)
        return {};
    const std::string words = amountInWords(*total);
    return words.empty() ? std::string() : "(" + words + ")";
}

std::string totalInWordsLine(std::optional<double> total)
{
    if (!total)
        return {};
    const std::string words = amountInWords(*total);
    return words.empty() ? std::string() : "(" + words + ")";
}

} // namespace orcavix
