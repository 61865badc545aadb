/*
 * Builds the bytes of a synthetic proposal file with `itemCount` items, the same bytes for the
 * same seed. One seeded `Random` drives every choice: first a shuffle of the item numbers, then,
 * per item, the brand flag, quantity, price, description length, the description's words, product
 * id, unit and brand name. Descriptions are drawn from a Portuguese word list converted once to
 * Windows-1252, then base64 encoded. The markup is appended to a single string through the
 * `proposalmarkup` helpers, in the order opened file, opened proposal, supplier, items, closed
 * proposal, closed file.
 */
#include "bench/proposal_generator.h"

#include "bench/proposal_markup.h"

#include "proposal/base/base64.h"
#include "proposal/base/cp1252.h"
#include "proposal/values/text_forms.h"

#include <numeric>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

namespace {

// Library distributions differ between implementations; plain modulo keeps
// the file identical everywhere.
class Random
{
public:
    // The mt19937 sequence for a seed is fixed by the C++ standard, so only the mapping onto
    // ranges has to be done by hand.
    explicit Random(uint32_t seed) : m_engine(seed) {}
    // Uniform enough in [lo, hi] for test data.
    int between(int lo, int hi) { return lo + static_cast<int>(m_engine() % (hi - lo + 1)); }
    // True when the draw is a multiple of `n`, roughly one time in `n`; `n` must not be zero.
    bool oneIn(int n) { return m_engine() % n == 0; }

private:
    std::mt19937 m_engine;
};

// Written in UTF-8 here; cp1252Words converts each word to the file's single-byte encoding.
constexpr std::string_view Words[] = {
    "caneta",       "esferográfica", "azul",        "papel",        "sulfite",
    "resma",        "folhas",        "cadeira",     "giratória",    "escritório",
    "mesa",         "armário",       "aço",         "madeira",      "lápis",
    "borracha",     "grampeador",    "clipes",      "pasta",        "arquivo",
    "caixa",        "organizadora",  "plástico",    "tinta",        "impressora",
    "cartucho",     "toner",         "computador",  "monitor",      "teclado",
    "óptico",       "cabo",          "extensão",    "elétrica",     "lâmpada",
    "fluorescente", "limpeza",       "detergente",  "sabão",        "pó",
    "álcool",       "gel",           "água",        "mineral",      "copo",
    "descartável",  "café",          "açúcar",      "refinado",     "embalagem",
    "unidade",      "pacote",        "com",         "de",           "para",
    "em",           "tamanho",       "médio",       "grande",       "pequeno",
    "cor",          "branca",        "preta",       "certificação", "garantia",
    "mínima",       "meses",         "conforme",    "técnica",      "anexo",
    "edital",       "qualidade",     "superior",    "resistente",   "ergonômica",
    "ajustável",    "altura",        "encosto",     "braços",       "rodízios",
    "alumínio",     "galvanizado",   "polietileno", "alta",         "densidade",
    "validade",     "fabricação",    "recente",     "não",          "inferior",
    "proteção",     "segurança",     "higiênico",   "folha",        "dupla",
    "rolo",
};

constexpr std::string_view Brands[] = {
    "Boa Escrita", "Papelaria Sul", "Forte Móveis", "Limpa Bem", "Tecno Info", "Luz Certa",
};

std::vector<std::string> cp1252Words()
{
    std::vector<std::string> out;
    for (std::string_view w : Words)
        out.push_back(orcavix::utf8ToCp1252(w));
    return out;
}

// Windows-1252 description of exactly `length` bytes.
std::string description(Random &rnd, const std::vector<std::string> &words, size_t length)
{
    std::string d;
    // Appends whole words separated by spaces until the length is reached or passed; the resize
    // then cuts the last word. Because every Windows-1252 character is one byte, the cut never
    // splits a character.
    while (d.size() < length) {
        if (!d.empty())
            d += ' ';
        d += words[rnd.between(0, static_cast<int>(words.size()) - 1)];
    }
    d.resize(length);
    // Capitalises only an ASCII lowercase first letter, so a description starting with an accented
    // word keeps it lowercase. `d[0]` needs `length` of at least 1; the caller passes 50 to 600.
    if (d[0] >= 'a' && d[0] <= 'z')
        d[0] = static_cast<char>(d[0] - 'a' + 'A');
    return d;
}

} // namespace

