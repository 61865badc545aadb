/*
 * Reads an xlsx or ods workbook from bytes held in memory and turns every sheet into named rows of
 * cell texts. It also picks the sheets that hold an Item header and finds a sheet by name. Zip
 * serves the archive to minizip through in-memory callbacks and carries one Budget that every part
 * shares. PartStream inflates one entry at a time for libxml2's reader, and Xml walks the result
 * node by node. The xlsx and ods readers open their parts one after another, because Zip has a
 * single current entry. Any size, count or ratio limit that is passed throws Error and stops the
 * whole read.
 */
#include "proposal/sheets/workbook.h"

#include "proposal/base/error.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/sheets/sheet_headers.h"

#include <libxml/xmlreader.h>
#include <unzip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace orcavix {

namespace {

// This is the message for every structural failure; some callers add the missing part or the cell
// after it.
const std::string Damaged = "A pasta de trabalho está danificada ou não é um arquivo xlsx ou ods";

// Whole MiB, rounded down: 1.5 MiB reads as "1 MB".
std::string megabytes(uint64_t bytes)
{
    return std::to_string(bytes / MiB) + " MB";
}

// Callers run this after each sheet is added, so it throws as soon as the count passes the limit.
void checkSheetCount(size_t sheets)
{
    if (sheets > MaxWorkbookSheets)
        throw Error("A pasta de trabalho tem mais de " + std::to_string(MaxWorkbookSheets) +
                    " planilhas");
}

// ---------------------------------------------------------------- zip in memory

struct MemoryFile
{
    // A view of the caller's bytes, so they must outlive the Zip that reads them.
    std::string_view bytes;
    // Seeks keep this at most the size; readMemory still clamps it in case it is larger.
    uint64_t pos = 0;
};

// Zip sets opaque to its MemoryFile, so every other callback receives that as its stream; the file
// name and mode are ignored.
voidpf openMemory(voidpf opaque, const void *, int)
{
    return opaque;
}

// Copies what is left after pos, up to size: with 10 bytes and pos 8, a request for 4096 gives 2,
// and at the end it gives 0.
uLong readMemory(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *f = static_cast<MemoryFile *>(stream);
    const uint64_t n =
        std::min<uint64_t>(size, f->bytes.size() - std::min<uint64_t>(f->pos, f->bytes.size()));
    if (n)
        std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<uLong>(n);
}

// The archive is only read, so writes report zero bytes written.
uLong writeMemory(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T tellMemory(voidpf, voidpf stream)
{
    return static_cast<MemoryFile *>(stream)->pos;
}

// Offsets are unsigned, so no seek goes backwards from CUR or END. The check is written as a
// subtraction so it cannot overflow: with size 100, END plus 0 is allowed, and END plus 1 returns
// -1.
long seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *f = static_cast<MemoryFile *>(stream);
    const uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                          : origin == ZLIB_FILEFUNC_SEEK_CUR ? f->pos
                                                             : f->bytes.size();
    if (offset > f->bytes.size() || base > f->bytes.size() - offset)
        return -1;
    f->pos = base + offset;
    return 0;
}

int closeMemory(voidpf, voidpf)
{
    return 0;
}

int errorMemory(voidpf, voidpf)
{
    return 0;
}

// What has been taken from the workbook so far, against its limits. A kept
// cell costs its text and its string's own bytes.
struct Budget
{
    // Inflated bytes of all parts together, checked against MaxWorkbookBytes in PartStream::read.
    uint64_t inflated = 0;
    // Counts blank filler cells too, not just cells with text.
    uint64_t cells = 0;
    // Holds text bytes plus sizeof(std::string) for each cell.
    uint64_t keptBytes = 0;

