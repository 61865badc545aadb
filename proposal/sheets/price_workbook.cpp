#include "proposal/sheets/price_workbook.h"

#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"
#include "proposal/files/input_files.h"
#include "proposal/files/platform_files.h"
#include "proposal/rules/brand_rule.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/row_values.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <locale.h>
#include <unistd.h>
#endif
#include <fcntl.h>

namespace orcavix {

namespace {

// The columns, as in PriceSheetHeader.
enum Column : lxw_col_t {
    ColItem,
    ColDesc,
    ColUn,
    ColQtde,
    ColValor,
    ColTotal,
    ColAsked,
    ColMarca
};
const char *const Headers[] = {"Item",           "Descrição",   "Unidade",          "Quantidade",
                               "Valor Unitário", "Valor Total", "Marca Solicitada", "Marca"};

// Prices with two decimals and up to four when they have them, the most a
// proposal shows; the spreadsheet puts the user's separators in.
constexpr const char *PriceFormat = "\"R$\" #,##0.00##";
constexpr const char *WholeQuantityFormat = "#,##0";
constexpr const char *QuantityFormat = "#,##0.0###";
// Widths in characters: a description wraps beyond this.
constexpr double MaxDescriptionWidth = 60;
constexpr double MaxTextWidth = 40;
constexpr size_t TypedPriceChars = 14, TypedBrandChars = 24;
// The most characters a cell holds.
constexpr size_t MaxCellChars = 32767;

std::string whyNot(lxw_error err)
{
    switch (err) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return "falta memória";
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return errno != 0 ? systemReason(errno)
                          : "não foi possível escrever o arquivo temporário da pasta de trabalho";
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return "os itens não cabem nas linhas de uma planilha";
    default:
        return "erro " + std::to_string(static_cast<int>(err)) + " da biblioteca de planilhas";
    }
}

[[noreturn]] void fail(const std::string &why)
{
    throw Error("Não foi possível montar a pasta de trabalho: " + why);
}

void check(lxw_error err)
{
    if (err != LXW_NO_ERROR)
        fail(whyNot(err));
}

size_t charCount(std::string_view utf8)
{
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// A cell's text: line breaks as spreadsheets keep them in a cell (a lone
// "\n"), at most MaxCellChars characters, cut between characters.
std::string cellText(const Value &v)
{
    std::string utf8;
    for (char c : cp1252ToUtf8(v.kind() == Value::Kind::Bytes ? v.asBytes() : std::string()))
        if (c != '\r')
            utf8 += c;
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((utf8[i] & 0xC0) != 0x80 && ++chars > MaxCellChars) {
            utf8.resize(i);
            break;
        }
    }
    return utf8;
}

std::optional<double> numberOf(const Value &v)
{
    if (v.kind() == Value::Kind::Integer)
        return v.asInteger();
    if (v.kind() == Value::Kind::Float && std::isfinite(v.asFloat()))
        return v.asFloat();
    return std::nullopt;
}

// A cell's name in A1 form: "E2" for column E of sheet row 1 (from 0).
std::string cellName(lxw_col_t col, lxw_row_t row)
{
    return std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1);
}

// A file of our own in the system's temporary folder, removed when done:
// the library writes a workbook only to a file name.
class TemporaryFile
{
public:
    TemporaryFile()
    {
        static std::atomic<unsigned> counter{0};
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            fail(systemReason(ec.value()));
        std::random_device random;
        files::ErrorCode err = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = "orcavix-planilha-" + std::to_string(random()) + "-" +
                                     std::to_string(counter++) + ".xlsx";
            const std::string path = utf8String(folder / name);
            files::File file;
            err = files::createNew(path, file);
            if (err == 0) {
                m_path = path;
                return;
            }
            if (!files::nameTaken(err))
                break;
        }
        fail(files::reason(err));
    }
    ~TemporaryFile() { files::removeFile(m_path); }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

// The library prints its own reasons, in English, on standard error when
// writing fails; ours say it in Portuguese. Standard error goes to the null
// device while this lives.
class QuietLibrary
{
public:
    QuietLibrary()
    {
#ifdef _WIN32
        const int null = ::_open("NUL", _O_WRONLY);
        m_saved = null >= 0 ? ::_dup(2) : -1;
        if (m_saved >= 0)
            ::_dup2(null, 2);
        if (null >= 0)
            ::_close(null);
#else
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_saved = null >= 0 ? ::fcntl(2, F_DUPFD_CLOEXEC, 3) : -1;
        if (m_saved >= 0)
            ::dup2(null, 2);
        if (null >= 0)
            ::close(null);
#endif
    }
    ~QuietLibrary()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
#ifdef _WIN32
        ::_dup2(m_saved, 2);
        ::_close(m_saved);
#else
        ::dup2(m_saved, 2);
        ::close(m_saved);
#endif
    }
    QuietLibrary(const QuietLibrary &) = delete;
    QuietLibrary &operator=(const QuietLibrary &) = delete;

