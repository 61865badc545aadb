#include "proposal/sheets/sheet_headers.h"

#include "proposal/base/cp1252.h"

#include <algorithm>
#include <vector>

namespace orcavix {

namespace {

// The letter or digit a Windows-1252 character compares as in a header, or 0.
char headerChar(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return static_cast<char>(c);
    if (c >= 0xC0) {
        // Both cases of the accented Latin letters share one row of 32.
        static constexpr char folded[] = "aaaaaaaceeeeiiiidnooooo\0ouuuuyts";
        return folded[c & 0x1F];
    }
    return 0;
}

constexpr std::string_view Currency = "r$";

// A header cut into words: runs of letters and digits, folded; "R$" is a
// word of its own. A part in parentheses is left out unless asked for.
std::vector<std::string> headerWords(std::string_view utf8, bool withParentheses)
{
    const std::string cp = utf8ToCp1252(utf8);
    std::vector<std::string> words;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty())
            words.push_back(std::move(word));
        word.clear();
    };
    int depth = 0;
    for (size_t i = 0; i < cp.size(); ++i) {
        const auto c = static_cast<unsigned char>(cp[i]);
        if (c == '(' || c == ')') {
            endWord();
            depth = c == '(' ? depth + 1 : std::max(0, depth - 1);
        } else if (depth > 0 && !withParentheses) {
            continue;
        } else if ((c == 'R' || c == 'r') && i + 1 < cp.size() && cp[i + 1] == '$') {
            endWord();
            words.emplace_back(Currency);
            ++i;
        } else if (const char k = headerChar(c)) {
            word += k;
        } else {
            endWord();
        }
    }
    endWord();
    return words;
}

enum class Role { Value, Unit, Un, Total, Offered, Connector, Item, Number, Brand, Model };

struct HeaderWord
{
    std::string_view text;
    Role role;
};

// The words of headers, a line for each role.
// clang-format off
constexpr HeaderWord Vocabulary[] = {
    {"valor", Role::Value}, {"valores", Role::Value}, {"vlr", Role::Value}, {"vl", Role::Value},
    {"vr", Role::Value}, {"v", Role::Value}, {"p", Role::Value}, {"preco", Role::Value},
    {"precos", Role::Value},
    {"unitario", Role::Unit}, {"unitaria", Role::Unit}, {"unit", Role::Unit},
    {"un", Role::Un},
    {"total", Role::Total}, {"tot", Role::Total},
    {"ofertado", Role::Offered}, {"ofertada", Role::Offered}, {"proposto", Role::Offered},
    {"cotado", Role::Offered},
    {"de", Role::Connector}, {"do", Role::Connector}, {"da", Role::Connector},
    {"e", Role::Connector},
    {"item", Role::Item},
    {"n", Role::Number}, {"no", Role::Number}, {"nr", Role::Number}, {"nro", Role::Number},
    {"num", Role::Number}, {"numero", Role::Number},
    {"marca", Role::Brand},
    {"modelo", Role::Model}, {"fabricante", Role::Model},
};
// clang-format on

const HeaderWord *vocabularyWord(std::string_view text)
{
    for (const HeaderWord &w : Vocabulary)
        if (w.text == text)
            return &w;
    return nullptr;
}

// No header word is longer; a longer run is no word of ours.
constexpr size_t LongestRun = 40;

// The roles of a run of letters: one word, or words written together
// ("valorunitario"); single letters only stand alone. Nothing when some
// part is no word of the vocabulary.
bool appendRoles(std::string_view run, std::vector<Role> &roles)
{
    if (const HeaderWord *w = vocabularyWord(run)) {
        roles.push_back(w->role);
        return true;
    }
    if (run.size() > LongestRun)
        return false;
    // from[i]: the word ending at i on some way of cutting run[0, i), or null.
    std::vector<const HeaderWord *> from(run.size() + 1, nullptr);
    std::vector<bool> reached(run.size() + 1, false);
    reached[0] = true;
    for (size_t i = 0; i < run.size(); ++i) {
        if (!reached[i])
            continue;
        for (const HeaderWord &w : Vocabulary) {
            const size_t end = i + w.text.size();
            if (w.text.size() > 1 && end <= run.size() && !reached[end] &&
                run.substr(i, w.text.size()) == w.text) {
                reached[end] = true;
                from[end] = &w;
            }
        }
    }
    if (!reached[run.size()])
        return false;
    std::vector<Role> parts;
    for (size_t end = run.size(); end > 0; end -= from[end]->text.size())
        parts.push_back(from[end]->role);
    roles.insert(roles.end(), parts.rbegin(), parts.rend());
    return true;
}

