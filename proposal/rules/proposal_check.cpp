/*
 * Audits the current proposal record and collects every finding instead of stopping at the first.
 * Checker walks the supplier fields of the header in the supplier window's required order, then
 * each item row. For each row it checks the price's presence and sign, outliers within the unit
 * group, the distance from the price loaded from the file, the total against quantity times price,
 * and a missing brand. Supplier findings always reject, while outliers, file distance and total
 * mismatch only raise questions. LoadedPrices takes each record's item prices from the rows'
 * oldValues, keyed by record index and item number, for checkAgainstFile to compare against.
 */
#include "proposal/rules/proposal_check.h"

#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/rules/brand_rule.h"
#include "proposal/rules/supplier_profile.h"
#include "proposal/rules/tax_ids.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/row_values.h"
#include "proposal/values/decimal_sum.h"
#include "proposal/values/display_format.h"
#include "proposal/values/text_forms.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace orcavix {

namespace {

const NumberSeparators Brazilian{".", ","};
const std::string SlipHint = "; confira se não houve erro de digitação";

std::string money(double v)
{
    // The mask asks for at least two and at most four decimals.
    return formatFloat(v, "###,###,##0.00##", Brazilian);
}

std::string money(const DecimalSum &v)
{
    // A finite sum prints its exact decimal digits, so no binary rounding of the product shows;
    // otherwise it falls back to the double.
    return v.isFinite() ? formatFloat(v.digits(), "###,###,##0.00##", Brazilian) : money(v.value());
}

// Half a centavo or more away from zero, exactly.
bool halfCentavoOrMore(const DecimalSum &v)
{
    // Non-finite sums fall back to a plain comparison of the double.
    if (!v.isFinite())
        return std::fabs(v.value()) >= 0.005;
    const DecimalDigits d = v.digits();
    return d.digits != "0" && (d.exponent > -3 || (d.exponent == -3 && d.digits[0] >= '5'));
}

// Text without blanks and control characters around it.
std::string stripped(const Value &v)
{
    if (v.kind() != Value::Kind::Bytes)
        return {};
    const std::string &s = v.asBytes();
    // Any byte at or below space counts as blank, so tabs, newlines and NUL are trimmed; the
    // unsigned cast keeps bytes above 127 from counting.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(s.begin(), s.end(), blank);
    const auto last = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    // An all-blank text leaves first past last, so the guard returns empty instead of building a
    // reversed range.
    return first < last ? std::string(first, last) : std::string();
}

// How a required supplier field is named to the user.
const char *supplierLabel(const char *field, const std::string &tipo)
{
    const std::pair<const char *, const char *> labels[] = {
        {fields::Nome, "Nome"},         {fields::Microempresa, "Microempresa"},
        {fields::Endereco, "Endereço"}, {fields::Numero, "Número"},
        {fields::Cidade, "Cidade"},     {fields::Estado, "UF"},
        {fields::CEP, "CEP"},           {fields::Tipo, "Pessoa"},
    };
    // CNPJCPF is labelled by person type: "F" gives CPF, anything else CNPJ.
    if (std::string_view(field) == fields::CNPJCPF)
        return tipo == "F" ? "CPF" : "CNPJ";
    for (const auto &[name, label] : labels)
        if (std::string_view(field) == name)
            return label;
    // A field without a label is shown by its own name.
    return field;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetterOrDigit(char c)
{
    // ASCII letters count so that letters in a CNPJ enter its tally.
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

size_t countIf(const std::string &s, bool (*pred)(char))
{
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), pred));
}

// A text of the file in a finding: nothing but the mapping's widths bounds it.
std::string quotedText(const std::string &cp1252)
{
    // The file text is CP1252; it is converted to UTF-8 before clipping and quoting.
    return "\"" + clipped(cp1252ToUtf8(cp1252)) + "\"";
}

class Checker
{
public:
    // The field named in item findings follows the mode: Valor in Unit mode, ValorTotal otherwise,
    // None included.
    Checker(const TablePair &pair, ValueMode mode, const LoadedPrices &loaded)
        : m_header(pair.header()), m_items(pair.items()), m_loaded(loaded),
          m_priceField(mode == ValueMode::Unit ? fields::Valor : fields::ValorTotal)
    {
    }