    // `times` copies of `cellCount` cells holding `bytes` bytes of text.
    void add(uint64_t times, uint64_t cellCount, uint64_t bytes)
    {
        // Divides instead of multiplying so times times cellCount cannot overflow: with 10 cells
        // left and cellCount 3, times 3 passes and times 4 throws. A cellCount of 0 adds nothing.
        if (cellCount && times > (MaxWorkbookCells - cells) / cellCount)
            throw Error("A planilha tem mais de " + std::to_string(MaxWorkbookCells) +
                        " células, mais do que uma lista de preços pode ter");
        cells += times * cellCount;
        // Two cells holding 10 bytes together cost 10 plus 2 times sizeof(std::string) for each
        // copy.
        const uint64_t each = bytes + cellCount * sizeof(std::string);
        if (each && times > (MaxWorkbookKeptBytes - keptBytes) / each)
            throw Error("A planilha tem mais de " + megabytes(MaxWorkbookKeptBytes) +
                        " de dados nas células, mais do que uma lista de preços pode ter");
        keptBytes += times * each;
    }
};

// Opens the archive's central directory through the memory callbacks and refuses too many entries
// before any part is inflated.
class Zip
{
public:
    explicit Zip(std::string_view bytes) : m_file{bytes}
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = openMemory;
        io.zread_file = readMemory;
        io.zwrite_file = writeMemory;
        io.ztell64_file = tellMemory;
        io.zseek64_file = seekMemory;
        io.zclose_file = closeMemory;
        io.zerror_file = errorMemory;
        io.opaque = &m_file;
        // The empty name goes only to openMemory, which ignores it.
        m_zip.reset(unzOpen2_64("", &io));
        if (!m_zip)
            throw Error(Damaged);
        unz_global_info64 info{};
        if (unzGetGlobalInfo64(handle(), &info) != UNZ_OK)
            throw Error(Damaged);
        if (info.number_entry > MaxWorkbookEntries)
            throw Error("A pasta de trabalho tem " + std::to_string(info.number_entry) +
                        " partes, mais que o limite de " + std::to_string(MaxWorkbookEntries));
    }
    // Makes the found entry current (the 1 asks for a case-sensitive match). PartStream relies on
    // that: it opens whatever has() left current, so calling has() while a part is being read
    // would move the entry under it.
    bool has(const std::string &name) { return unzLocateFile(handle(), name.c_str(), 1) == UNZ_OK; }

    unzFile handle() const { return m_zip.get(); }
    // One budget for the whole workbook, so its limits hold across all parts and sheets together.
    Budget budget;

private:
    struct Closer
    {
        void operator()(void *zip) const { unzClose(zip); }
    };
    MemoryFile m_file;
    // Closed also when the constructor gives up.
    std::unique_ptr<void, Closer> m_zip;
};

