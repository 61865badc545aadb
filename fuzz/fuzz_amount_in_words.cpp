// The total in words for any double: NaN, infinities, negatives, values
// past a quadrillion and every fraction of a centavo. Nothing for what is not
// finite or reaches a quadrillion of reais; otherwise words that, read back
// by a reader of Portuguese number words written here, give the amount the
// display formats show at two decimals, with "menos" for a negative amount
// shown as non-zero, "real"/"reais"/"de reais" and "centavo"/"centavos" as
// Portuguese agrees them, and commas only after "mil", "milhão"... where no
// "e" follows.
#include "fuzz/fuzz_support.h"

#include "proposal/display_format.h"
#include "words/amount_in_words.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int64_t> &numberWords()
{
    static const std::map<std::string, int64_t> words = {
        {"um", 1},           {"dois", 2},         {"três", 3},
        {"quatro", 4},       {"cinco", 5},        {"seis", 6},
        {"sete", 7},         {"oito", 8},         {"nove", 9},
        {"dez", 10},         {"onze", 11},        {"doze", 12},
        {"treze", 13},       {"catorze", 14},     {"quatorze", 14},
        {"quinze", 15},      {"dezesseis", 16},   {"dezessete", 17},
        {"dezoito", 18},     {"dezenove", 19},    {"vinte", 20},
        {"trinta", 30},      {"quarenta", 40},    {"cinquenta", 50},
        {"sessenta", 60},    {"setenta", 70},     {"oitenta", 80},
        {"noventa", 90},     {"cem", 100},        {"cento", 100},
        {"duzentos", 200},   {"trezentos", 300},  {"quatrocentos", 400},
        {"quinhentos", 500}, {"seiscentos", 600}, {"setecentos", 700},
        {"oitocentos", 800}, {"novecentos", 900}};
    return words;
}

struct Scale
{
    int64_t value;
    bool plural;
};

std::optional<Scale> scaleWord(const std::string &w)
{
    static const std::map<std::string, Scale> scales = {{"mil", {1000, false}},
                                                        {"milhão", {1000000, false}},
                                                        {"milhões", {1000000, true}},
                                                        {"bilhão", {1000000000, false}},
                                                        {"bilhões", {1000000000, true}},
                                                        {"trilhão", {1000000000000, false}},
                                                        {"trilhões", {1000000000000, true}}};
    const auto it = scales.find(w);
    return it == scales.end() ? std::nullopt : std::optional<Scale>(it->second);
}

// Reads number words (with the commas after scale words) as written for a
// number from 1 to 10^15 - 1; checks their form and agreement as it goes.
int64_t readNumber(const std::vector<std::string> &tokens)
{
    FUZZ_CHECK(!tokens.empty());
    int64_t total = 0;
    int64_t group = 0;          // the number before the next scale word
    int64_t lastScale = 0;      // scales come in falling order
    bool joinerAllowed = false; // "e" only between two number words
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string w = tokens[i];
        const bool comma = !w.empty() && w.back() == ',';
        if (comma)
            w.pop_back();
        FUZZ_CHECK(!w.empty());
        if (w == "e") {
            FUZZ_CHECK(!comma && joinerAllowed && i + 1 < tokens.size());
            joinerAllowed = false;
            continue;
        }
        if (const std::optional<Scale> scale = scaleWord(w)) {
            FUZZ_CHECK(lastScale == 0 || scale->value < lastScale);
            lastScale = scale->value;
            // "mil" stands alone for a thousand; the others take a number,
            // singular for one.
            const int64_t times = group == 0 && scale->value == 1000 ? 1 : group;
            FUZZ_CHECK(times >= 1 && times <= 999);
            if (scale->value > 1000)
                FUZZ_CHECK(scale->plural == (times > 1));
            total += times * scale->value;
            group = 0;
            // A comma exactly where another number word follows without "e".
            const bool more = i + 1 < tokens.size();
            FUZZ_CHECK(comma == (more && tokens[i + 1] != "e"));
            joinerAllowed = true;
            continue;
        }
        FUZZ_CHECK(!comma);
        const auto it = numberWords().find(w);
        FUZZ_CHECK(it != numberWords().end());
        // Hundreds, then tens, then units, each place once.
        FUZZ_CHECK(group == 0 || (group % 100 == 0 && it->second < 100) ||
                   (group % 10 == 0 && group % 100 >= 20 && it->second < 10));
        group += it->second;
        joinerAllowed = true;
    }
    return total + group;
}

std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        tokens.push_back(w);
    return tokens;
}

// The amount the words say, in centavos, and whether "menos" starts them.
struct Said
{
    bool negative = false;
    int64_t centavos = 0;
};