private:
    int m_saved = -1;
};

// The cell formats; the workbook owns them.
struct Formats
{
    explicit Formats(lxw_workbook *book)
    {
        auto made = [book](bool locked) {
            lxw_format *f = workbook_add_format(book);
            if (!f)
                fail(whyNot(LXW_ERROR_MEMORY_MALLOC_FAILED));
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            if (!locked)
                format_set_unlocked(f);
            return f;
        };
        header = made(true);
        format_set_bold(header);
        format_set_text_wrap(header);
        text = made(true);
        description = made(true);
        format_set_text_wrap(description);
        wholeQuantity = made(true);
        format_set_num_format(wholeQuantity, WholeQuantityFormat);
        quantity = made(true);
        format_set_num_format(quantity, QuantityFormat);
        price = made(true);
        format_set_num_format(price, PriceFormat);
        typedPrice = made(false);
        format_set_num_format(typedPrice, PriceFormat);
        typedText = made(false);
        totalLabel = made(true);
        format_set_bold(totalLabel);
        total = made(true);
        format_set_bold(total);
        format_set_num_format(total, PriceFormat);
    }
    lxw_format *header, *text, *description, *wholeQuantity, *quantity, *price, *typedPrice,
        *typedText, *totalLabel, *total;
};

// Column widths that show the texts written into them.
class Widths
{
public:
    Widths()
    {
        for (size_t c = 0; c < std::size(Headers); ++c)
            m_chars[c] = charCount(Headers[c]);
    }
    void text(lxw_col_t col, std::string_view utf8)
    {
        for (size_t start = 0; start <= utf8.size();) {
            const size_t end = std::min(utf8.find('\n', start), utf8.size());
            m_chars[col] = std::max(m_chars[col], charCount(utf8.substr(start, end - start)));
            start = end + 1;
        }
    }
    void number(lxw_col_t col, double value, bool money)
    {
        // "R$ " and the grouping points beside the digits.
        const size_t digits = sheetNumber(value).size();
        m_chars[col] = std::max(m_chars[col], digits + digits / 3 + (money ? 6 : 1));
    }
    // Room for what the user types into a column.
    void atLeast(lxw_col_t col, size_t chars) { m_chars[col] = std::max(m_chars[col], chars); }
    double width(lxw_col_t col) const
    {
        const double chars = static_cast<double>(m_chars[col]) + 2;
        return std::min(chars, col == ColDesc ? MaxDescriptionWidth : MaxTextWidth);
    }

private:
    size_t m_chars[std::size(Headers)] = {};
};