// One part of the zip inflated as the XML reader asks for it, every byte
// counted against the limits; the first limit broken is kept to be said.
class PartStream
{
public:
    // Must be built right after has(name) succeeds, with nothing moving the current entry until it
    // is destroyed.
    PartStream(Zip &zip, const std::string &name) : m_zip(zip), m_name(name)
    {
        if (!zip.has(name))
            throw Error(Damaged + ": falta a parte \"" + clipped(name) + "\"");
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip.handle(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            throw Error(Damaged);
        // Bit 0 of the zip general-purpose flags marks an encrypted entry.
        if (info.flag & 1)
            throw Error("A pasta de trabalho está protegida por senha: salve-a sem senha e "
                        "importe de novo");
        if (unzOpenCurrentFile(zip.handle()) != UNZ_OK)
            throw Error(Damaged);
        // The compressed-stream position at open, so read() can measure how many compressed bytes
        // this part has used.
        m_start = unzGetCurrentFileZStreamPos64(zip.handle());
    }
    ~PartStream() { unzCloseCurrentFile(m_zip.handle()); }
    PartStream(const PartStream &) = delete;
    PartStream &operator=(const PartStream &) = delete;

    // Once a limit fails, every later call returns -1. libxml2 then stops, and Xml::next rethrows
    // the stored Error.
    int read(char *buf, int len)
    {
        if (m_failure)
            return -1;
        // The reader moves what it holds of the part at each step: small
        // pieces keep that cheap.
        const int n =
            unzReadCurrentFile(m_zip.handle(), buf, static_cast<unsigned>(std::min(len, 4096)));
        if (n < 0)
            return fail(Damaged);
        if (n == 0) {
            // The whole part was read: its check sum is known now.
            if (unzCloseCurrentFile(m_zip.handle()) == UNZ_CRCERROR)
                return fail(Damaged);
            return 0;
        }
        Budget &b = m_zip.budget;
        // The workbook total is counted against the size limit; this part's own total is counted
        // against the ratio.
        b.inflated += static_cast<uint64_t>(n);
        m_inflated += static_cast<uint64_t>(n);
        if (b.inflated > MaxWorkbookBytes)
            return fail("A planilha é grande demais depois de descompactada: passa de " +
                        megabytes(MaxWorkbookBytes));
        const uint64_t consumed = unzGetCurrentFileZStreamPos64(m_zip.handle()) - m_start;
        // Checked only past the floor, and by division so nothing overflows. With a ratio of 100,
        // 1,000,000 inflated bytes from 9,000 compressed bytes fail, because 10,000 > 9,000.
        if (m_inflated > WorkbookRatioFloor && m_inflated / MaxWorkbookRatio > consumed)
            return fail("A parte \"" + clipped(m_name) + "\" da pasta de trabalho cresce mais de " +
                        std::to_string(MaxWorkbookRatio) +
                        " vezes ao ser descompactada: não parece uma planilha");
        return n;
    }

    const std::optional<Error> &failure() const { return m_failure; }

private:
    int fail(const std::string &why)
    {
        m_failure = Error(why);
        return -1;
    }

    Zip &m_zip;
    std::string m_name;
    uint64_t m_start = 0;
    uint64_t m_inflated = 0;
    std::optional<Error> m_failure;
};

// The read callback for xmlReaderForIO; context is the Xml's PartStream.
int readPart(void *context, char *buf, int len)
{
    return static_cast<PartStream *>(context)->read(buf, len);
}

// The part is closed by PartStream's destructor, not here.
int closePart(void *)
{
    return 0;
}

// ---------------------------------------------------------------- XML

// A part read node by node. Outside input: no network, no DTD loaded, no
// entity substituted, libxml2's own size and amplification limits kept.
class Xml
{
public:
    // m_stream is declared before m_reader, so the part is open before the reader exists. The
    // destructor body frees the reader before m_stream closes the part. No NOENT or DTDLOAD option
    // is given, and the NOERROR and NOWARNING options keep libxml2 from printing.
    Xml(Zip &zip, const std::string &name) : m_stream(zip, name)
    {
        xmlInitParser();
        m_reader = xmlReaderForIO(readPart, closePart, &m_stream, nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!m_reader)
            throw Error(Damaged);
    }
    ~Xml() { xmlFreeTextReader(m_reader); }
    Xml(const Xml &) = delete;
    Xml &operator=(const Xml &) = delete;

    // The next node; false at the end of the part.
    bool next()
    {
        const int r = xmlTextReaderRead(m_reader);
        // A stream failure can also show up as a plain end of input. Its specific reason is thrown
        // in preference to Damaged.
        if (r < 0 || (r == 0 && m_stream.failure()))
            throw m_stream.failure() ? *m_stream.failure() : Error(Damaged);
        return r == 1;
    }
    int type() const { return xmlTextReaderNodeType(m_reader); }
    // Compares local names only, so any prefix or namespace matches.
    bool opens(const char *local) const
    {
        return type() == XML_READER_TYPE_ELEMENT && name() == local;
    }
    bool closes(const char *local) const
    {
        return type() == XML_READER_TYPE_END_ELEMENT && name() == local;
    }
    // A self-closing element has no end node, which is why skipElement and the text readers return
    // at once for it.
    bool empty() const { return xmlTextReaderIsEmptyElement(m_reader) == 1; }
    int depth() const { return xmlTextReaderDepth(m_reader); }
    // These views point into the reader's memory; they are valid only until the reader moves on.
    std::string_view name() const { return text(xmlTextReaderConstLocalName(m_reader)); }
    std::string_view value() const { return text(xmlTextReaderConstValue(m_reader)); }
    // Whitespace nodes count as text, so spaces between runs survive.
    bool isText() const
    {
        return type() == XML_READER_TYPE_TEXT || type() == XML_READER_TYPE_CDATA ||
               type() == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
               type() == XML_READER_TYPE_WHITESPACE;
    }
    // An attribute by its local name (any namespace, or the one given).
    std::optional<std::string> attribute(const char *local, const char *ns = nullptr) const
    {
        xmlChar *v = ns ? xmlTextReaderGetAttributeNs(m_reader, BAD_CAST local, BAD_CAST ns)
                        : xmlTextReaderGetAttribute(m_reader, BAD_CAST local);
        // Needed when the name is asked for without a namespace: readXlsx asks for "id" and finds
        // "r:id" here, because this loop matches the first attribute with that local name.
        if (!v && !ns) {
            // Prefixed attributes ("r:id") by their local name.
            for (int ok = xmlTextReaderMoveToFirstAttribute(m_reader); ok == 1 && !v;
                 ok = xmlTextReaderMoveToNextAttribute(m_reader))
                if (name() == local)
                    v = xmlTextReaderValue(m_reader);
            // Returns the reader to the element, so type() and depth() refer to it again.
            xmlTextReaderMoveToElement(m_reader);
        }
        if (!v)
            return std::nullopt;
        std::string out(reinterpret_cast<const char *>(v));
        xmlFree(v);
        return out;
    }

private:
    static std::string_view text(const xmlChar *s)
    {
        return s ? std::string_view(reinterpret_cast<const char *>(s)) : std::string_view();
    }

