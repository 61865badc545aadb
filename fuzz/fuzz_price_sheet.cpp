// A CSV file's bytes as a price sheet: read, matched to a small proposal's
// items in both value modes and, when it can be, applied.
#include "fuzz/fuzz_support.h"

#include "proposal/base/error.h"
#include "proposal/rules/pricing.h"
#include "proposal/sheets/csv_text.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/table_pair.h"

#include <cstdlib>

namespace {

// Three items, one priced and one asking for a brand.
const std::string &sampleProposal()
{
    static const std::string path = fuzz::writeWorkFile(
        "proposta.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Licitacao><Proposta Entidade=\"E\" Id=\"7\">"
        "<Fornecedor><Nome>N</Nome></Fornecedor>"
        "<Itens IdItem=\"1\"><prod><Item>1</Item><Un>UN</Un><Qtde>12</Qtde><Valor></Valor>"
        "<ValorTotal></ValorTotal><InformarMarca>V</InformarMarca><Marca></Marca></prod></Itens>"
        "<Itens IdItem=\"2\"><prod><Item>2</Item><Un>CX</Un><Qtde>3</Qtde><Valor>5</Valor>"
        "<ValorTotal>15</ValorTotal><InformarMarca>F</InformarMarca><Marca></Marca></prod></Itens>"
        "<Itens IdItem=\"3\"><prod><Item>3</Item><Un>KG</Un><Qtde>2.5</Qtde><Valor></Valor>"
        "<ValorTotal></ValorTotal><InformarMarca>V</InformarMarca><Marca></Marca></prod></Itens>"
        "</Proposta></Licitacao>");
    return path;
}

// Cells written with csvField and read again are the same cells; every cell
// is read as an amount too.
void checkQuoting(const orcavix::PriceSheet &sheet)
{
    for (const orcavix::CsvRecord &record : sheet.rows) {
        std::string line;
        bool blank = true;
        for (size_t i = 0; i < record.cells.size(); ++i) {
            line += (i ? std::string(1, sheet.delimiter) : std::string()) +
                    orcavix::csvField(record.cells[i], sheet.delimiter);
            blank = blank && record.cells[i].empty();
            (void)orcavix::parseSheetAmount(record.cells[i]);
        }
        if (blank)
            continue;
        const std::vector<orcavix::CsvRecord> again = orcavix::parseCsv(line, sheet.delimiter);
        FUZZ_CHECK(again.size() == 1 && again[0].cells == record.cells);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    orcavix::PriceSheet sheet;
    try {
        sheet = orcavix::readPriceSheet({reinterpret_cast<const char *>(data), size});
    } catch (const orcavix::Error &) {
        return 0;
    }
    checkQuoting(sheet);
    for (const orcavix::ValueMode mode : {orcavix::ValueMode::Unit, orcavix::ValueMode::Total}) {
        orcavix::TablePair pair;
        fuzz::providerFor(sampleProposal()).open(pair);
        orcavix::attachPricingRules(pair, [mode] { return mode; });
        pair.header().first();
        try {
            const orcavix::ImportPlan plan = orcavix::planPriceImport(pair.items(), sheet, mode);
            orcavix::applyImportPlan(pair.items(), plan);
        } catch (const orcavix::Error &) {
        }
    }
    return 0;
}
