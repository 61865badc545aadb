// The total in words for any double: NaN, infinities, negatives, values
// past 10^18 and every fraction of a centavo. Nothing for what is not finite
// or reaches 10^18 reais; otherwise words that, read back by a reader of
// Portuguese number words written here, give the amount the display formats
// show at two decimals, with "menos" for a negative amount shown as non-zero,
// "real"/"reais"/"de reais", "centavo"/"centavos" and "milhão"/"milhões" as
// Portuguese agrees them, and the classes joined as the Brazilian norm joins
// them: "e" only before the last class when it is below 100 or whole
// hundreds, otherwise nothing after "mil" and a comma after the larger scale
// words.
#include "fuzz/fuzz_support.h"

#include "proposal/values/display_format.h"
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
                                                        {"trilhões", {1000000000000, true}},
                                                        {"quatrilhão", {1000000000000000, false}},
                                                        {"quatrilhões", {1000000000000000, true}}};
    const auto it = scales.find(w);
    return it == scales.end() ? std::nullopt : std::optional<Scale>(it->second);
}

// One class of the number as read: its value (1 to 999), its scale (1 for
// the units) and what joined it to the class before: nothing, "e" or a comma.
struct ReadClass
{
    int64_t value = 0;
    int64_t scale = 1;
    enum Joint { First, Nothing, E, Comma } joint = First;
};

// The number words of one class below a thousand from tokens[i]: hundreds,
// tens, units, each place once, joined by "e"; "cem" alone, "cento" with
// more. 0 when tokens[i] is no number word.
int64_t readBelowThousand(const std::vector<std::string> &tokens, size_t &i)
{
    int64_t group = 0;
    bool cento = false;
    while (i < tokens.size()) {
        const auto it = numberWords().find(tokens[i]);
        if (it == numberWords().end())
            break;
        FUZZ_CHECK(group == 0 || (group % 100 == 0 && it->second < 100) ||
                   (group % 10 == 0 && group % 100 >= 20 && it->second < 10));
        FUZZ_CHECK(group != 100 || cento); // nothing follows "cem"
        cento = tokens[i] == "cento";
        group += it->second;
        ++i;
        // "e" joins the next word of the class; no "e" before a scale word.
        if (i + 1 < tokens.size() && tokens[i] == "e" && numberWords().count(tokens[i + 1]) != 0)
            ++i;
        else
            break;
    }
    FUZZ_CHECK(!cento || group > 100); // "cento" never stands alone
    return group;
}

// Reads number words as written for a number from 1 to 10^18 - 1, class by
// class, and checks them against the norm as it goes: classes in falling
// order, "mil" alone for one thousand, "milhão"/"milhões"... agreeing with
// their number, and between two classes "e" only before the last one when
// it is below 100 or whole hundreds, otherwise nothing after "mil" and a
// comma after the larger scale words.
int64_t readNumber(const std::vector<std::string> &tokens)
{
    FUZZ_CHECK(!tokens.empty());
    std::vector<ReadClass> classes;
    size_t i = 0;
    bool commaBefore = false;
    while (i < tokens.size()) {
        ReadClass c;
        if (!classes.empty()) {
            if (commaBefore) {
                c.joint = ReadClass::Comma;
                commaBefore = false;
            } else if (tokens[i] == "e") {
                c.joint = ReadClass::E;
                ++i;
                FUZZ_CHECK(i < tokens.size());
            } else
                c.joint = ReadClass::Nothing;
        }
        FUZZ_CHECK(c.joint != ReadClass::Comma || tokens[i] != "e"); // never ", e"
        const int64_t group = readBelowThousand(tokens, i);
        if (i == tokens.size()) {
            c.value = group; // the units
        } else {
            std::string w = tokens[i];
            commaBefore = !w.empty() && w.back() == ',';
            if (commaBefore)
                w.pop_back();
            const std::optional<Scale> scale = scaleWord(w);
            FUZZ_CHECK(scale.has_value());
            ++i;
            FUZZ_CHECK(!commaBefore || i < tokens.size());
            c.scale = scale->value;
            if (scale->value == 1000) {
                FUZZ_CHECK(group != 1); // a thousand is "mil", not "um mil"
                c.value = group == 0 ? 1 : group;
            } else {
                c.value = group;
                FUZZ_CHECK(scale->plural == (group > 1));
            }
        }
        FUZZ_CHECK(c.value >= 1 && c.value <= 999);
        FUZZ_CHECK(classes.empty() || c.scale < classes.back().scale);
        classes.push_back(c);
        if (c.scale == 1)
            FUZZ_CHECK(i == tokens.size());
    }
    FUZZ_CHECK(!commaBefore);

    int64_t total = 0;
    for (size_t k = 0; k < classes.size(); ++k) {
        const ReadClass &c = classes[k];
        total += c.value * c.scale;
        if (k == 0)
            continue;
        const bool last = k + 1 == classes.size();
        const ReadClass::Joint expected = last && (c.value < 100 || c.value % 100 == 0)
                                              ? ReadClass::E
                                          : classes[k - 1].scale == 1000 ? ReadClass::Nothing
                                                                         : ReadClass::Comma;
        FUZZ_CHECK(c.joint == expected);
    }
    return total;
}

