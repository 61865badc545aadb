// The pre-send check over any table content: a proposal file's bytes as a
// load gives them, or a small proposal whose supplier fields and items take
// fuzzed values (any double, any text, items added and removed). In both
// value modes the findings must point at what exists: supplier findings
// first, at required supplier fields; item findings at rows of the current
// proposal, in grid order, naming the row's item number and the price column
// (or "Marca"); each kind once per row at most, with its severity; texts in
// UTF-8; and the same findings when checked again.
#include "fuzz/fuzz_support.h"

#include "proposal/base/error.h"
#include "proposal/rules/proposal_check.h"
#include "proposal/rules/supplier_profile.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/row_values.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

using orcavix::Finding;
using orcavix::FindingKind;
using orcavix::Severity;
using orcavix::Value;
namespace fields = orcavix::fields;

// A supplier filled in and seven items, five of one unit so that outliers
// can be found, one asking for a brand; read again for each input (table
// content is not copied).
const std::string &samplePath()
{
    static const std::string path = fuzz::writeWorkFile(
        "amostra.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Licitacao>"
        "<Proposta Entidade=\"E\" Id=\"7\"><Fornecedor><Nome>Fornecedor</Nome>"
        "<Tipo>J</Tipo><Endereco>Rua A</Endereco><Numero>10</Numero><Cidade>Recife</Cidade>"
        "<Estado>PE</Estado><CEP>50000-000</CEP><CNPJCPF>11.222.333/0001-81</CNPJCPF>"
        "<Microempresa>S</Microempresa></Fornecedor>"
        "<Itens IdItem=\"1\"><prod><Item>1</Item><Un>UN</Un><Qtde>2</Qtde><Valor>10</Valor>"
        "<ValorTotal>20</ValorTotal><InformarMarca>V</InformarMarca><Marca>M</Marca></prod>"
        "</Itens><Itens IdItem=\"2\"><prod><Item>2</Item><Un>un</Un><Qtde>1</Qtde>"
        "<Valor>12</Valor><ValorTotal>12</ValorTotal></prod></Itens>"
        "<Itens IdItem=\"3\"><prod><Item>3</Item><Un> UN </Un><Qtde>3</Qtde><Valor>9</Valor>"
        "<ValorTotal>27</ValorTotal></prod></Itens>"
        "<Itens IdItem=\"4\"><prod><Item>4</Item><Un>UN</Un><Qtde>1.5</Qtde><Valor>11</Valor>"
        "<ValorTotal>16.5</ValorTotal></prod></Itens>"
        "<Itens IdItem=\"5\"><prod><Item>5</Item><Un>UN</Un><Qtde>4</Qtde><Valor>10.5</Valor>"
        "<ValorTotal>42</ValorTotal></prod></Itens>"
        "<Itens IdItem=\"6\"><prod><Item>6</Item><Un>CX</Un><Qtde>1</Qtde><Valor></Valor>"
        "<ValorTotal></ValorTotal><InformarMarca>F</InformarMarca></prod></Itens>"
        "<Itens IdItem=\"7\"><prod><Item>7</Item><Un>KG</Un><Qtde>0.25</Qtde>"
        "<Valor>0</Valor><ValorTotal>0</ValorTotal></prod></Itens>"
        "</Proposta></Licitacao>");
    return path;
}

// A field set as a user or a file could: failures of the storing rules are
// refusals, not findings.
void assign(orcavix::Table &table, const char *field, Value value)
{
    try {
        table.edit();
        table.setValue(field, std::move(value));
        table.post();
    } catch (const orcavix::Error &) {
        table.cancel();
    }
}

Value textOrNull(std::string_view text)
{
    return text.empty() ? Value() : Value::bytes(std::string(text));
}

// The supplier's required fields, one text each (empty: null), then item
// commands until the input ends.
void applyFuzzedValues(orcavix::TablePair &pair, fuzz::Input &in)
{
    orcavix::Table &header = pair.header();
    for (const char *field : orcavix::SupplierRequiredFields)
        assign(header, field, textOrNull(in.textUntil('\n')));
    orcavix::Table &items = pair.items();
    for (int commands = 0; !in.empty() && commands < 64; ++commands) {
        const uint8_t op = in.byte();
        if (op % 8 == 0) {
            try {
                items.append();
                items.setValue(fields::Item, Value::integer(static_cast<int8_t>(in.byte())));
                items.post();
            } catch (const orcavix::Error &) {
                items.cancel();
            }
            continue;
        }
        if (items.isEmpty())
            continue;
        items.moveTo(in.byte() % items.recordCount());
        switch (op % 8) {
        case 1:
            assign(items, fields::Valor, Value::number(in.anyDouble()));
            break;
        case 2:
            assign(items, fields::Qtde, Value::number(in.anyDouble()));
            break;
        case 3:
            assign(items, fields::ValorTotal, Value::number(in.anyDouble()));
            break;
        case 4:
            assign(items, fields::Un, textOrNull(in.textUntil('\n')));
            break;
        case 5:
            assign(items, fields::InformarMarca, textOrNull(in.textUntil('\n')));
            break;
        case 6:
            assign(items, op & 0x80 ? fields::Valor : fields::Marca,
                   op & 0x40 ? Value() : textOrNull(in.textUntil('\n')));
            break;
        case 7:
            try {
                items.remove();
            } catch (const orcavix::Error &) {
            }
            break;
        }
    }
}