// A header's words joined, as prefixes are compared.
std::string headerKey(const std::vector<std::string> &words)
{
    std::string key;
    for (const std::string &w : words)
        if (w != Currency)
            key += w;
    return key;
}

} // namespace

SheetColumnKind sheetColumnKind(std::string_view utf8)
{
    if (utf8.size() > MaxHeaderBytes)
        return SheetColumnKind::None;
    std::vector<Role> roles;
    for (const std::string &w : headerWords(utf8, false))
        if (w != Currency && !appendRoles(w, roles))
            return SheetColumnKind::None;
    const auto has = [&](Role r) {
        return std::find(roles.begin(), roles.end(), r) != roles.end();
    };
    const auto onlyOf = [&](std::initializer_list<Role> allowed) {
        return std::all_of(roles.begin(), roles.end(), [&](Role r) {
            return std::find(allowed.begin(), allowed.end(), r) != allowed.end();
        });
    };
    if (has(Role::Brand))
        return onlyOf({Role::Brand, Role::Model, Role::Offered, Role::Connector})
                   ? SheetColumnKind::Marca
                   : SheetColumnKind::None;
    const bool value = has(Role::Value);
    // "Un" alone is the unit of supply; beside a word of value it is "unitário".
    const bool unit = has(Role::Unit) || (value && has(Role::Un));
    const bool total = has(Role::Total);
    if (value || unit || total) {
        if ((unit && total) || (has(Role::Un) && !value) ||
            !onlyOf({Role::Value, Role::Unit, Role::Un, Role::Total, Role::Offered, Role::Connector,
                     Role::Item}))
            return SheetColumnKind::None;
        return total ? SheetColumnKind::ValorTotal : SheetColumnKind::Valor;
    }
    if ((has(Role::Item) || has(Role::Number)) &&
        onlyOf({Role::Item, Role::Number, Role::Connector}))
        return SheetColumnKind::Item;
    return SheetColumnKind::None;
}

bool isKnownNonPriceHeader(std::string_view utf8)
{
    const std::string key = headerKey(headerWords(utf8, false));
    if (key == "un")
        return true;
    // Quantity, unit, description ("Descrição", "Especificação"), lot, codes.
    static constexpr std::string_view prefixes[] = {
        "qt",
        "quant",
        "unid",
        "und",
        "desc",
        "especif",
        "lote",
        "cod",
        "catmat",
        "catser",
        "marcasolicitada",
        "informarmarca",
    };
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](std::string_view p) { return key.starts_with(p); });
}

bool looksLikePriceHeader(std::string_view utf8)
{
    const std::vector<std::string> words = headerWords(utf8, true);
    return std::any_of(words.begin(), words.end(), [](const std::string &w) {
        static constexpr std::string_view parts[] = {"valor", "preco", "vlr", "unit", "total"};
        return w == Currency || w == "vl" || w == "vr" ||
               std::any_of(std::begin(parts), std::end(parts),
                           [&](std::string_view p) { return w.find(p) != std::string::npos; });
    });
}

bool isTotalsLabel(std::string_view utf8)
{
    static constexpr std::string_view labels[] = {"total", "subtotal", "global", "soma",
                                                  "somatorio"};
    static constexpr std::string_view others[] = {"sub",     "geral",    "valor", "da",    "do",
                                                  "de",      "dos",      "das",   "lote",  "final",
                                                  "parcial", "proposta", "itens", Currency};
    if (utf8.size() > MaxHeaderBytes)
        return false;
    const auto in = [](const auto &list, const std::string &w) {
        return std::find(std::begin(list), std::end(list), w) != std::end(list);
    };
    const std::vector<std::string> words = headerWords(utf8, true);
    bool labelled = false;
    for (const std::string &w : words) {
        if (in(labels, w))
            labelled = true;
        else if (!in(others, w) && w.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    return labelled;
}

} // namespace orcavix
