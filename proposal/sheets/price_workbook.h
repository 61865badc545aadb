#pragma once
#include "proposal/rules/pricing.h"
#include "proposal/tables/table_pair.h"

#include <string>
#include <string_view>

namespace orcavix {

// The items as a fill-in XLSX workbook, for suppliers who price in a
// spreadsheet program: one sheet "Proposta" with the columns and headers of
// the CSV export (PriceSheetHeader), the header row frozen, descriptions
// wrapped, quantities and prices as numbers ("R$" #,##0.00## for prices, which
// the spreadsheet shows with the user's separators). Only the price that
// `mode` types (Valor Unitário in the unit mode, Valor Total otherwise) and
// the brand of items that ask for one are unlocked; the sheet is protected
// without a password, so a user can lift it. The other price is a formula as
// the pricing rule derives it (quantity × unit, or total ÷ quantity where the
// quantity is above 0) with its result cached, and a "Total" row below the
// items sums the line totals. Texts are written as texts, never formulas.
// Throws Error when the workbook cannot be made.
std::string exportPriceWorkbook(const Table &items, ValueMode mode);

// Whether a sheet named `path` is written as a workbook: it ends in ".xlsx"
// (case not counted); any other name gets the CSV export.
bool namesWorkbook(std::string_view path);

// The export for a file named `path`: a workbook or a CSV file.
std::string exportedSheet(const Table &items, ValueMode mode, std::string_view path);

} // namespace orcavix