bool isProposalFile(std::string_view bytes)
{
    using namespace std::literals;
    // The starts of the file forms a load reads (UTF-16 and a BOM too).
    for (const std::string_view start :
         {"<"sv, "\xEF\xBB\xBF"sv, "\xFF\xFE"sv, "\xFE\xFF"sv, "\0<"sv})
        if (bytes.substr(0, start.size()) == start)
            return true;
    return false;
}

bool same(const Finding &a, const Finding &b)
{
    return a.kind == b.kind && a.severity == b.severity && a.row == b.row && a.item == b.item &&
           a.field == b.field && a.text == b.text;
}

Severity severityOf(FindingKind kind)
{
    return kind == FindingKind::PriceOutlier || kind == FindingKind::PriceFarFromFile ||
                   kind == FindingKind::TotalMismatch
               ? Severity::Question
               : Severity::Reject;
}

bool isSupplierKind(FindingKind kind)
{
    return kind == FindingKind::SupplierFieldMissing || kind == FindingKind::SupplierFieldInvalid;
}

void checkFindings(const orcavix::TablePair &pair, orcavix::ValueMode mode)
{
    const std::vector<Finding> findings = orcavix::checkProposal(pair, mode);
    const std::vector<Finding> again = orcavix::checkProposal(pair, mode);
    FUZZ_CHECK(findings.size() == again.size() &&
               std::equal(findings.begin(), findings.end(), again.begin(), same));

    const orcavix::Table &items = pair.items();
    const int itemField = items.fieldIndex(fields::Item);
    const std::string priceField =
        mode == orcavix::ValueMode::Unit ? fields::Valor : fields::ValorTotal;
    std::set<std::string> supplierFields;
    std::set<std::pair<int, FindingKind>> rowKinds;
    int lastRow = -1;
    for (const Finding &f : findings) {
        FUZZ_CHECK(f.severity == severityOf(f.kind));
        FUZZ_CHECK(fuzz::validUtf8(f.text));
        if (isSupplierKind(f.kind)) {
            FUZZ_CHECK(lastRow == -1 && f.row == -1 && !f.item);
            FUZZ_CHECK(std::find(orcavix::SupplierRequiredFields.begin(),
                                 orcavix::SupplierRequiredFields.end(),
                                 f.field) != orcavix::SupplierRequiredFields.end());
            FUZZ_CHECK(supplierFields.insert(f.field).second);
            FUZZ_CHECK(f.text.rfind("Fornecedor: ", 0) == 0);
            continue;
        }
        // An item finding: a row of the current proposal, in grid order.
        FUZZ_CHECK(f.row >= 0 && f.row < items.recordCount() && f.row >= lastRow);
        lastRow = f.row;
        FUZZ_CHECK(rowKinds.insert({f.row, f.kind}).second);
        const Value &number = orcavix::valueAt(items.rowValues(f.row), itemField);
        FUZZ_CHECK(f.item == (number.kind() == Value::Kind::Integer ? number.asInteger() : 0));
        FUZZ_CHECK(f.text.rfind("Item " + std::to_string(*f.item) + ": ", 0) == 0);
        FUZZ_CHECK(f.field == (f.kind == FindingKind::BrandMissing ? fields::Marca : priceField));
    }
    // A row has no price, or a price not above 0, or a price that can be
    // compared: never two of these.
    for (const auto &[row, kind] : rowKinds) {
        const auto has = [&, row = row](FindingKind k) { return rowKinds.count({row, k}) > 0; };
        const int priceStates =
            has(FindingKind::PriceMissing) + has(FindingKind::PriceNotPositive) +
            (has(FindingKind::PriceOutlier) || has(FindingKind::PriceFarFromFile) ||
             has(FindingKind::TotalMismatch));
        FUZZ_CHECK(priceStates <= 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    orcavix::TablePair pair;
    if (isProposalFile(bytes)) {
        const std::string path = fuzz::writeWorkFile("proposta.xml", bytes);
        try {
            fuzz::providerFor(path).open(pair);
        } catch (const orcavix::Error &) {
            return 0;
        }
    } else {
        fuzz::providerFor(samplePath()).open(pair);
        fuzz::Input in(data, size);
        applyFuzzedValues(pair, in);
        pair.header().first();
    }
    for (const orcavix::ValueMode mode : {orcavix::ValueMode::Unit, orcavix::ValueMode::Total})
        checkFindings(pair, mode);
    return 0;
}
