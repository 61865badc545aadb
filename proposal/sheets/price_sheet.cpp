/*
 * Writes a proposal's items out as a semicolon-separated price sheet and reads such a sheet back
 * into planned, then applied, changes of price and brand. Reading decodes the bytes, splits them
 * at the separator whose split gives the best header, finds the "Item" header row (joining a
 * second header row when there is one), maps the known columns, sets totals rows aside and points
 * out unread price columns. ImportPlanner then matches each sheet row to a proposal item by
 * number, giving planned rows, refusals or items not found. applyImportPlan finds each item by
 * number again and throws, before writing anything, when an item has gone or doubled since
 * planning.
 */
#include "proposal/sheets/price_sheet.h"

#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/files/input_files.h"
#include "proposal/rules/brand_rule.h"
#include "proposal/sheets/sheet_headers.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/row_values.h"
#include "proposal/values/text_forms.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace orcavix {

namespace {

// The numbers written use a comma as their decimal separator (sheetNumber joins with ","), so
// cells are separated by a semicolon instead.
constexpr char Delimiter = ';';

// Only Bytes values carry text; any other kind, numbers included, gives an empty string, so
// callers read those fields as blank.
std::string textOf(const Value &v)
{
    return v.kind() == Value::Kind::Bytes ? v.asBytes() : std::string();
}

// The characters checked are those a spreadsheet may take as the start of a formula; an empty text
// never counts.
bool looksLikeFormula(std::string_view utf8)
{
    return !utf8.empty() &&
           std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos;
}

// A text cell: a spreadsheet must not take an entity's description for a formula.
std::string textCell(const Value &v)
{
    // The table's text is Windows-1252 and the sheet is UTF-8; a leading apostrophe keeps "=X" as
    // the text "'=X", and planBrand strips it again on import.
    std::string utf8 = cp1252ToUtf8(textOf(v));
    return looksLikeFormula(utf8) ? "'" + utf8 : utf8;
}

// Integers go through formatInteger and finite floats through sheetNumber; NaN, infinity and any
// other kind give an empty cell.
std::string numberCell(const Value &v)
{
    if (v.kind() == Value::Kind::Integer)
        return formatInteger(v.asInteger());
    if (v.kind() == Value::Kind::Float && std::isfinite(v.asFloat()))
        return sheetNumber(v.asFloat());
    return {};
}

// Blanks around a cell, the no-break spaces spreadsheets put in currency too.
std::string_view trimmed(std::string_view s)
{
    // Loops because blanks of different kinds may follow one another: a space, a no-break space
    // and then a tab are all removed.
    for (;;) {
        if (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        else if (s.starts_with("\xC2\xA0"))
            s.remove_prefix(2);
        else if (s.starts_with("\xE2\x80\xAF"))
            s.remove_prefix(3);
        else
            break;
    }
    // The same from the end, so "12,50 " with a trailing no-break space reads as "12,50".
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        else if (s.ends_with("\xC2\xA0"))
            s.remove_suffix(2);
        else if (s.ends_with("\xE2\x80\xAF"))
            s.remove_suffix(3);
        else
            break;
    }
    return s;
}

// Empty text is not all digits, so an empty item cell never counts as an item number.
bool allDigits(std::string_view s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string cellAt(const CsvRecord &record, int column)
{
    // A column of -1 (one the sheet lacks) or past a short record gives an empty cell, so a
    // missing column reads as blank.
    if (column < 0 || static_cast<size_t>(column) >= record.cells.size())
        return {};
    return std::string(trimmed(record.cells[column]));
}

// A cell quoted in a reason: a sheet's cell may be megabytes long.
std::string quoted(std::string_view utf8)
{
    return "\"" + clipped(utf8) + "\"";
}

// "2, 3 e 5"; past MaxListedRows, "2, 3, ..., 51 e mais N linhas".
std::string linesText(const std::vector<int> &lines)
{
    // At most MaxListedRows lines are named. For {2, 3, 5}: "2", then ", 3", then " e 5" because i
    // + 1 equals the size; when lines are cut off, i + 1 stays below the size, so only ", " is
    // used and moreRows gives the rest.
    const size_t listed = std::min(lines.size(), MaxListedRows);
    std::string out;
    for (size_t i = 0; i < listed; ++i) {
        if (i > 0)
            out += i + 1 == lines.size() ? " e " : ", ";
        out += std::to_string(lines[i]);
    }
    if (listed < lines.size())
        out += " " + moreRows(lines.size() - listed);
    return out;
}

// Why a price cell cannot be taken, or empty when it can.
std::string amountProblem(const SheetAmount &amount, std::string_view cell, bool dotDecimalSheet)
{
    using P = SheetAmount::Problem;
    // Each problem found by parseSheetAmount has its own reason; Empty and None fall through to
    // the ambiguity check.
    switch (amount.problem) {
    case P::NotNumber:
        return "o valor " + quoted(cell) + " não é um número";
    case P::DotDecimal:
        return "o valor " + quoted(cell) + " usa ponto como separador decimal; use vírgula";
    case P::NotFinite:
        return "o valor " + quoted(cell) + " é grande demais";
    case P::TooManyDigits:
        return tooManyDigitsReason(cell);
    case P::Empty:
    case P::None:
        break;
    }
    // "1.234" with no comma reads as 1234 only by the grouping rule; if any row of the sheet was
    // dot-decimal, it may mean 1.234, so it is refused.
    if (amount.groupedWithoutDecimals && dotDecimalSheet)
        return "o valor " + quoted(cell) +
               " é ambíguo: a planilha usa ponto como separador decimal em outras linhas";
    return {};
}

// One record below the header, read but not yet matched.
struct SheetRow
{
    // Points into the PriceSheet's rows, which outlive the planner that holds this row.
    const CsvRecord *record = nullptr;
    std::string itemCell, priceCell, brandCell;
    // Set only for an all-digit item cell of at most 9 digits.
    std::optional<int> item;
    SheetAmount price;
};

// Grid positions of the current proposal's items by item number.
std::map<int, std::vector<int>> rowsByItem(const Table &items)
{
    // Item numbers that repeat gather several grid rows under one key; placeRow and
    // applyImportPlan refuse those.
    std::map<int, std::vector<int>> rows;
    const int itemField = items.itemFields().item;
    // Without an item field (index below 0) the loop never runs and the map stays empty.
    for (int r = 0; itemField >= 0 && r < items.recordCount(); ++r) {
        const Value &v = valueAt(items.rowValues(r), itemField);
        // Rows whose item value is not an Integer are left out and cannot be matched.
        if (v.kind() == Value::Kind::Integer)
            rows[v.asInteger()].push_back(r);
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- export

std::string sheetNumber(double value)
{
    // The digits and exponent come from decimalDigits at 15; trailing zeros of the digit string
    // are cut before fixedNotation writes it with a decimal comma.
    const DecimalDigits d = decimalDigits(value, 15);
    std::string_view digits = d.digits;
    const size_t last = digits.find_last_not_of('0');
    // An all-zero digit string is written as "0" with no sign.
    if (last == std::string_view::npos)
        return "0";
    digits = digits.substr(0, last + 1);
    return (d.negative ? "-" : "") + fixedNotation(digits, d.exponent, ",");
}

std::string exportPriceSheet(const Table &items)
{
    // A UTF-8 byte-order mark leads, so spreadsheets open the file as UTF-8; decodeTextFile takes
    // the same mark as UTF-8 on import.
    std::string out = "\xEF\xBB\xBF";
    out += PriceSheetHeader;
    out += "\r\n";
    const ItemFields &f = items.itemFields();
    for (int r = 0; r < items.recordCount(); ++r) {
        const std::vector<Value> &row = items.rowValues(r);
        // The cells follow the order of PriceSheetHeader; the brand flag is written "Sim" or
        // "Não".
        const std::string cells[] = {
            numberCell(valueAt(row, f.item)),
            textCell(valueAt(row, f.descProd)),
            textCell(valueAt(row, f.un)),
            numberCell(valueAt(row, f.qtde)),
            numberCell(valueAt(row, f.valor)),
            numberCell(valueAt(row, f.valorTotal)),
            asksForBrand(valueAt(row, f.informarMarca)) ? "Sim" : "Não",
            textCell(valueAt(row, f.marca)),
        };
        for (size_t c = 0; c < std::size(cells); ++c) {
            if (c > 0)
                out += Delimiter;
            // csvField quotes a cell holding ';', a quote, a line break or blanks at either end.
            out += csvField(cells[c], Delimiter);
        }
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------- reading

namespace {

// The digits of an integer part grouped with dots; nothing unless the
// grouping is valid: 1 to 3 digits, then groups of exactly 3.
std::optional<std::string> groupedDigits(std::string_view whole)
{
    // "1.234.567" gives the groups "1", "234" and "567" and returns "1234567"; "12.34" fails on a
    // 2-digit group, "1234.5" on a first group over 3 digits, and ".5" on an empty first group.
    std::string digits;
    size_t start = 0;
    for (bool first = true;; first = false) {
        const size_t dot = whole.find('.', start);
        // When no dot is left, dot - start is larger than what remains, so substr takes the rest.
        const std::string_view group = whole.substr(start, dot - start);
        if (!allDigits(group) || (first ? group.size() > 3 : group.size() != 3))
            return std::nullopt;
        digits += group;
        if (dot == std::string_view::npos)
            return digits;
        start = dot + 1;
    }
}

} // namespace

// Reads Brazilian amounts: dot grouping, decimal comma, "R$", a sign or accounting parentheses.
// Example: "R$ 1.234,56" gives 1234.56.
SheetAmount parseSheetAmount(std::string_view utf8)
{
    using P = SheetAmount::Problem;
    SheetAmount out;
    std::string_view s = trimmed(utf8);
    // An all-blank cell returns the default SheetAmount before any problem is set.
    if (s.empty())
        return out;
    // From here any early return reports NotNumber unless a more specific problem is set.
    out.problem = P::NotNumber;
    bool negative = false;
    // "(1.234,50)" is negative; the blanks inside are trimmed as well.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        negative = true;
        s = trimmed(s.substr(1, s.size() - 2));
    }
    // Only one sign is taken: "(-5)" or "-R$ -5" keeps a '-' that fails later as NotNumber.
    bool signSeen = negative;
    auto takeSign = [&] {
        if (!signSeen && !s.empty() && (s.front() == '-' || s.front() == '+')) {
            negative = s.front() == '-';
            signSeen = true;
            s = trimmed(s.substr(1));
        }
    };
    // The sign is tried both before and after "R$", so "-R$ 5" and "R$ -5" both give -5.
    takeSign();
    if (s.starts_with("R$"))
        s = trimmed(s.substr(2));
    takeSign();

    // Only the first comma splits; a second one lands in the fraction and fails allDigits.
    const size_t comma = s.find(',');
    const std::string_view whole = s.substr(0, comma);
    const std::string_view fraction =
        comma == std::string_view::npos ? std::string_view() : s.substr(comma + 1);
    // "5," has an empty fraction, which is not all digits, so it is NotNumber.
    if (comma != std::string_view::npos && !allDigits(fraction))
        return out;
    std::string digits;
    // The integer part may be empty: ",50" gives "0.50".
    if (whole.find('.') == std::string_view::npos) {
        if (!whole.empty() && !allDigits(whole))
            return out;
        digits = whole;
    } else {
        std::optional<std::string> ungrouped = groupedDigits(whole);
        if (!ungrouped) {
            const size_t dot = whole.find('.');
            // Exactly one dot, no comma and digits on both sides with a bad grouping: "12.34" is
            // DotDecimal, while "1.2.3" stays NotNumber.
            if (comma == std::string_view::npos && whole.find('.', dot + 1) == std::string::npos &&
                allDigits(whole.substr(0, dot)) && allDigits(whole.substr(dot + 1)))
                out.problem = P::DotDecimal;
            return out;
        }
        digits = std::move(*ungrouped);
        out.groupedWithoutDecimals = comma == std::string_view::npos;
    }
    // A sign or "R$" with no digits is NotNumber.
    if (digits.empty() && fraction.empty())
        return out;
    // The text is rebuilt with a '.' decimal point for parseDecimalText: "1234" and "56" give
    // "1234.56".
    std::string text = digits.empty() ? "0" : digits;
    if (!fraction.empty())
        text += "." + std::string(fraction);
    // Beyond this a double would keep another number than the sheet's.
    if (significantDigits(text) > MaxSignificantDigits) {
        out.problem = P::TooManyDigits;
        return out;
    }
    const std::optional<double> value = parseDecimalText(text);
    if (!value || !std::isfinite(*value)) {
        out.problem = P::NotFinite;
        return out;
    }
    out.problem = P::None;
    out.value = negative ? -*value : *value;
    return out;
}

namespace {

using Kind = SheetColumnKind;

// The known columns of a header row by position.
std::vector<Kind> kindsOf(const std::vector<std::string> &headers)
{
    // One kind per header, in the same order, so positions match the columns.
    std::vector<Kind> kinds;
    kinds.reserve(headers.size());
    for (const std::string &h : headers)
        kinds.push_back(sheetColumnKind(trimmed(h)));
    return kinds;
}

// How many different known columns: the better of two readings of a header.
int knownColumns(const std::vector<Kind> &kinds)
{
    // Counts distinct kinds among the four, so repeats count once and the result is 0 to 4.
    int n = 0;
    for (const Kind k : {Kind::Item, Kind::Valor, Kind::ValorTotal, Kind::Marca})
        n += std::find(kinds.begin(), kinds.end(), k) != kinds.end();
    return n;
}

bool hasItemNumber(const CsvRecord &record, int itemColumn)
{
    // An item number is an item cell that is all digits once trimmed.
    return allDigits(cellAt(record, itemColumn));
}

const char *columnTitle(Kind k)
{
    switch (k) {
    case Kind::Item:
        return "Item";
    case Kind::Valor:
        return "Valor Unitário";
    case Kind::ValorTotal:
        return "Valor Total";
    case Kind::Marca:
        return "Marca";
    case Kind::None:
        break;
    }
    return "";
}

// The first row with an "Item" cell, from `records`; npos when none.
size_t headerRow(const std::vector<CsvRecord> &records)
{
    // Takes the first record with any cell that reads as the Item column; rows above it (titles,
    // notes) are ignored.
    for (size_t r = 0; r < records.size(); ++r) {
        const auto &cells = records[r].cells;
        if (std::any_of(cells.begin(), cells.end(), [](const std::string &c) {
                return sheetColumnKind(trimmed(c)) == Kind::Item;
            }))
            return r;
    }
    return std::string::npos;
}

// The headers with a second header row joined: under a merged cell the
// sub-header takes the text of the nearest header to its left that has a
// sub-header too ("Preço" over "Unitário" and "Total").
std::vector<std::string> joinedHeaders(const std::vector<std::string> &upper,
                                       const std::vector<std::string> &lower)
{
    // Example: upper ["Item", "Preço", ""] and lower ["", "Unitário", "Total"] give "Item", "Preço
    // Unitário" and "Preço Total"; a column with no sub-header clears `merged`, so the next header
    // cannot leak past it.
    std::vector<std::string> out(std::max(upper.size(), lower.size()));
    std::string merged;
    for (size_t c = 0; c < out.size(); ++c) {
        const std::string top(c < upper.size() ? trimmed(upper[c]) : std::string_view());
        const std::string below(c < lower.size() ? trimmed(lower[c]) : std::string_view());
        if (below.empty()) {
            out[c] = top;
            merged.clear();
            continue;
        }
        if (!top.empty())
            merged = top;
        out[c] = merged.empty() ? below : merged + " " + below;
    }
    return out;
}

// The record below the header when it is a second header row: no item
// number, no amounts, and more columns known once joined.
bool isSecondHeaderRow(const CsvRecord &record, const std::vector<std::string> &headers,
                       int itemColumn)
{
    // A row with an item number or any cell that reads as an amount is data; only a row that then
    // raises the count of known columns is a header.
    if (hasItemNumber(record, itemColumn))
        return false;
    for (const std::string &cell : record.cells)
        if (parseSheetAmount(cell).problem == SheetAmount::Problem::None)
            return false;
    return knownColumns(kindsOf(joinedHeaders(headers, record.cells))) >
           knownColumns(kindsOf(headers));
}

// The label of a row of totals (its first text), or nothing when the row is
// an item's or holds other texts.
std::optional<std::string> totalsLabel(const CsvRecord &record, int itemColumn)
{
    // Empty cells and amounts are passed over; any other text must be a totals label or the row is
    // not one of totals. A row with no text at all gives nothing and stays a data row.
    if (hasItemNumber(record, itemColumn))
        return std::nullopt;
    std::optional<std::string> label;
    for (const std::string &cell : record.cells) {
        const std::string_view text = trimmed(cell);
        if (text.empty() || parseSheetAmount(text).problem == SheetAmount::Problem::None)
            continue;
        if (!isTotalsLabel(text))
            return std::nullopt;
        if (!label)
            label = std::string(text);
    }
    return label;
}

// Whole amounts can be codes or counts; a decimal comma or "R$" is money.
bool readsAsMoney(std::string_view cell)
{
    // Used by unreadPriceColumns: a column of whole numbers without a comma or "R$" is not counted
    // as prices.
    return cell.find(',') != std::string_view::npos || cell.find("R$") != std::string_view::npos;
}

// Columns not read that hold prices by their header or by the amounts in
// the items' rows. Each cell is looked at once: a sheet may be one long row.
std::vector<SheetColumn> unreadPriceColumns(const PriceSheet &sheet)
{
    // Only rows with an item number are looked at. Once a cell fails to parse, `amounts` stays
    // false and later cells of that column are skipped.
    struct Cells
    {
        bool amounts = true; // every cell filled reads as an amount
        bool money = false;  // and one of them as money
        bool filled = false;
    };
    std::vector<Cells> columns(sheet.headers.size());
    for (const CsvRecord &r : sheet.rows) {
        if (!hasItemNumber(r, sheet.itemColumn))
            continue;
        // Rows longer than the header grow the list, so untitled columns on the right are checked
        // too.
        if (columns.size() < r.cells.size())
            columns.resize(r.cells.size());
        for (size_t c = 0; c < r.cells.size(); ++c) {
            const std::string_view cell = trimmed(r.cells[c]);
            Cells &seen = columns[c];
            if (cell.empty() || !seen.amounts)
                continue;
            seen.filled = true;
            seen.amounts = parseSheetAmount(cell).problem == SheetAmount::Problem::None;
            seen.money |= readsAsMoney(cell);
        }
    }
    std::vector<SheetColumn> out;
    // At most MaxListedRows columns are reported; the four mapped columns are never reported.
    for (size_t c = 0; c < columns.size() && out.size() < MaxListedRows; ++c) {
        const int column = static_cast<int>(c);
        if (column == sheet.itemColumn || column == sheet.valorColumn ||
            column == sheet.valorTotalColumn || column == sheet.marcaColumn)
            continue;
        const std::string header = c < sheet.headers.size() ? sheet.headers[c] : std::string();
        const bool amounts = columns[c].filled && columns[c].amounts && columns[c].money;
        // A known header names no price; a column without one has its cells only.
        const bool priced = header.empty() ? amounts
                                           : !isKnownNonPriceHeader(header) &&
                                                 (looksLikePriceHeader(header) || amounts);
        if (priced)
            out.push_back({column, header});
    }
    return out;
}

// The records of a CSV text split at the separator that reads its header
// best: the most known columns, then the header nearest the top, then ";",
// tab and "," in that order.
std::pair<char, std::vector<CsvRecord>> splitAtBestSeparator(std::string_view text)
{
    // The order of the candidates decides what is left tied.
    static constexpr char candidates[] = {';', '\t', ','};
    std::optional<Error> firstError;
    // Headers sit at the top; the whole text is looked at only without one.
    for (const size_t look : {size_t(100), std::string_view::npos}) {
        firstError.reset();
        char best = 0;
        int bestKnown = 0;
        size_t bestRow = 0;
        bool cut = false;
        for (const char d : candidates) {
            try {
                // Cells are cut to MaxHeaderBytes + 1 bytes so peeking stays cheap.
                const std::vector<CsvRecord> top = peekCsv(text, d, look, MaxHeaderBytes + 1);
                // Exactly `look` records means more may follow; with npos this never holds, so no
                // pass follows the second.
                cut |= top.size() == look;
                const size_t row = headerRow(top);
                if (row == std::string::npos)
                    continue;
                const int known = knownColumns(kindsOf(top[row].cells));
                // The first header found is taken; then more known columns wins, then the earlier
                // row; a full tie keeps the earlier candidate.
                if (!best || known > bestKnown || (known == bestKnown && row < bestRow)) {
                    best = d;
                    bestKnown = known;
                    bestRow = row;
                }
            } catch (const Error &e) {
                // Errors such as an open quote are remembered, the first one per pass, and thrown
                // only if no separator finds a header.
                if (!firstError)
                    firstError = e;
            }
        }
        if (best)
            return {best, parseCsv(text, best)};
        if (!cut)
            break;
    }
    // No header at all: a quote left open may be why.
    if (firstError)
        throw *firstError;
    // With no header and no error, readPriceSheetRows then reports the missing "Item" column.
    return {';', parseCsv(text, ';')};
}

} // namespace

std::string sheetColumnName(const SheetColumn &column)
{
    std::string letters;
    // Letters in base 26 with no zero digit: index 0 is "A", 25 is "Z", 26 is "AA". Index 27: n =
    // 28 gives 'B', then n = 1 gives 'A', so "AB".
    for (int n = column.index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    const std::string_view header = trimmed(column.header);
    if (header.empty())
        return letters + ", sem título";
    return quoted(header) + " (" + letters + ")";
}

std::string unreadColumnReason(const SheetColumn &column)
{
    const bool untitled = trimmed(column.header).empty();
    // The extra comma closes "AB, sem título" before the rest of the sentence.
    return "a coluna " + sheetColumnName(column) + (untitled ? "," : "") +
           " parece ser de preços, mas não é reconhecida: dê a ela o título \"Valor Unitário\" "
           "ou \"Valor Total\", ou retire-a da planilha";
}

PriceSheet readPriceSheet(std::string_view bytes)
{
    // The file's reading holds the same limit; bytes from elsewhere meet it here.
    if (bytes.size() > MaxSheetBytes)
        throw Error("A planilha " + tooLargeReason(bytes.size(), MaxSheetBytes));
    const DecodedText text = decodeTextFile(bytes);
    auto [delimiter, records] = splitAtBestSeparator(text.utf8);
    // Encoding and delimiter are known only here; readPriceSheetRows leaves them unset for records
    // from elsewhere.
    PriceSheet sheet = readPriceSheetRows(std::move(records));
    sheet.encoding = text.encoding;
    sheet.delimiter = delimiter;
    return sheet;
}

PriceSheet readPriceSheetRows(std::vector<CsvRecord> records)
{
    if (records.empty())
        throw Error("A planilha está vazia");
    const size_t header = headerRow(records);
    if (header == std::string::npos)
        throw Error("A planilha não tem a coluna \"Item\" (o número do item no edital)");
    PriceSheet sheet;
    sheet.headerLine = records[header].line;
    sheet.headers = records[header].cells;
    // Headers are kept trimmed, so column names in messages carry no stray blanks.
    for (std::string &h : sheet.headers)
        h = std::string(trimmed(h));
    // headerRow found an Item cell on this row, so the search always finds a position.
    const auto itemAt = [&] {
        const std::vector<Kind> kinds = kindsOf(sheet.headers);
        return static_cast<int>(std::find(kinds.begin(), kinds.end(), Kind::Item) - kinds.begin());
    };
    size_t below = header + 1;
    // At most one second header row is joined.
    if (below < records.size() && isSecondHeaderRow(records[below], sheet.headers, itemAt())) {
        sheet.headers = joinedHeaders(sheet.headers, records[below].cells);
        ++below;
    }
    const std::vector<Kind> kinds = kindsOf(sheet.headers);
    for (size_t c = 0; c < kinds.size(); ++c) {
        // Each known kind goes to its column field; a field already at 0 or above means the kind
        // appeared twice.
        int *place = kinds[c] == Kind::Item         ? &sheet.itemColumn
                     : kinds[c] == Kind::Valor      ? &sheet.valorColumn
                     : kinds[c] == Kind::ValorTotal ? &sheet.valorTotalColumn
                     : kinds[c] == Kind::Marca      ? &sheet.marcaColumn
                                                    : nullptr;
        if (!place)
            continue;
        // Two columns of one kind, such as two "Marca", throw with both column names, since either
        // could be the one meant.
        if (*place >= 0)
            throw Error(std::string("A coluna \"") + columnTitle(kinds[c]) +
                        "\" aparece mais de uma vez na planilha: " +
                        sheetColumnName({*place, sheet.headers[*place]}) + " e " +
                        sheetColumnName({static_cast<int>(c), sheet.headers[c]}));
        *place = static_cast<int>(c);
    }
    // Totals rows go to `skipped` with their line; every other row, blank or without an item
    // number included, is kept for the planner.
    for (size_t r = below; r < records.size(); ++r) {
        if (const auto label = totalsLabel(records[r], sheet.itemColumn))
            sheet.skipped.push_back(
                {records[r].line, std::nullopt, "linha de total (" + quoted(*label) + ")"});
        else
            sheet.rows.push_back(std::move(records[r]));
    }
    // Worked out before the check below, so its error can point to a column that looks like
    // prices.
    sheet.unreadColumns = unreadPriceColumns(sheet);
    // A sheet needs at least a price column or a brand column to change anything.
    if (sheet.valorColumn < 0 && sheet.valorTotalColumn < 0 && sheet.marcaColumn < 0) {
        std::string message = "A planilha não tem coluna de preço (\"Valor Unitário\" ou "
                              "\"Valor Total\") nem de marca (\"Marca\")";
        if (!sheet.unreadColumns.empty())
            message += "; " + unreadColumnReason(sheet.unreadColumns.front());
        throw Error(message);
    }
    return sheet;
}

// ---------------------------------------------------------------- plan

int ImportPlan::changingRows() const
{
    // Counts only the rows whose changes() holds; planned rows that change nothing are counted
    // out.
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const PlannedRow &r) { return r.changes(); }));
}

namespace {

// The column the typed prices come from, by the mode; -1 when the sheet
// brings brands only. Throws when it has prices, but not of that kind.
int priceColumnFor(const PriceSheet &sheet, ValueMode mode)
{
    // Unit mode reads "Valor Unitário", any other mode "Valor Total". A sheet with neither price
    // column gets -1 and only brands are read.
    const bool typedIsUnit = mode == ValueMode::Unit;
    const int priceColumn = typedIsUnit ? sheet.valorColumn : sheet.valorTotalColumn;
    if (priceColumn < 0 && (sheet.valorColumn >= 0 || sheet.valorTotalColumn >= 0))
        throw Error(typedIsUnit
                        ? "A planilha não tem a coluna \"Valor Unitário\" (ou \"Valor\"), de onde "
                          "vêm os preços quando se informa o valor unitário"
                        : "A planilha não tem a coluna \"Valor Total\", de onde vêm os preços "
                          "quando se informa o valor total");
    return priceColumn;
}

// Plans a sheet's rows against the proposal's items, row by row.
class ImportPlanner
{
public:
    // priceColumnFor runs in the initializer, so a sheet with the wrong kind of price throws
    // before any planning.
    ImportPlanner(const Table &items, const PriceSheet &sheet, ValueMode mode)
        : m_items(items), m_sheet(sheet), m_mode(mode), m_priceColumn(priceColumnFor(sheet, mode))
    {
        const bool typedIsUnit = mode == ValueMode::Unit;
        m_plan.mode = mode;
        m_plan.skipped = sheet.skipped;
        m_plan.unreadColumns = sheet.unreadColumns;
        if (m_priceColumn >= 0) {
            m_plan.priceField = typedIsUnit ? fields::Valor : fields::ValorTotal;
            m_plan.priceColumn = {m_priceColumn,
                                  static_cast<size_t>(m_priceColumn) < sheet.headers.size()
                                      ? sheet.headers[m_priceColumn]
                                      : std::string()};
        }
        const ItemFields &f = items.itemFields();
        // With no price column the price field stays Absent.
        m_priceField = m_priceColumn >= 0 ? f[m_plan.priceField] : ItemFields::Absent;
        // The field worked out from the typed price: the total when the unit price is typed, the
        // unit price otherwise.
        m_otherField = typedIsUnit ? f.valorTotal : f.valor;
        m_qtdeField = f.qtde;
        m_marcaField = f.marca;
        m_informarField = f.informarMarca;
        // A width of 0 turns off planBrand's length check.
        m_brandWidth = m_marcaField >= 0 ? items.fields()[m_marcaField].width : 0;
    }

    ImportPlan plan()
    {
        const std::vector<SheetRow> read = readRows();
        const auto proposalRows = rowsByItem(m_items);
        for (const SheetRow &r : read) {
            PlannedRow p;
            // Placement, then price, then brand; the first refusal wins and nothing of that row is
            // planned. A row not found has p.row at -1 and no refusal, and is already in notFound.
            std::string refusal = placeRow(r, proposalRows, p);
            if (refusal.empty())
                refusal = planPrice(r, p);
            if (refusal.empty())
                refusal = planBrand(r, p);
            if (!refusal.empty())
                m_plan.refused.push_back({r.record->line, r.item, std::move(refusal)});
            else if (p.row >= 0)
                m_plan.rows.push_back(std::move(p));
        }
        // m_plan is moved out, so one planner gives one plan.
        return std::move(m_plan);
    }

private:
    // Every row first: duplicates and the sheet's decimal habit need all of them.
    std::vector<SheetRow> readRows()
    {
        std::vector<SheetRow> read;
        for (const CsvRecord &record : m_sheet.rows) {
            SheetRow r;
            r.record = &record;
            r.itemCell = cellAt(record, m_sheet.itemColumn);
            r.priceCell = cellAt(record, m_priceColumn);
            r.brandCell = cellAt(record, m_sheet.marcaColumn);
            // Rows blank in all three read cells are dropped without a refusal.
            if (r.itemCell.empty() && r.priceCell.empty() && r.brandCell.empty())
                continue;
            r.price = parseSheetAmount(r.priceCell);
            // One dot-decimal row marks the whole sheet, rows above it included, which is why
            // every row is read before any is planned.
            m_dotDecimalSheet |= r.price.problem == SheetAmount::Problem::DotDecimal;
            // Nine digits always fit an int, so stoi cannot throw; longer numbers leave r.item
            // empty and are refused as no item number.
            if (allDigits(r.itemCell) && r.itemCell.size() <= 9) {
                r.item = std::stoi(r.itemCell);
                m_sheetLines[*r.item].push_back(record.line);
            }
            read.push_back(std::move(r));
        }
        return read;
    }

    // The proposal row the sheet row stands for; a refusal, or nothing with
    // p.row left at -1 when the proposal has no such item (not found).
    std::string placeRow(const SheetRow &r, const std::map<int, std::vector<int>> &proposalRows,
                         PlannedRow &p)
    {
        if (r.itemCell.empty())
            return "a linha não tem número de item";
        if (!r.item)
            return "o item " + quoted(r.itemCell) + " não é um número de item";
        const int item = *r.item;
        // The key was filled in readRows; each line of a repeated item is refused, and the message
        // lists all of them.
        if (const auto &lines = m_sheetLines[item]; lines.size() > 1)
            return "o item " + std::to_string(item) + " está em mais de uma linha da planilha (" +
                   linesText(lines) + ")";
        const auto found = proposalRows.find(item);
        if (found == proposalRows.end()) {
            m_plan.notFound.push_back(
                {r.record->line, item, "a proposta não tem o item " + std::to_string(item)});
            return {};
        }
        if (found->second.size() > 1)
            return "a proposta tem mais de um item " + std::to_string(item);
        // A price problem is checked only once the item is placed, so a row not found is never
        // refused for its price.
        if (std::string problem = amountProblem(r.price, r.priceCell, m_dotDecimalSheet);
            !problem.empty())
            return problem;
        p.line = r.record->line;
        p.item = item;
        p.row = found->second.front();
        return {};
    }

    std::string planPrice(const SheetRow &r, PlannedRow &p) const
    {
        if (p.row < 0)
            return {};
        const std::vector<Value> &values = m_items.rowValues(p.row);
        p.oldPrice = valueAt(values, m_priceField).asNumber();
        p.oldOther = valueAt(values, m_otherField).asNumber();
        // newOther starts at the old value, so rows whose price stays show the other field
        // unchanged.
        p.newOther = p.oldOther;
        if (!r.price.value)
            return {};
        p.newPrice = r.price.value;
        // Compared as the sheet writes them, so a float difference that the sheet's text cannot
        // show is no change; a missing old price always changes.
        p.priceChanges = !p.oldPrice || sheetNumber(*p.oldPrice) != sheetNumber(*p.newPrice);
        if (!p.priceChanges)
            return {};
        // A negative price already in the file is no change; a new one is refused.
        if (*p.newPrice < 0)
            return "o valor " + quoted(r.priceCell) + " é negativo";
        // The other field is worked out from the new price and the quantity through derivedPrice;
        // when that gives nothing, newOther keeps the old value.
        if (auto other = derivedPrice(m_mode, m_mode == ValueMode::Unit, p.newPrice,
                                      valueAt(values, m_qtdeField).asNumber(), true))
            p.newOther = other;
        return {};
    }

    std::string planBrand(const SheetRow &r, PlannedRow &p) const
    {
        if (p.row < 0)
            return {};
        const std::vector<Value> &values = m_items.rowValues(p.row);
        p.oldBrand = textOf(valueAt(values, m_marcaField));
        // Trailing spaces go, so a stored brand padded with spaces compares equal to the trimmed
        // cell.
        while (!p.oldBrand.empty() && p.oldBrand.back() == ' ')
            p.oldBrand.pop_back();
        // An empty brand cell leaves the brand as it is, and needs no brand field.
        if (r.brandCell.empty())
            return {};
        std::string_view brand = r.brandCell;
        // The export's guard against formulas comes back off.
        if (brand.size() > 1 && brand.front() == '\'' && looksLikeFormula(brand.substr(1)))
            brand.remove_prefix(1);
        const std::string cp = utf8ToCp1252(brand);
        // Characters that Windows-1252 cannot hold do not survive the round trip, so the brand is
        // refused rather than changed.
        if (cp1252ToUtf8(cp) != brand)
            return "a marca " + quoted(brand) +
                   " tem caracteres que o arquivo da proposta não guarda";
        if (m_marcaField < 0)
            return "a proposta não tem campo de marca";
        // The width is compared with Windows-1252 bytes, one per character.
        if (m_brandWidth > 0 && cp.size() > m_brandWidth)
            return "a marca " + quoted(brand) + " passa de " + std::to_string(m_brandWidth) +
                   " caracteres";
        p.brandChanges = cp != p.oldBrand;
        // An unchanged brand passes even where the agency asks for none.
        if (p.brandChanges && !asksForBrand(valueAt(values, m_informarField)))
            return "o órgão não pede marca no item " + std::to_string(p.item);
        p.newBrand = cp;
        return {};
    }

    const Table &m_items;
    const PriceSheet &m_sheet;
    ValueMode m_mode;
    int m_priceColumn;
    int m_priceField = -1, m_otherField = -1, m_qtdeField = -1, m_marcaField = -1,
        m_informarField = -1;
    size_t m_brandWidth = 0;
    ImportPlan m_plan;
    // Lines of the sheet by item number, filled in readRows and read in placeRow to find repeats.
    std::map<int, std::vector<int>> m_sheetLines;
    // Set when any row's price is dot-decimal; amountProblem uses it for every row.
    bool m_dotDecimalSheet = false;
};

} // namespace

ImportPlan planPriceImport(const Table &items, const PriceSheet &sheet, ValueMode mode)
{
    // A new planner for each call, so no state passes from one plan to the next.
    return ImportPlanner(items, sheet, mode).plan();
}

int applyImportPlan(Table &items, const ImportPlan &plan)
{
    // Items are found again by number, not by the planned grid row, so rows that moved since
    // planning still take their change.
    const auto proposalRows = rowsByItem(items);
    std::vector<std::pair<int, const PlannedRow *>> work;
    for (const PlannedRow &p : plan.rows) {
        if (!p.changes())
            continue;
        const auto found = proposalRows.find(p.item);
        // Every item is checked before the first write, which the error message promises.
        if (found == proposalRows.end() || found->second.size() != 1)
            throw Error("O item " + std::to_string(p.item) +
                        " mudou na proposta depois da conferência da planilha; nada foi alterado");
        work.emplace_back(found->second.front(), &p);
    }
    if (work.empty())
        return 0;
    ControlsDisabled quiet(items);
    // The current record is restored after the writes.
    const int home = items.recNo();
    const int priceField = items.itemFields()[plan.priceField];
    const int brandField = items.itemFields().marca;
    for (const auto &[row, p] : work) {
        items.moveTo(row);
        if (p->priceChanges)
            items.setValue(items.requireField(priceField, plan.priceField),
                           Value::number(*p->newPrice));
        if (p->brandChanges)
            items.setValue(items.requireField(brandField, fields::Marca),
                           Value::bytes(*p->newBrand));
        // Each changed row is posted before moving on to the next one.
        items.post();
    }
    items.moveTo(home);
    // The number of rows written; with none, the cursor never moves.
    return static_cast<int>(work.size());
}

} // namespace orcavix