    PartStream m_stream;
    xmlTextReaderPtr m_reader = nullptr;
};

// Reads on to the end of the current element.
void skipElement(Xml &xml)
{
    // Must be called on an element's start node. It reads until the end node at that same depth.
    if (xml.empty())
        return;
    const int depth = xml.depth();
    while (xml.next() && !(xml.type() == XML_READER_TYPE_END_ELEMENT && xml.depth() == depth))
        ;
}

// No node has depth -1, so a depth of -1 never matches; readOds uses that to mean outside a table.
bool endsAt(const Xml &xml, int depth)
{
    return xml.type() == XML_READER_TYPE_END_ELEMENT && xml.depth() == depth;
}

// The text inside the current element up to its end, from the elements named
// `textElement` only (all text when empty), leaving out the elements named
// `skipped`.
std::string textWithin(Xml &xml, std::string_view textElement, std::string_view skipped = {})
{
    std::string out;
    if (xml.empty())
        return out;
    const int depth = xml.depth();
    int inside = 0;
    while (xml.next() && !endsAt(xml, depth)) {
        if (xml.type() == XML_READER_TYPE_ELEMENT && xml.name() == skipped) {
            skipElement(xml);
        } else if (xml.type() == XML_READER_TYPE_ELEMENT && xml.name() == textElement) {
            // An empty textElement matches no element name, so every text node is taken; an empty
            // `skipped` skips nothing.
            inside += !xml.empty();
        } else if (xml.type() == XML_READER_TYPE_END_ELEMENT && xml.name() == textElement) {
            --inside;
        } else if (xml.isText() && (inside > 0 || textElement.empty())) {
            out += xml.value();
            // A single text is limited to the kept-bytes limit even before the Budget counts it.
            if (out.size() > MaxWorkbookKeptBytes)
                throw Error("A planilha tem um texto de mais de " +
                            megabytes(MaxWorkbookKeptBytes));
        }
    }
    return out;
}

// A number as the cell stores it ("0.1", "1.5E-3"), in the sheet's form.
std::string numberText(const std::string &stored)
{
    // The whole string must parse as a double. Anything else, such as "1,5" or "12abc", is
    // returned as stored; the rest goes to sheetNumber.
    double value = 0;
    const char *end = stored.data() + stored.size();
    const auto [ptr, ec] = std::from_chars(stored.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return stored;
    return sheetNumber(value);
}

// Puts `count` copies of a cell into a row from its column (from 0) on,
// counting them and the empty cells before them.
void place(std::vector<std::string> &cells, int64_t column, int64_t count, const std::string &text,
           Budget &budget)
{
    // The count is capped by `repeated`, and the column is capped by the callers, so the sum
    // cannot overflow.
    if (column + count > MaxWorkbookColumns)
        throw Error("A planilha tem dados além da coluna " + std::to_string(MaxWorkbookColumns));
    const auto end = static_cast<size_t>(column + count);
    // With 2 cells and column 5, the blank cells 2, 3 and 4 are counted first, then the text cell.
    // Writing over an existing cell counts no blanks.
    if (end > cells.size())
        budget.add(1,
                   static_cast<uint64_t>(
                       std::max<int64_t>(column - static_cast<int64_t>(cells.size()), 0)),
                   0);
    budget.add(static_cast<uint64_t>(count), 1, text.size());
    cells.resize(std::max(cells.size(), end));
    std::fill(cells.begin() + column, cells.begin() + static_cast<int64_t>(end), text);
}

// Callers run this only for cells with text, so empty rows past the limit are allowed.
void checkRow(int64_t row)
{
    if (row > MaxWorkbookRows)
        throw Error("A planilha tem dados além da linha " + std::to_string(MaxWorkbookRows));
}

// ---------------------------------------------------------------- xlsx

// "C5": column 2 (from 0); nothing when it is no cell reference.
std::optional<int64_t> referenceColumn(std::string_view ref)
{
    // Letters are read in base 26 with A as 1: "C" is 3, giving column 2; "AA" is 27, giving
    // column 26. The digits after the letters are ignored.
    int64_t column = 0;
    size_t i = 0;
    for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(ref[i])) - 'A' + 1);
        // Stops early on very long letter runs; the returned MaxWorkbookColumns is then refused by
        // place().
        if (column > MaxWorkbookColumns * 26)
            return MaxWorkbookColumns;
    }
    if (i == 0)
        return std::nullopt;
    return column - 1;
}