    std::vector<Finding> run()
    {
        // A recNo below 0 means no current proposal record, and the result is then empty.
        if (m_header.recNo() >= 0) {
            checkSupplier();
            checkItems();
        }
        return std::move(m_findings);
    }

private:
    void supplier(FindingKind kind, const char *field, std::string text)
    {
        // Row -1 and no item number mark a finding that belongs to the header.
        m_findings.push_back(
            {kind, Severity::Reject, -1, std::nullopt, field, "Fornecedor: " + std::move(text)});
    }

    void item(FindingKind kind, Severity severity, int row, int number, const char *field,
              const std::string &text)
    {
        m_findings.push_back(
            {kind, severity, row, number, field, "Item " + std::to_string(number) + ": " + text});
    }

    const Value &headerValue(const char *field) const
    {
        const int i = m_header.fieldIndex(field);
        return valueAt(m_header.rowValues(m_header.recNo()), i);
    }

    void checkSupplier()
    {
        // Tipo is read once, before the loop, because both the CNPJCPF label and the CNPJCPF check
        // depend on it.
        const std::string tipo = stripped(headerValue(fields::Tipo));
        // The supplier window's required fields, in the order it checks them.
        for (const char *field : SupplierRequiredFields) {
            const Value &v = headerValue(field);
            if (!requiredFieldFilled(v)) {
                supplier(FindingKind::SupplierFieldMissing, field,
                         std::string("campo obrigatório \"") + supplierLabel(field, tipo) +
                             "\" vazio");
                // An empty field gets only the missing finding, never the format checks.
                continue;
            }
            const std::string text = stripped(v);
            // With a Tipo other than F or J the tax id is not checked at all.
            if (std::string_view(field) == fields::CNPJCPF && (tipo == "F" || tipo == "J"))
                checkTaxId(text, tipo == "F");
            else if (std::string_view(field) == fields::CEP && countIf(text, isDigit) != 8)
                supplier(FindingKind::SupplierFieldInvalid, field,
                         "CEP incompleto (" + quotedText(text) + ")");
            else if (std::string_view(field) == fields::Tipo && tipo != "F" && tipo != "J")
                supplier(FindingKind::SupplierFieldInvalid, field,
                         "\"Pessoa\" deve ser Física ou Jurídica (" + quotedText(text) + ")");
        }
    }

    void checkTaxId(const std::string &text, bool cpf)
    {
        const char *label = cpf ? "CPF" : "CNPJ";
        const size_t wanted = cpf ? 11 : 14;
        // CPF counts digits, CNPJ letters and digits; 12.345.678/0001-95 has 14 and passes the
        // count.
        const size_t have = cpf ? countIf(text, isDigit) : countIf(text, isLetterOrDigit);
        // The check-digit test runs only once the count matches, so one entry gets at most one
        // finding.
        if (have != wanted)
            supplier(FindingKind::SupplierFieldInvalid, fields::CNPJCPF,
                     std::string(label) + " incompleto (" + quotedText(text) + ")");
        else if (!(cpf ? isValidCpf(text) : isValidCnpj(text)))
            supplier(FindingKind::SupplierFieldInvalid, fields::CNPJCPF,
                     std::string(label) + " com dígitos verificadores errados (" +
                         quotedText(text) + ")");
    }

    // A price with the row it came from, so the row is still known after sorting by price.
    struct Priced
    {
        double price;
        int row;
    };

