// A workbook's bytes (.xlsx, .ods): read within its limits, and each sheet
// with an item column read as a price sheet.
#include "fuzz/fuzz_support.h"

#include "proposal/base/error.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/sheets/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<orcavix::WorkbookSheet> sheets;
    try {
        sheets = orcavix::readWorkbook({reinterpret_cast<const char *>(data), size});
    } catch (const orcavix::Error &) {
        return 0;
    }
    // Whatever the file says, what is kept stays within the limits.
    uint64_t cells = 0;
    for (const orcavix::WorkbookSheet &sheet : sheets)
        for (const orcavix::CsvRecord &row : sheet.rows) {
            FUZZ_CHECK(row.line >= 1 && row.line <= orcavix::MaxWorkbookRows);
            FUZZ_CHECK(!row.cells.empty() && !row.cells.back().empty());
            FUZZ_CHECK(row.cells.size() <= orcavix::MaxWorkbookColumns);
            cells += row.cells.size();
        }
    FUZZ_CHECK(cells <= orcavix::MaxWorkbookCells);
    for (const size_t s : orcavix::priceSheetsOf(sheets)) {
        try {
            (void)orcavix::readPriceSheetRows(sheets[s].rows);
        } catch (const orcavix::Error &) {
        }
    }
    return 0;
}