std::optional<int64_t> wholeNumber(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    int64_t n = 0;
    const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    // Too large becomes INT64_MAX, so the callers' min() caps it; a sign, trailing text or a
    // negative value gives nothing.
    if (ec == std::errc::result_out_of_range)
        return INT64_MAX;
    if (ec != std::errc() || ptr != text->data() + text->size() || n < 0)
        return std::nullopt;
    return n;
}

// A part's path from the folder of the part that names it ("xl/"), or from
// the root when it starts with "/"; "../" steps up a folder.
std::string partPath(std::string_view folder, std::string_view target)
{
    // Parts are views into folder and target; only the joined result is a copy. ("xl",
    // "worksheets/s1.xml") gives "xl/worksheets/s1.xml", ("xl", "../a.xml") gives "a.xml", and
    // "/xl/b.xml" gives "xl/b.xml". A ".." at the root is dropped.
    std::vector<std::string_view> parts;
    const auto add = [&](std::string_view path) {
        while (!path.empty()) {
            const size_t slash = path.find('/');
            const std::string_view part = path.substr(0, slash);
            if (part == ".." && !parts.empty())
                parts.pop_back();
            else if (!part.empty() && part != "." && part != "..")
                parts.push_back(part);
            path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        }
    };
    if (!target.starts_with('/'))
        add(folder);
    add(target);
    std::string out;
    for (const std::string_view part : parts)
        out += (out.empty() ? "" : "/") + std::string(part);
    return out;
}

std::vector<std::string> sharedStrings(Zip &zip, const std::string &name)
{
    std::vector<std::string> out;
    // With no table, any cell of type "s" later throws in xlsxRows.
    if (name.empty() || !zip.has(name))
        return out;
    Xml xml(zip, name);
    while (xml.next()) {
        if (!xml.opens("si"))
            continue;
        // The limit is checked before each push, so the table holds at most MaxSharedStrings
        // strings.
        if (out.size() == MaxSharedStrings)
            throw Error("A tabela de textos da planilha tem mais de " +
                        std::to_string(MaxSharedStrings) + " textos");
        std::string text = textWithin(xml, "t", "rPh");
        zip.budget.add(1, 1, text.size());
        out.push_back(std::move(text));
    }
    return out;
}

