#pragma once
#include "proposal/files/input_files.h"
#include "proposal/sheets/csv_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orcavix {

// Workbooks as spreadsheets save them (.xlsx and .ods, both zip files of XML
// parts), read into rows of cell texts for readPriceSheetRows. Everything is
// counted while it is inflated and parsed, never taken from the file's own
// sizes, so a hostile workbook is refused early and in little memory.

// The most bytes inflated from all the parts read, together: some 20,000
// items as Calc writes them, and read within a second at most.
inline constexpr uint64_t MaxWorkbookBytes = 32 * MiB;
// A part growing more than this many times its compressed bytes (once past
// WorkbookRatioFloor) is no spreadsheet: XML rarely shrinks beyond 20 times.
inline constexpr uint64_t MaxWorkbookRatio = 100;
inline constexpr uint64_t WorkbookRatioFloor = 2 * MiB;
// The most parts in the zip file, and the most sheets (each is read).
inline constexpr uint64_t MaxWorkbookEntries = 10000;
inline constexpr size_t MaxWorkbookSheets = 256;
// The most cells kept from all sheets (empty cells between them count;
// repeated rows and cells count each time): a proposal of 100,000 items in
// eight columns, beyond any real one, is read within a second.
inline constexpr uint64_t MaxWorkbookCells = 1'000'000;
// The most texts in an .xlsx's shared strings table.
inline constexpr uint64_t MaxSharedStrings = 500'000;
// The most bytes kept from all cells and shared strings: their texts, and
// the strings holding them.
inline constexpr uint64_t MaxWorkbookKeptBytes = MaxSheetBytes;
// Cells beyond these (from 1) are refused; empty ones there are passed over.
inline constexpr int64_t MaxWorkbookRows = 1'048'576;
inline constexpr int64_t MaxWorkbookColumns = 16384;

// One sheet of a workbook: its name and the rows that hold anything, each
// record's line being the sheet's row number and each cell at its column
// (empty cells in between kept empty). A number cell holds its stored value
// as sheetNumber writes it (no rounding "as shown"), any other cell its text.
struct WorkbookSheet
{
    std::string name;
    std::vector<CsvRecord> rows;
};

// Whether the bytes are a zip file, as .xlsx and .ods are.
bool isWorkbook(std::string_view bytes);

// Every sheet of an .xlsx or .ods workbook's bytes, in the workbook's order.
// Throws Error when it is damaged, protected by a password, neither kind,
// grows too large or too fast when inflated, or holds too many cells.
std::vector<WorkbookSheet> readWorkbook(std::string_view bytes);

// The positions of the sheets holding an "Item" column header, in order.
std::vector<size_t> priceSheetsOf(const std::vector<WorkbookSheet> &sheets);

// The sheet named `name` (exactly); throws Error naming the sheets there are
// when there is none.
const WorkbookSheet &sheetNamed(const std::vector<WorkbookSheet> &sheets, std::string_view name);

// Throws Error when no sheet holds an "Item" column.
void requirePriceSheets(const std::vector<size_t> &found);

} // namespace orcavix
