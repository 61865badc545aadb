/*
 * Decodes a spreadsheet text file to UTF-8, splits it into CSV records and quotes single fields
 * for writing. decodeTextFile refuses zip and old Excel signatures and text holding a NUL.
 * parseCsv and peekCsv run the same CsvReader; peekCsv stops after maxRecords records and keeps at
 * most maxCellBytes bytes of each cell.
 */
#include "proposal/sheets/csv_text.h"

#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/base/utf8.h"

#include <cstdint>

namespace orcavix {

namespace {

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// UTF-16 without its mark; unpaired surrogates and an odd last byte become U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    const auto unit = [&](size_t i) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    };
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // A high surrogate pairs only when a full next unit exists; i + 3 < size means both of its
        // bytes are present.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t next = unit(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; this i +=
                // 2 plus the loop's consumes all four bytes.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
    if (i < bytes.size())
        appendUtf8(out, 0xFFFD);
    return out;
}

} // namespace

DecodedText decodeTextFile(std::string_view bytes)
{
    // Workbooks are read by their own reader before this; what is left is a
    // zip that is no workbook, or Excel's old binary format.
    if (startsWith(bytes, "PK\x03\x04"))
        throw Error("O arquivo é compactado (zip), não uma planilha CSV, .xlsx ou .ods: abra-o "
                    "na planilha e use \"Salvar como\" com um desses tipos");
    if (startsWith(bytes, "\xD0\xCF\x11\xE0"))
        throw Error("O arquivo é uma pasta de trabalho do Excel antigo (.xls), que o programa "
                    "não lê: abra-o na planilha e use \"Salvar como\" com o tipo .xlsx, .ods "
                    "ou CSV");
    DecodedText out;
    // A mark decides the encoding and is dropped. Without one, text that is valid UTF-8 is taken
    // as such, and anything else as Windows-1252.
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        out = {std::string(bytes.substr(3)), "UTF-8"};
    } else if (startsWith(bytes, "\xFF\xFE")) {
        out = {utf16ToUtf8(bytes.substr(2), false), "UTF-16LE"};
    } else if (startsWith(bytes, "\xFE\xFF")) {
        out = {utf16ToUtf8(bytes.substr(2), true), "UTF-16BE"};
    } else if (isValidUtf8(bytes)) {
        out = {std::string(bytes), "UTF-8"};
    } else {
        out = {cp1252ToUtf8(bytes), "Windows-1252"};
    }
    // The test runs on the decoded text, so a NUL is refused whichever path produced it.
    if (out.utf8.find('\0') != std::string::npos)
        throw Error("O arquivo não é um texto CSV: contém dados binários");
    return out;
}

namespace {

// Reads records character by character; a quoted stretch may hold the
// delimiter, doubled quotes and line breaks.
class CsvReader
{
public:
    CsvReader(std::string_view text, char delimiter, size_t maxRecords, size_t maxCellBytes)
        : m_text(text), m_delimiter(delimiter), m_maxRecords(maxRecords),
          m_maxCellBytes(maxCellBytes)
    {
    }

    std::vector<CsvRecord> read()
    {
        m_record.line = 1;
        // The loop stops as soon as maxRecords records are held, leaving the rest of the text
        // unread.
        for (m_i = 0; m_i < m_text.size() && m_records.size() < m_maxRecords; ++m_i) {
            if (m_quoted)
                quotedChar();
            else
                plainChar();
        }
        if (m_quoted)
            throw Error("A planilha tem aspas abertas na linha " + std::to_string(m_quoteLine) +
                        " que não se fecham");
        // A last line without a line break is still a record.
        if (m_lineHasText && m_records.size() < m_maxRecords)
            endRecord();
        return std::move(m_records);
    }

private:
    bool next(char c) const { return m_i + 1 < m_text.size() && m_text[m_i + 1] == c; }

    void append(char c)
    {
        // Bytes past the cap are dropped, not refused, so the field keeps its first maxCellBytes
        // bytes.
        if (m_field.size() < m_maxCellBytes)
            m_field += c;
    }

    void quotedChar()
    {
        const char c = m_text[m_i];
        if (c == '"') {
            // Inside quotes, "" is one literal quote. A lone quote ends the stretch, and later
            // characters join the same field unquoted, so "ab"cd reads as abcd.
            if (next('"')) {
                append('"');
                ++m_i;
            } else {
                m_quoted = false;
            }
            return;
        }
        // A CRLF counts as one line, at its LF; the break itself stays in the cell.
        if (c == '\n' || (c == '\r' && !next('\n')))
            ++m_line;
        append(c);
    }

    void plainChar()
    {
        const char c = m_text[m_i];
        if (c == '\r' || c == '\n') {
            // CRLF is taken as one break; otherwise its LF would count a second line.
            if (c == '\r' && next('\n'))
                ++m_i;
            endRecord();
            m_record.line = ++m_line;
            return;
        }
        m_lineHasText = true;
        if (c == m_delimiter) {
            endField();
        } else if (c == '"' && m_field.empty()) {
            // A quote opens a quoted stretch at the start of a field; elsewhere
            // it is an ordinary character, as spreadsheets read it.
            m_quoted = true;
            m_quoteLine = m_line;
        } else {
            append(c);
        }
    }

    void endField()
    {
        // A moved-from string has unspecified contents, so the field is cleared before reuse.
        m_record.cells.push_back(std::move(m_field));
        m_field.clear();
    }

    void endRecord()
    {
        endField();
        // Lines with no character at all are dropped. A line holding only a delimiter has text and
        // gives a record of two empty cells.
        if (m_lineHasText)
            m_records.push_back(std::move(m_record));
        m_record = CsvRecord{};
        m_lineHasText = false;
    }

    std::string_view m_text;
    char m_delimiter;
    size_t m_maxRecords;
    size_t m_maxCellBytes;
    size_t m_i = 0;
    std::vector<CsvRecord> m_records;
    CsvRecord m_record;
    std::string m_field;
    bool m_quoted = false;      // inside a quoted stretch
    bool m_lineHasText = false; // the record has at least one character
    int m_line = 1;
    int m_quoteLine = 0;
};

} // namespace

std::vector<CsvRecord> parseCsv(std::string_view text, char delimiter)
{
    return CsvReader(text, delimiter, std::string_view::npos, std::string_view::npos).read();
}

std::vector<CsvRecord> peekCsv(std::string_view text, char delimiter, size_t maxRecords,
                               size_t maxCellBytes)
{
    return CsvReader(text, delimiter, maxRecords, maxCellBytes).read();
}

std::string csvField(std::string_view text, char delimiter)
{
    const bool needsQuotes =
        text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string_view::npos ||
        (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!needsQuotes)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // Each quote is doubled: say "hi" becomes "say ""hi""" with the outer quotes.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace orcavix