// The texts of a cell of a sheet part: its value, or its inline text; the
// formula is left out.
std::string xlsxCellText(Xml &xml)
{
    // v gives the stored value and is gives inline runs. Every other child, such as the formula,
    // is skipped. If both v and is appear, the later one wins.
    std::string text;
    if (xml.empty())
        return text;
    const int depth = xml.depth();
    while (xml.next() && !endsAt(xml, depth)) {
        if (xml.opens("v"))
            text = textWithin(xml, "");
        else if (xml.opens("is"))
            text = textWithin(xml, "t", "rPh");
        else if (xml.type() == XML_READER_TYPE_ELEMENT)
            skipElement(xml);
    }
    return text;
}

std::vector<CsvRecord> xlsxRows(Zip &zip, const std::string &name,
                                const std::vector<std::string> &strings)
{
    // Row numbers come from r, or the previous row plus 1; columns come from the cell reference,
    // or the previous column plus 1. Empty cells still move the column on.
    std::vector<CsvRecord> rows;
    Xml xml(zip, name);
    int64_t row = 0;
    while (xml.next()) {
        if (!xml.opens("row"))
            continue;
        // Past the last row it is all one: the count stays far from overflowing.
        row = std::min(wholeNumber(xml.attribute("r")).value_or(row + 1), MaxWorkbookRows + 1);
        CsvRecord record;
        int64_t column = -1;
        const int depth = xml.empty() ? -1 : xml.depth();
        while (depth >= 0 && xml.next() && !endsAt(xml, depth)) {
            if (!xml.opens("c")) {
                if (xml.type() == XML_READER_TYPE_ELEMENT)
                    skipElement(xml);
                continue;
            }
            const auto ref = xml.attribute("r");
            column = ref ? referenceColumn(*ref).value_or(column + 1) : column + 1;
            // A missing type means a number. Types other than "s" and "n" keep their text as
            // stored.
            const std::string type = xml.attribute("t").value_or("n");
            std::string text = xlsxCellText(xml);
            if (type == "s") {
                // c r="C5" t="s" with v 3 becomes strings[3] in column 2.
                const auto index = wholeNumber(text);
                if (!index || *index >= static_cast<int64_t>(strings.size()))
                    throw Error(Damaged + ": a célula " + clipped(ref.value_or("")) +
                                " aponta um texto que não existe");
                text = strings[static_cast<size_t>(*index)];
            } else if (type == "n" && !text.empty()) {
                text = numberText(text);
            }
            if (text.empty())
                continue;
            checkRow(row);
            place(record.cells, column, 1, text, zip.budget);
        }
        // Rows with no text are not kept, but their numbers still advance.
        if (!record.cells.empty()) {
            record.line = static_cast<int>(row);
            rows.push_back(std::move(record));
        }
    }
    return rows;
}

// Each Xml lives in its own scope and is closed before the next opens, since opening a part
// changes the Zip's current entry. Without the rels part, targets stay empty and the first sheet
// throws.
std::vector<WorkbookSheet> readXlsx(Zip &zip)
{
    // Where each sheet's part is, and the shared strings'.
    std::map<std::string, std::string> targets;
    std::string stringsPart;
    if (zip.has("xl/_rels/workbook.xml.rels")) {
        Xml rels(zip, "xl/_rels/workbook.xml.rels");
        while (rels.next()) {
            if (!rels.opens("Relationship"))
                continue;
            const std::string target = partPath("xl", rels.attribute("Target").value_or(""));
            if (rels.attribute("Type").value_or("").ends_with("/sharedStrings"))
                stringsPart = target;
            // Maps each relationship Id to the part's full path; a repeated Id keeps the last
            // target.
            targets[rels.attribute("Id").value_or("")] = target;
        }
    }
    std::vector<std::pair<std::string, std::string>> named;
    {
        Xml book(zip, "xl/workbook.xml");
        while (book.next()) {
            if (!book.opens("sheet"))
                continue;
            const std::string name = book.attribute("name").value_or("");
            // The local name "id" finds the sheet's "r:id" through Xml::attribute's fallback.
            const auto it = targets.find(book.attribute("id").value_or(""));
            if (it == targets.end())
                throw Error(Damaged + ": falta a planilha \"" + clipped(name) + "\"");
            named.emplace_back(name, it->second);
            checkSheetCount(named.size());
        }
    }
    // Read once, after the workbook list is known, and shared by all sheets.
    const std::vector<std::string> strings = sharedStrings(zip, stringsPart);
    std::vector<WorkbookSheet> sheets;
    for (const auto &[name, part] : named)
        sheets.push_back({name, xlsxRows(zip, part, strings)});
    return sheets;
}