#ifndef _WIN32
// libxlsxwriter prints numbers with printf, which follows LC_NUMERIC: under a
// Brazilian locale it would write "6,71" where the file wants "6.71". While
// it lives, this thread formats numbers as C does.
class CNumbers
{
public:
    CNumbers() : m_c(numbersOfC()), m_before(m_c ? uselocale(m_c) : nullptr)
    {
        if (!m_c)
            fail(whyNot(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    ~CNumbers()
    {
        uselocale(m_before);
        freelocale(m_c);
    }
    CNumbers(const CNumbers &) = delete;
    CNumbers &operator=(const CNumbers &) = delete;

private:
    // The program's locale with C's numbers.
    static locale_t numbersOfC()
    {
        const locale_t base = duplocale(LC_GLOBAL_LOCALE);
        if (!base)
            return nullptr;
        const locale_t c = newlocale(LC_NUMERIC_MASK, "C", base);
        if (!c)
            freelocale(base);
        return c;
    }
    locale_t m_c;
    locale_t m_before;
};
#endif

} // namespace

std::string exportPriceWorkbook(const Table &items, ValueMode mode)
{
#ifndef _WIN32
    const CNumbers cNumbers;
#endif
    const TemporaryFile file;
    lxw_workbook_options options{};
    lxw_workbook *book = workbook_new_opt(file.path().c_str(), &options);
    if (!book)
        fail(whyNot(LXW_ERROR_MEMORY_MALLOC_FAILED));
    // Closing writes the file and frees the workbook, also after a failure.
    std::unique_ptr<lxw_workbook, void (*)(lxw_workbook *)> closer(
        book, [](lxw_workbook *b) { workbook_close(b); });
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Proposta");
    if (!sheet)
        fail(whyNot(LXW_ERROR_MEMORY_MALLOC_FAILED));
    const Formats formats(book);
    Widths widths;

    for (size_t c = 0; c < std::size(Headers); ++c)
        check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), Headers[c],
                                     formats.header));
    worksheet_freeze_panes(sheet, 1, 0);

    const ItemFields &f = items.itemFields();
    // The price typed, as the import reads it: Valor only in the unit mode.
    const lxw_col_t typedCol = mode == ValueMode::Unit ? ColValor : ColTotal;
    const lxw_col_t otherCol = typedCol == ColValor ? ColTotal : ColValor;
    const lxw_row_t first = 1;
    double sum = 0;
    for (int r = 0; r < items.recordCount(); ++r) {
        const lxw_row_t at = first + static_cast<lxw_row_t>(r);
        const std::vector<Value> &row = items.rowValues(r);
        auto text = [&](lxw_col_t col, const std::string &utf8, lxw_format *format) {
            // A string cell: a description starting with "=" stays a text.
            check(worksheet_write_string(sheet, at, col, utf8.c_str(), format));
            widths.text(col, utf8);
        };
        auto number = [&](lxw_col_t col, std::optional<double> v, lxw_format *format) {
            if (!v) {
                check(worksheet_write_blank(sheet, at, col, format));
                return;
            }
            check(worksheet_write_number(sheet, at, col, *v, format));
            widths.number(col, *v, col != ColQtde && col != ColItem);
        };

        number(ColItem, numberOf(valueAt(row, f.item)), formats.text);
        text(ColDesc, cellText(valueAt(row, f.descProd)), formats.description);
        text(ColUn, cellText(valueAt(row, f.un)), formats.text);
        const std::optional<double> quantity = numberOf(valueAt(row, f.qtde));
        number(ColQtde, quantity,
               quantity && *quantity == std::trunc(*quantity) ? formats.wholeQuantity
                                                              : formats.quantity);
        const std::optional<double> unit = numberOf(valueAt(row, f.valor));
        const std::optional<double> lineTotal = numberOf(valueAt(row, f.valorTotal));
        number(typedCol, typedCol == ColValor ? unit : lineTotal, formats.typedPrice);

        // The other price as the pricing rule derives it while typing; where
        // the rule does not act it stays the file's value.
        const double q = quantity.value_or(0);
        const std::string qCell = cellName(ColQtde, at), typedCell = cellName(typedCol, at);
        std::optional<double> other = typedCol == ColValor ? lineTotal : unit;
        if (mode == ValueMode::Unit) {
            other = q * unit.value_or(0);
            check(worksheet_write_formula_num(sheet, at, otherCol,
                                              ("=" + qCell + "*" + typedCell).c_str(),
                                              formats.price, *other));
            widths.number(otherCol, *other, true);
        } else if (mode == ValueMode::Total && q > 0) {
            other = lineTotal.value_or(0) / q;
            check(worksheet_write_formula_num(sheet, at, otherCol,
                                              ("=" + typedCell + "/" + qCell).c_str(),
                                              formats.price, *other));
            widths.number(otherCol, *other, true);
        } else {
            number(otherCol, other, formats.price);
        }
        sum += mode == ValueMode::Unit ? other.value_or(0) : lineTotal.value_or(0);

        const bool asked = asksForBrand(valueAt(row, f.informarMarca));
        text(ColAsked, asked ? "Sim" : "Não", formats.text);
        text(ColMarca, cellText(valueAt(row, f.marca)), asked ? formats.typedText : formats.text);
        if (asked)
            widths.atLeast(ColMarca, TypedBrandChars);
    }

    widths.atLeast(typedCol, TypedPriceChars);

    // The total row: the import passes over a row labelled "Total".
    const lxw_row_t totalRow = first + static_cast<lxw_row_t>(items.recordCount());
    check(worksheet_write_string(sheet, totalRow, ColItem, "Total", formats.totalLabel));
    const std::string sumFormula =
        items.recordCount() == 0
            ? "=0"
            : "=SUM(" + cellName(ColTotal, first) + ":" + cellName(ColTotal, totalRow - 1) + ")";
    check(worksheet_write_formula_num(sheet, totalRow, ColTotal, sumFormula.c_str(), formats.total,
                                      sum));
    widths.number(ColTotal, sum, true);

    for (lxw_col_t c = 0; c < std::size(Headers); ++c)
        check(worksheet_set_column(sheet, c, c, widths.width(c), nullptr));

    // No password: the protection keeps a slip off the other cells, and a
    // user who needs to can lift it. Widening a column stays allowed.
    lxw_protection protection{};
    protection.format_columns = 1;
    protection.format_rows = 1;
    worksheet_protect(sheet, nullptr, &protection);

    lxw_error closed = LXW_NO_ERROR;
    int why = 0;
    {
        const QuietLibrary quiet;
        errno = 0;
        closed = workbook_close(closer.release());
        why = errno;
    }
    errno = why;
    if (closed != LXW_NO_ERROR)
        fail(whyNot(closed));
    return readInputFile(file.path(), MaxProposalBytes, "a pasta de trabalho");
}

bool namesWorkbook(std::string_view path)
{
    constexpr std::string_view suffix = ".xlsx";
    if (path.size() < suffix.size())
        return false;
    const std::string_view end = path.substr(path.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

std::string exportedSheet(const Table &items, ValueMode mode, std::string_view path)
{
    return namesWorkbook(path) ? exportPriceWorkbook(items, mode) : exportPriceSheet(items);
}

} // namespace orcavix