std::string generateProposalFile(int itemCount, uint32_t seed)
{
    Random rnd(seed);
    const std::vector<std::string> words = cp1252Words();

    // Item numbers 1 to N, each exactly once, shuffled in place (Fisher–Yates) so the file lists
    // them out of order. With itemCount 0 the vector is empty and the loop does not run.
    std::vector<int> order(itemCount);
    std::iota(order.begin(), order.end(), 1);
    for (int i = itemCount - 1; i > 0; --i)
        std::swap(order[i], order[rnd.between(0, i)]);

    std::string x;
    // A capacity guess of about 720 bytes per item plus room for the header; a larger file only
    // costs extra reallocations.
    x.reserve(static_cast<size_t>(itemCount) * 720 + 2048);
    proposalmarkup::openFile(x);
    proposalmarkup::openProposta(x, {.entidade = "Prefeitura Municipal de Santa Rita do Sul",
                                     .id = "4711",
                                     .numeroEdital = "45/2026"});
    // Plausible values in every supplier element.
    proposalmarkup::appendSupplier(x, {{"Nome", "Papelaria Boa Vista Ltda"},
                                       {"Tipo", "Jurídica"},
                                       {"Endereco", "Rua das Palmeiras"},
                                       {"Numero", "1234"},
                                       {"Complemento", "Sala 5"},
                                       {"Bairro", "Centro"},
                                       {"Cidade", "São José dos Campos"},
                                       {"Estado", "SP"},
                                       {"CEP", "12245-000"},
                                       {"Email", "vendas@boavista.com.br"},
                                       {"Telefone", "(12)3456-7890"},
                                       {"Fax", "(12)3456-7891"},
                                       {"Celular", "(12)9876-5432"},
                                       {"CNPJCPF", "12.345.678/0001-90"},
                                       {"IERG", "123.456.789.110"},
                                       {"InscricaoMunicipal", "987654"},
                                       {"NomeContador", "José Antônio da Silva"},
                                       {"TelefoneContador", "(12)3333-4444"},
                                       {"Banco", "001"},
                                       {"Agencia", "1234-5"},
                                       {"BancoNome", "Banco Regional"},
                                       {"BancoCidade", "São José dos Campos"},
                                       {"BancoUF", "SP"},
                                       {"Conta", "12345-6"},
                                       {"DataAbertura", "15/03/2004"},
                                       {"Microempresa", "S"}});

    // Reused for every item; each field, including an empty `marca`, is overwritten on every pass.
    proposalmarkup::ItemSpec spec;
    for (int item : order) {
        const bool brand = rnd.oneIn(5);
        // Mostly whole quantities, now and then a fractional one.
        const double qtde = rnd.oneIn(10) ? rnd.between(1, 400) / 4.0 : rnd.between(1, 1000);
        // A price in whole cents from 0.50 to 5000.00, for example a draw of 12345 gives 123.45.
        const double valor = rnd.between(50, 500000) / 100.0;
        const size_t length = static_cast<size_t>(rnd.between(50, 600));
        // The draws keep their order, so that a seed gives the same file as ever.
        spec.descBase64 = orcavix::base64Encode(description(rnd, words, length));
        // Offset by 100000, so for example item 7 gets id 100007.
        spec.idItem = std::to_string(100000 + item);
        spec.item = std::to_string(item);
        spec.idProd = std::to_string(rnd.between(10000, 99999));
        spec.un = rnd.oneIn(4) ? "CX" : "UN";
        spec.qtde = orcavix::formatDecimal(qtde);
        spec.valor = orcavix::formatDecimal(valor);
        // The total is formatted from the exact product of the two drawn values, so a quarter
        // quantity such as 2.25 times 10.10 gives 22.725 before formatting.
        spec.valorTotal = orcavix::formatDecimal(valor * qtde);
        spec.informarMarca = brand ? "V" : "F";
        // The brand name is drawn only for branded items, so the number of draws varies per item,
        // and any later draw depends on these earlier outcomes.
        spec.marca = brand ? Brands[rnd.between(0, static_cast<int>(std::size(Brands)) - 1)] : "";
        proposalmarkup::appendItem(x, spec);
    }
    proposalmarkup::closeProposta(x);
    proposalmarkup::closeFile(x);
    return x;
}

} // namespace bench