// ---------------------------------------------------------------- ods

constexpr const char *OfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
// ods attributes are looked up with an explicit namespace, so the prefix fallback in
// Xml::attribute does not apply to them.
constexpr const char *TableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char *TextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";

int64_t repeated(const Xml &xml, const char *attribute)
{
    // Beyond a whole sheet it makes no difference, and sums stay far from overflowing.
    const auto n = wholeNumber(xml.attribute(attribute, TableNs));
    // A missing, zero or unreadable count gives 1.
    return n && *n > 0 ? std::min(*n, MaxWorkbookRows * MaxWorkbookColumns) : 1;
}

// A cell's paragraphs, one a line: spaces (text:s), tabs and line breaks as
// they stand, notes left out.
std::string odsCellText(Xml &xml)
{
    // text:p "A", text:s with c 2, "B", then text:p "C" gives "A  B\nC". Spaces, tabs and breaks
    // count only inside a paragraph, and annotation paragraphs are skipped whole.
    std::string out;
    if (xml.empty())
        return out;
    const int depth = xml.depth();
    int inside = 0;
    bool first = true;
    while (xml.next() && !endsAt(xml, depth)) {
        const std::string_view n = xml.name();
        if (xml.type() == XML_READER_TYPE_ELEMENT) {
            if (n == "annotation") {
                skipElement(xml);
            } else if (n == "p" || n == "h") {
                out += first ? "" : "\n";
                first = false;
                inside += !xml.empty();
            } else if (n == "s" && inside) {
                const int64_t c = wholeNumber(xml.attribute("c", TextNs)).value_or(1);
                // The count is checked before the spaces are appended, so a huge c does not
                // reserve memory first.
                if (c > static_cast<int64_t>(MaxWorkbookKeptBytes))
                    throw Error("A planilha tem um texto de mais de " +
                                megabytes(MaxWorkbookKeptBytes));
                out.append(static_cast<size_t>(c), ' ');
            } else if (n == "tab" && inside) {
                out += '\t';
            } else if (n == "line-break" && inside) {
                out += '\n';
            }
        } else if (xml.type() == XML_READER_TYPE_END_ELEMENT && (n == "p" || n == "h")) {
            --inside;
        } else if (xml.isText() && inside) {
            out += xml.value();
        }
        // Checked after each node, because tabs, breaks and text all grow the string.
        if (out.size() > MaxWorkbookKeptBytes)
            throw Error("A planilha tem um texto de mais de " + megabytes(MaxWorkbookKeptBytes));
    }
    return out;
}

// The cells of a row, repeated ones as many times as they stand.
CsvRecord odsRow(Xml &xml, int64_t row, Budget &budget)
{
    // Covered cells of merged areas take columns like any other cell. Blank cells advance the
    // column without being counted.
    CsvRecord record;
    int64_t column = 0;
    const int depth = xml.empty() ? -1 : xml.depth();
    while (depth >= 0 && xml.next() && !endsAt(xml, depth)) {
        if (!xml.opens("table-cell") && !xml.opens("covered-table-cell")) {
            if (xml.type() == XML_READER_TYPE_ELEMENT)
                skipElement(xml);
            continue;
        }
        const int64_t columns = repeated(xml, "number-columns-repeated");
        const std::string type = xml.attribute("value-type", OfficeNs).value_or("");
        const auto value = xml.attribute("value", OfficeNs);
        std::string text = odsCellText(xml);
        // A number as stored, not as shown.
        if (value && (type == "float" || type == "currency" || type == "percentage"))
            text = numberText(*value);
        if (!text.empty()) {
            checkRow(row);
            place(record.cells, column, columns, text, budget);
        }
        // Capped one past the last column, so any later text makes place() throw.
        column = std::min(column + columns, MaxWorkbookColumns + 1);
    }
    return record;
}

