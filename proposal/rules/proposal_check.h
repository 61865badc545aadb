#pragma once
#include "proposal/rules/pricing.h"
#include "proposal/tables/table_pair.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orcavix {

// What a procurement officer would reject or question in a proposal, found
// before it is sent. Only reads the tables.

enum class FindingKind {
    SupplierFieldMissing, // a field the supplier window requires is empty
    SupplierFieldInvalid, // CPF/CNPJ or CEP incomplete, wrong check digits, unknown person type
    PriceMissing,         // no unit price (the total ignores the item)
    PriceNotPositive,     // unit price zero or negative
    PriceOutlier,         // unit price 100 times above or below its unit's others
    PriceFarFromFile,     // unit price 50 times above or below the one the file holds
    TotalMismatch,        // line total differs from unit price x quantity
    BrandMissing,         // the entity asks for a brand and none is given
};

// Missing or invalid data and missing prices or brands are Reject; the
// price comparisons and a line total that does not match are Question.
enum class Severity {
    Reject,   // an officer would refuse the proposal or the item ("Erro")
    Question, // worth a second look; may well be right ("Aviso")
};

struct Finding
{
    FindingKind kind;
    Severity severity;
    // The item's position in grid order and its number; -1 and none for the
    // supplier's data.
    int row = -1;
    std::optional<int> item;
    // The field to show: the price column the user types in, "Marca", or the
    // supplier field ("Nome", "CNPJCPF"...).
    std::string field;
    // The line to show, in Portuguese (UTF-8), e.g. "Item 3: sem preço".
    std::string text;
};

// The minimum number of other priced items of the same unit before a unit
// price is compared with them.
inline constexpr int OutlierPeers = 3;
// How many times above or below the median of those others counts as an outlier.
inline constexpr double OutlierFactor = 100;
// How many times above or below the price the file holds for the item counts
// as a slip of the decimal comma (5,49 typed as 549).
inline constexpr double FilePriceFactor = 50;

// The unit price each item of a proposal file held when it was loaded, by
// proposal and item number: what the window keeps across its saves, so that
// a slip typed and saved is still told.
class LoadedPrices
{
public:
    LoadedPrices() = default;
    // The prices the file holds (as loaded or last saved: the change log's old
    // values), of every proposal.
    explicit LoadedPrices(const TablePair &pair);
    // The price of item `item` of proposal `proposal` (its position); nothing
    // when it had none, or when its number is not the item's alone.
    std::optional<double> of(int proposal, int item) const;

private:
    std::map<std::pair<int, int>, std::optional<double>> m_prices;
};

// Checks the current proposal record and its items. Supplier findings come
// first, in the order the supplier window validates its fields, then the
// items in grid order. `priceMode` names the price column that item findings
// point at (the one the user types in).
//
// Supplier: Nome, Microempresa, Endereco, Numero, Cidade, Estado, CNPJCPF,
// CEP and Tipo must hold more than blanks and control characters; Tipo must
// be "F" or "J"; CNPJCPF must have 11 digits with right check digits (CPF,
// Tipo "F") or 14 characters with right check digits (CNPJ, Tipo "J"); CEP
// must have 8 digits.
//
// Items: no Valor is PriceMissing; Valor 0 or below PriceNotPositive. An item
// priced above 0 is an outlier when at least OutlierPeers other items of the
// same unit (Un compared without case and surrounding blanks) are priced
// above 0 and its unit price is at least OutlierFactor times their median, or
// at most their median divided by OutlierFactor. An item priced above 0 for
// which `loaded` holds a price above 0 is PriceFarFromFile when its price is
// at least FilePriceFactor times that one, or at most that one divided by it.
// For a price above 0,
// ValorTotal differing from Valor x Qtde by half a centavo or more is
// TotalMismatch. InformarMarca "V"
// with Marca empty or blank is BrandMissing.
std::vector<Finding> checkProposal(const TablePair &pair, ValueMode priceMode,
                                   const LoadedPrices &loaded);
// The same against the prices the file holds now.
std::vector<Finding> checkProposal(const TablePair &pair, ValueMode priceMode = ValueMode::Unit);

} // namespace orcavix