std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        tokens.push_back(w);
    return tokens;
}

// The amount the words say, and whether "menos" starts them.
struct Said
{
    bool negative = false;
    int64_t reais = 0;
    int64_t centavos = 0;
    bool operator==(const Said &) const = default;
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
        said.reais = readNumber(words);
        FUZZ_CHECK((rest[end] == "real") == (said.reais == 1));
        // "de reais" after an exact million or more.
        FUZZ_CHECK(de == (said.reais % 1000000 == 0));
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
    said.centavos = readNumber(
        std::vector<std::string>(rest.begin() + static_cast<long>(next), rest.end() - 1));
    FUZZ_CHECK(said.centavos >= 1 && said.centavos <= 99);
    FUZZ_CHECK((unit == "centavo") == (said.centavos == 1));
    return said;
}

// The amount at two decimals as the display formats show it (reais and
// centavos; as centavos it could pass what an int64_t holds).
Said shownAmount(double amount)
{
    const std::string shown = orcavix::formatFloat(std::fabs(amount), "###,###,##0.00",
                                                   orcavix::NumberSeparators{".", ","});
    Said said;
    bool decimals = false;
    for (const char c : shown) {
        int64_t &digits = decimals ? said.centavos : said.reais;
        if (c == ',')
            decimals = true;
        else if (c >= '0' && c <= '9')
            digits = digits * 10 + (c - '0');
    }
    // An amount shown as zero is said without "menos".
    said.negative = amount < 0 && (said.reais > 0 || said.centavos > 0);
    return said;
}

// A double from the input: any bit pattern, or an amount built so that
// ordinary amounts, exact millions, half centavos, classes of zeros and the
// edge of 10^18 come up often.
double amountFrom(fuzz::Input &in)
{
    const uint8_t kind = in.byte();
    const double raw = in.anyDouble();
    int64_t n;
    static_assert(sizeof n == sizeof raw);
    std::memcpy(&n, &raw, sizeof n);
    switch (kind % 6) {
    case 0:
        return raw;
    case 1: // up to ten quadrillions of reais and a little past it, in centavos
        return static_cast<double>(n % 1000000000000000010) / 100;
    case 2: // whole millions, up to 10^18 and a little past it
        return static_cast<double>(n % 1000000000100) * 1e6;
    case 3: // a fraction of a centavo around a small amount
        return static_cast<double>(n % 100000000) / 1000;
    case 4: { // six classes from a few that call for "e", a comma or nothing
        static const int64_t someClasses[] = {0, 0, 1, 5, 20, 100, 101, 300, 345, 999};
        const uint64_t bits = static_cast<uint64_t>(n);
        int64_t reais = 0;
        for (int k = 0; k < 6; ++k)
            reais = reais * 1000 + someClasses[(bits >> (8 * k)) % 256 % 10];
        const double amount =
            static_cast<double>(reais) + static_cast<double>((bits >> 48) % 100) / 100;
        return n < 0 ? -amount : amount;
    }
    default: // whole reais up to 10^18 and a little past it
        return static_cast<double>(n % 1000000000000001000);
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

    if (!std::isfinite(amount) || std::fabs(amount) >= 1e18) {
        FUZZ_CHECK(words.empty());
        return 0;
    }
    FUZZ_CHECK(!words.empty() && fuzz::validUtf8(words));
    const Said said = readAmount(words);
    const Said shown = shownAmount(amount);
    FUZZ_CHECK(said == shown);
    // The same words for the opposite amount, with or without "menos".
    const std::string opposite = orcavix::amountInWords(-amount);
    if (shown.reais > 0 || shown.centavos > 0)
        FUZZ_CHECK(said.negative ? "menos " + opposite == words : opposite == "menos " + words);
    else
        FUZZ_CHECK(opposite == words);
    return 0;
}
