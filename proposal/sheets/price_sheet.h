#pragma once
#include "proposal/rules/pricing.h"
#include "proposal/sheets/csv_text.h"
#include "proposal/tables/table_pair.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orcavix {

// Prices and brands through a spreadsheet: the items go out as CSV, and a
// CSV coming back is read into a plan that shows what would change before
// anything does.

// ---------------------------------------------------------------- export

// The header row of an exported sheet; the import recognises "Item",
// "Valor Unitário", "Valor Total" and "Marca" (and their usual abbreviations)
// and passes over the others.
inline constexpr const char *PriceSheetHeader =
    "Item;Descrição;Unidade;Quantidade;Valor Unitário;Valor Total;Marca Solicitada;Marca";

// The current proposal's items in grid (IDX) order as a CSV file the way
// spreadsheets in Brazil open it: UTF-8 with a byte-order mark (Excel and
// LibreOffice both recognise it, and it holds every character), ";" between
// fields, "," as decimal separator without grouping, CRLF line ends, quotes
// where needed. A text that a spreadsheet would take for a formula (starting
// with "=", "+", "-", "@", a tab or a carriage return) is written after a
// "'", which the import takes off again. Reads the rows without
// moving the cursor; a row being edited is written as it stands.
std::string exportPriceSheet(const Table &items);

// A number as the sheet holds it: up to 15 significant digits (what
// spreadsheets keep), "," as decimal separator, no grouping, no exponent.
std::string sheetNumber(double value);

// ---------------------------------------------------------------- reading

// What a number cell says.
struct SheetAmount
{
    enum class Problem {
        None,          // value holds the number
        Empty,         // nothing in the cell
        NotNumber,     // not a number in any form
        DotDecimal,    // "2.5": a point where the decimal comma belongs
        NotFinite,     // too large for a number
        TooManyDigits, // more significant digits than a double keeps exactly
    };
    Problem problem = Problem::Empty;
    std::optional<double> value;
    // Points that group thousands with no decimal comma ("2.500"): in a sheet
    // that uses points for decimals elsewhere this is ambiguous.
    bool groupedWithoutDecimals = false;
};

// Reads a cell in the Brazilian form: blanks around it, an optional "-" or
// "+", an optional "R$", digits grouped by "." in threes ("1.234.567") or
// not grouped, an optional "," with decimals. "2.5" is no number (a point
// there is no valid grouping); "(5,00)" is -5. More than MaxSignificantDigits
// significant digits (zeros at either end do not count) are refused.
SheetAmount parseSheetAmount(std::string_view utf8);

// A sheet row that is not taken, and why (Portuguese, UTF-8).
struct SheetRowProblem
{
    int line = 0;
    std::optional<int> item;
    std::string reason;
};

// A column of a sheet: its position from 0 and its header (UTF-8).
struct SheetColumn
{
    int index = -1;
    std::string header;
};

// A column as a message names it: "\"Valor Estimado\" (B)", or "C, sem título".
std::string sheetColumnName(const SheetColumn &column);

// Why a column that looks like prices is not read: it names the column.
std::string unreadColumnReason(const SheetColumn &column);

// A price sheet read for importing, with its columns found by their headers.
struct PriceSheet
{
    std::string encoding;
    char delimiter = ';';
    int headerLine = 0; // line of the header row, from 1
    // Each column's header; under merged cells the second header row's text
    // is joined to the one above ("Preço" over "Unitário": "Preço Unitário").
    std::vector<std::string> headers;
    // Column positions, -1 when the sheet has no such column.
    int itemColumn = -1;
    int valorColumn = -1;      // the unit price
    int valorTotalColumn = -1; // the line total
    int marcaColumn = -1;      // the brand
    // Columns not read whose header looks like prices or whose cells read as
    // amounts (the first MaxListedRows of them): prices there would otherwise
    // be passed over unseen.
    std::vector<SheetColumn> unreadColumns;
    // Rows of totals without an item number, passed over.
    std::vector<SheetRowProblem> skipped;
    std::vector<CsvRecord> rows; // the records below the header
};