    void checkItems()
    {
        const ItemFields &f = m_items.itemFields();
        const int itemField = f.item, valorField = f.valor, totalField = f.valorTotal,
                  qtdeField = f.qtde, unField = f.un, askField = f.informarMarca,
                  brandField = f.marca;

        // Outliers are found for all rows first, since each price is judged against its whole unit
        // group.
        const auto outliers = outlierTexts(valorField, unField);
        for (int r = 0; r < m_items.recordCount(); ++r) {
            const std::vector<Value> &row = m_items.rowValues(r);
            const Value &number = valueAt(row, itemField);
            // An Item number that is not an integer reads as 0, both in the message and in the
            // file lookup.
            const int n = number.kind() == Value::Kind::Integer ? number.asInteger() : 0;
            const std::optional<double> valor = valueAt(row, valorField).asNumber();
            // These texts speak of the unit price whatever the mode, while the finding's field is
            // the mode's price field.
            if (!valor)
                item(FindingKind::PriceMissing, Severity::Reject, r, n, m_priceField,
                     "sem preço unitário");
            else if (*valor == 0)
                item(FindingKind::PriceNotPositive, Severity::Reject, r, n, m_priceField,
                     "preço unitário zero");
            else if (*valor < 0)
                item(FindingKind::PriceNotPositive, Severity::Reject, r, n, m_priceField,
                     "preço unitário negativo (" + money(*valor) + ")");
            if (auto o = outliers.find(r); o != outliers.end())
                item(FindingKind::PriceOutlier, Severity::Question, r, n, m_priceField, o->second);
            // Keyed by header record index and item number, the same key LoadedPrices was built
            // with.
            const std::optional<double> held = m_loaded.of(m_header.recNo(), n);
            if (valor && held)
                checkAgainstFile(r, n, *valor, *held);
            const std::optional<double> total = valueAt(row, totalField).asNumber();
            const std::optional<double> qtde = valueAt(row, qtdeField).asNumber();
            // A price not above 0 makes the pricing rule set the total to 0:
            // that item is listed above already.
            // The values as the file writes them, multiplied and compared exactly.
            if (valor && *valor > 0 && total && qtde) {
                // Summing in decimal digits makes 3 × 0,10 equal 0,30 exactly, so no binary
                // residue reaches the check.
                DecimalSum product;
                product.addProduct(*valor, *qtde);
                DecimalSum difference = product;
                difference.subtract(*total);
                // Example: qtde 3, valor 1,235, total 3,70 gives product 3,705 and difference
                // 0,005, half a centavo, so it is flagged; a total of 3,705 would not be.
                if (halfCentavoOrMore(difference))
                    item(FindingKind::TotalMismatch, Severity::Question, r, n, m_priceField,
                         "valor total " + money(*total) + " não confere com " +
                             formatFloat(*qtde, "###,###,##0.####", Brazilian) + " × " +
                             money(*valor) + " = " + money(product));
            }
            // Only rows that ask for a brand are checked, and a brand of nothing but blanks counts
            // as empty.
            if (asksForBrand(valueAt(row, askField)) && stripped(valueAt(row, brandField)).empty())
                item(FindingKind::BrandMissing, Severity::Reject, r, n, fields::Marca,
                     "falta a marca, que o órgão pede");
        }
    }

    void checkAgainstFile(int row, int number, double price, double held)
    {
        // A held price that is zero, negative, NaN or infinite gives no reference, so nothing is
        // compared.
        if (!(held > 0) || !std::isfinite(held))
            return;
        if (const auto apart = timesApart(price, held, FilePriceFactor))
            item(FindingKind::PriceFarFromFile, Severity::Question, row, number, m_priceField,
                 "preço unitário " + money(price) + " é " + *apart +
                     " que o preço que o arquivo tinha (" + money(held) + ")" + SlipHint);
    }

    // "N vezes maior" or "N vezes menor" (N whole) when `price` is at least
    // `factor` times `reference` or at most its factor-th part; nothing
    // otherwise. Prices are decimals: a ratio exact in decimals counts though
    // binary puts it a hair short (55 over 1,10).
    static std::optional<std::string> timesApart(double price, double reference, double factor)
    {
        constexpr double Hair = 1e-12;
        if (!(price > 0) || !std::isfinite(price))
            return std::nullopt;
        const bool high = price >= reference;
        // Example: price 30 against reference 10 is 3 times higher, and price 10 against 30 is 3
        // times lower; the floor is printed, so a ratio of 3,7 reads as 3 vezes.
        const double times = (high ? price / reference : reference / price) * (1 + Hair);
        // The negated comparison makes a NaN ratio yield nothing as well.
        if (!(times >= factor))
            return std::nullopt;
        return formatFloat(std::floor(times), "###,###,##0", Brazilian) + " vezes " +
               (high ? "maior" : "menor");
    }