Said readAmount(const std::string &text)
{
    std::vector<std::string> tokens = splitWords(text);
    // Single spaces between words, none around them.
    std::string joined;
    for (const std::string &t : tokens)
        joined += (joined.empty() ? "" : " ") + t;
    FUZZ_CHECK(joined == text);

    Said said;
    size_t at = 0;
    if (tokens[0] == "menos") {
        said.negative = true;
        at = 1;
    }
    const std::vector<std::string> rest(tokens.begin() + static_cast<long>(at), tokens.end());
    if (rest == std::vector<std::string>{"zero", "reais"}) {
        FUZZ_CHECK(!said.negative);
        return said;
    }
    // Whole reais: number words, then "real", "reais" or "de reais".
    size_t end = 0;
    while (end < rest.size() && rest[end] != "real" && rest[end] != "reais" &&
           rest[end] != "centavo" && rest[end] != "centavos")
        ++end;
    FUZZ_CHECK(end < rest.size());
    size_t next = 0;
    if (rest[end] == "real" || rest[end] == "reais") {
        const bool de = end > 0 && rest[end - 1] == "de";
        const std::vector<std::string> words(rest.begin(),
                                             rest.begin() + static_cast<long>(end) - (de ? 1 : 0));
        const int64_t reais = readNumber(words);
        FUZZ_CHECK((rest[end] == "real") == (reais == 1));
        // "de reais" after an exact million or more.
        FUZZ_CHECK(de == (reais % 1000000 == 0));
        said.centavos = reais * 100;
        next = end + 1;
        if (next == rest.size())
            return said;
        FUZZ_CHECK(rest[next] == "e");
        ++next;
    }
    // Centavos: number words, then "centavo" or "centavos", and nothing after.
    FUZZ_CHECK(rest.size() - next >= 2);
    const std::string &unit = rest.back();
    FUZZ_CHECK(unit == "centavo" || unit == "centavos");
    const int64_t centavos = readNumber(
        std::vector<std::string>(rest.begin() + static_cast<long>(next), rest.end() - 1));
    FUZZ_CHECK(centavos >= 1 && centavos <= 99);
    FUZZ_CHECK((unit == "centavo") == (centavos == 1));
    said.centavos += centavos;
    return said;
}

// The amount at two decimals as the display formats show it, in centavos.
int64_t shownCentavos(double amount)
{
    const std::string shown = orcavix::formatFloat(std::fabs(amount), "###,###,##0.00",
                                                   orcavix::NumberSeparators{".", ","});
    int64_t centavos = 0;
    for (const char c : shown)
        if (c >= '0' && c <= '9')
            centavos = centavos * 10 + (c - '0');
    return centavos;
}

// A double from the input: any bit pattern, or a number of centavos (so that
// ordinary amounts, exact millions and half centavos come up often).
double amountFrom(fuzz::Input &in)
{
    const uint8_t kind = in.byte();
    const double raw = in.anyDouble();
    int64_t n;
    static_assert(sizeof n == sizeof raw);
    std::memcpy(&n, &raw, sizeof n);
    switch (kind % 4) {
    case 0:
        return raw;
    case 1: // up to a quadrillion of reais and a little past it, in centavos
        return static_cast<double>(n % 100000000000000010) / 100;
    case 2: // whole millions
        return static_cast<double>(n % 1000000000) * 1e6;
    default: // a fraction of a centavo around a small amount
        return static_cast<double>(n % 100000000) / 1000;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const double amount = amountFrom(in);
    // The words come from the line under the total (each call spells the
    // number out anew, the costly part): "(" words ")", or nothing.
    const std::string line = orcavix::totalInWordsLine(amount);
    FUZZ_CHECK(line.empty() || (line.size() > 2 && line.front() == '(' && line.back() == ')'));
    const std::string words = line.empty() ? line : line.substr(1, line.size() - 2);
    FUZZ_CHECK(orcavix::totalInWordsLine(std::nullopt).empty());

    if (!std::isfinite(amount) || std::fabs(amount) >= 1e15) {
        FUZZ_CHECK(words.empty());
        return 0;
    }
    FUZZ_CHECK(!words.empty() && fuzz::validUtf8(words));
    const Said said = readAmount(words);
    const int64_t shown = shownCentavos(amount);
    FUZZ_CHECK(said.centavos == shown);
    FUZZ_CHECK(said.negative == (amount < 0 && shown > 0));
    // The same words for the opposite amount, with or without "menos".
    const std::string opposite = orcavix::amountInWords(-amount);
    if (shown > 0)
        FUZZ_CHECK(said.negative ? "menos " + opposite == words : opposite == "menos " + words);
    else
        FUZZ_CHECK(opposite == words);
    return 0;
}