// Reads a CSV file's bytes (any encoding decodeTextFile knows). The
// separator is the one of ";", tab and "," that splits a header row into an
// "Item" column and the most other known columns, so ";" in a comma-separated
// sheet's descriptions does not mislead it. Then as readPriceSheetRows.
// Throws Error when the sheet cannot be used: more than MaxSheetBytes, not a
// text, a quote left open, and as readPriceSheetRows.
PriceSheet readPriceSheet(std::string_view bytes);

// Reads a sheet given as rows of cell texts. The header row is the first row
// with an "Item" cell (sheetColumnKind names the columns). A row right below
// it without an item number or amounts, that makes more columns known when
// joined to it, is a second header row under merged cells. Below the header,
// a row without an item number whose texts are all totals labels ("Total",
// "Subtotal:", "Valor Global"...) is skipped and listed; amounts beside them
// do not matter. Throws Error when the sheet has no "Item" column, no column
// of prices or brands (naming a column that looks like prices if there is
// one), or a known column twice.
PriceSheet readPriceSheetRows(std::vector<CsvRecord> records);

// ---------------------------------------------------------------- plan

// A sheet row that matches an item of the proposal.
struct PlannedRow
{
    int line = 0; // line of the sheet, from 1
    int item = 0; // item number
    int row = -1; // the item's position in grid order when planned
    // The price the sheet gives (into the plan's priceField), before and
    // after; no newPrice when the sheet's cell is empty: the price stays.
    std::optional<double> oldPrice;
    std::optional<double> newPrice;
    // The other price before, and as the pricing rule will derive it
    // (unchanged when the rule does not act).
    std::optional<double> oldOther;
    std::optional<double> newOther;
    // The brand before and after (Windows-1252); no newBrand when the
    // sheet's cell is empty or the sheet has no brand column.
    std::string oldBrand;
    std::optional<std::string> newBrand;
    bool priceChanges = false;
    bool brandChanges = false;
    bool changes() const { return priceChanges || brandChanges; }
};

// What importing a sheet would do to the current proposal's items.
struct ImportPlan
{
    ValueMode mode = ValueMode::Unit;
    // The field the sheet's prices go into, as typing would (Valor in the
    // unit mode, ValorTotal otherwise); empty when the sheet brings no prices.
    std::string priceField;
    std::vector<PlannedRow> rows;          // matched rows, changing or not
    std::vector<SheetRowProblem> notFound; // item numbers the proposal lacks
    std::vector<SheetRowProblem> refused;  // rows with a value that cannot be taken
    std::vector<SheetRowProblem> skipped;  // rows of totals, from the sheet
    // The column the prices come from (index -1 when none), and the sheet's
    // columns that look like prices but are not read.
    SheetColumn priceColumn;
    std::vector<SheetColumn> unreadColumns;

    int changingRows() const;
    bool hasProblems() const { return !notFound.empty() || !refused.empty(); }
};

// Matches the sheet's rows to the current proposal's items by item number
// and checks every value; nothing changes. `mode` is the value-entry mode of
// the table's pricing rules: it decides which price column is read. Rows
// without anything in the item, price and brand cells are passed over. A row
// is refused as a whole when its item number is not a whole number, its
// price is not a number, not finite or has more significant digits than a
// double keeps, it changes a price to a negative one, its brand is too long
// or has characters the proposal file cannot hold, it changes the brand of
// an item that asks for none, its item number stands on several rows of the
// sheet, or several items of the proposal carry it. An empty cell keeps the
// item's value; a value equal at the sheet's precision is no change. Reasons
// quote at most 60 characters of a cell and list at most MaxListedRows lines.
// Throws Error when the mode's price column is missing but the other one is
// there (prices would land in the wrong column).
ImportPlan planPriceImport(const Table &items, const PriceSheet &sheet, ValueMode mode);

// Applies the changing rows of a plan through the same table edits as
// typing: the price is stored into the plan's price field (the pricing rules
// derive the other one) and the brand into Marca, each row posted. The
// changes stay pending until a save. Rows refused or not found are left out.
// The cursor goes back to the row it was on. Throws Error, before changing
// anything, when an item of the plan is no longer found once. Returns the
// number of rows changed.
int applyImportPlan(Table &items, const ImportPlan &plan);

} // namespace orcavix