    // The outlier texts by row: each price against the median of the other
    // priced items of its unit, from a sorted list of the unit's prices.
    std::map<int, std::string> outlierTexts(int valorField, int unField) const
    {
        // Rows are grouped by unit text, trimmed and upper-cased in ASCII so "un" and "UN" share a
        // group; rows without a positive finite price are left out.
        std::map<std::string, std::vector<Priced>> byUnit;
        for (int r = 0; r < m_items.recordCount(); ++r) {
            const std::vector<Value> &row = m_items.rowValues(r);
            const std::optional<double> valor = valueAt(row, valorField).asNumber();
            if (!valor || !(*valor > 0) || !std::isfinite(*valor))
                continue;
            std::string unit = stripped(valueAt(row, unField));
            std::transform(unit.begin(), unit.end(), unit.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
            byUnit[unit].push_back({*valor, r});
        }
        std::map<int, std::string> out;
        for (auto &entry : byUnit) {
            // Named, not bound: lambdas below use them (clang 14 cannot capture bindings).
            const std::string &unit = entry.first;
            std::vector<Priced> &priced = entry.second;
            // Each group holds at least one price, so others never wraps below zero.
            const size_t others = priced.size() - 1;
            // Groups with fewer than OutlierPeers other prices are not judged.
            if (others < static_cast<size_t>(OutlierPeers))
                continue;
            std::sort(priced.begin(), priced.end(),
                      [](const Priced &a, const Priced &b) { return a.price < b.price; });
            for (size_t k = 0; k < priced.size(); ++k) {
                // The others are the sorted list without position k.
                const auto other = [&](size_t j) { return priced[j < k ? j : j + 1].price; };
                // Median of the others: with 4 others it averages positions 1 and 2; with 3, both
                // indices are 1, so it is the middle one.
                const double median = (other((others - 1) / 2) + other(others / 2)) / 2;
                const double price = priced[k].price;
                const auto apart = timesApart(price, median, OutlierFactor);
                if (!apart)
                    continue;
                // Keyed by item row, so checkItems finds each row's text directly.
                out[priced[k].row] =
                    "preço unitário " + money(price) + " é " + *apart + " que a mediana (" +
                    money(median) + ") dos outros itens em " +
                    (unit.empty() ? "unidade vazia" : clipped(cp1252ToUtf8(unit))) + SlipHint;
            }
        }
        return out;
    }

    const Table &m_header;
    const Table &m_items;
    const LoadedPrices &m_loaded;
    const char *m_priceField;
    std::vector<Finding> m_findings;
};

} // namespace

LoadedPrices::LoadedPrices(const TablePair &pair)
{
    const int itemField = pair.items().itemFields().item;
    const int valorField = pair.items().itemFields().valor;
    const std::vector<ProposalRecord> &records = pair.data().records;
    for (size_t p = 0; p < records.size(); ++p) {
        for (const ItemRow &row : records[p].items) {
            const Value &number = valueAt(row.oldValues(), itemField);
            const int n = number.kind() == Value::Kind::Integer ? number.asInteger() : 0;
            // try_emplace keeps the first price, and isNew tells that a key repeats.
            const auto [at, isNew] = m_prices.try_emplace(
                {static_cast<int>(p), n}, valueAt(row.oldValues(), valorField).asNumber());
            // Two items of one number: neither price can be told apart.
            if (!isNew)
                at->second.reset();
        }
    }
}

std::optional<double> LoadedPrices::of(int proposal, int item) const
{
    const auto it = m_prices.find({proposal, item});
    // A repeated item number returns an empty optional, just as a missing one does.
    return it == m_prices.end() ? std::nullopt : it->second;
}

std::vector<Finding> checkProposal(const TablePair &pair, ValueMode priceMode,
                                   const LoadedPrices &loaded)
{
    return Checker(pair, priceMode, loaded).run();
}

std::vector<Finding> checkProposal(const TablePair &pair, ValueMode priceMode)
{
    // Without prices given, they are taken from the pair's oldValues now, at the time of this
    // call.
    return checkProposal(pair, priceMode, LoadedPrices(pair));
}

} // namespace orcavix