std::vector<WorkbookSheet> readOds(Zip &zip)
{
    // Only a table at the outermost level starts a sheet. An empty table leaves tableDepth at -1,
    // so the next one can start.
    std::vector<WorkbookSheet> sheets;
    Xml xml(zip, "content.xml");
    int tableDepth = -1;
    int64_t row = 0;
    while (xml.next()) {
        if (xml.opens("table") && tableDepth < 0) {
            sheets.push_back({xml.attribute("name", TableNs).value_or(""), {}});
            checkSheetCount(sheets.size());
            tableDepth = xml.empty() ? -1 : xml.depth();
            row = 0;
        } else if (endsAt(xml, tableDepth)) {
            tableDepth = -1;
        } else if (tableDepth >= 0 && xml.opens("table-row")) {
            const int64_t rows = repeated(xml, "number-rows-repeated");
            // Rows are numbered from 1. place() has already counted one copy of the row.
            CsvRecord record = odsRow(xml, row + 1, zip.budget);
            if (!record.cells.empty()) {
                checkRow(row + rows);
                // The copies are counted before any is made.
                uint64_t bytes = 0;
                for (const std::string &cell : record.cells)
                    bytes += cell.size();
                // The other rows minus 1 copies are counted before they are pushed. Repeated empty
                // rows cost nothing, because they are never kept.
                zip.budget.add(static_cast<uint64_t>(rows - 1), record.cells.size(), bytes);
                for (int64_t r = 0; r < rows; ++r) {
                    record.line = static_cast<int>(row + r + 1);
                    sheets.back().rows.push_back(record);
                }
            }
            // The row advances even for rows with no text, so line numbers match the sheet.
            row = std::min(row + rows, MaxWorkbookRows + 1);
        }
    }
    return sheets;
}

} // namespace

// Looks only at the first four bytes, so any archive starting with them passes; readWorkbook
// decides what kind it is.
bool isWorkbook(std::string_view bytes)
{
    return bytes.starts_with("PK\x03\x04");
}

// The size limit is checked before the archive is opened. When both workbook parts are present,
// the xlsx one wins.
std::vector<WorkbookSheet> readWorkbook(std::string_view bytes)
{
    if (bytes.size() > MaxSheetBytes)
        throw Error("A planilha " + tooLargeReason(bytes.size(), MaxSheetBytes));
    Zip zip(bytes);
    if (zip.has("xl/workbook.xml"))
        return readXlsx(zip);
    if (zip.has("content.xml"))
        return readOds(zip);
    throw Error(Damaged);
}

// Every cell of every row is scanned, not only a header row. Indices come back in workbook order.
std::vector<size_t> priceSheetsOf(const std::vector<WorkbookSheet> &sheets)
{
    std::vector<size_t> out;
    for (size_t s = 0; s < sheets.size(); ++s) {
        const bool hasItem =
            std::any_of(sheets[s].rows.begin(), sheets[s].rows.end(), [](const CsvRecord &r) {
                return std::any_of(r.cells.begin(), r.cells.end(), [](const std::string &c) {
                    return sheetColumnKind(c) == SheetColumnKind::Item;
                });
            });
        if (hasItem)
            out.push_back(s);
    }
    return out;
}

// Exact, case-sensitive match; with duplicate names the first is returned. The error lists every
// sheet's name.
const WorkbookSheet &sheetNamed(const std::vector<WorkbookSheet> &sheets, std::string_view name)
{
    std::string names;
    for (const WorkbookSheet &s : sheets) {
        if (s.name == name)
            return s;
        names += (names.empty() ? "\"" : ", \"") + clipped(s.name) + "\"";
    }
    throw Error("A pasta de trabalho não tem a planilha \"" + clipped(name) + "\" (tem " + names +
                ")");
}

// Used after priceSheetsOf, so an import stops when no sheet holds an Item header.
void requirePriceSheets(const std::vector<size_t> &found)
{
    if (found.empty())
        throw Error("Nenhuma planilha da pasta de trabalho tem a coluna \"Item\" (o número do item "
                    "no edital)");
}

} // namespace orcavix
