// Workbooks (.xlsx, .ods) read into rows of cells: what LibreOffice Calc
// writes, and hostile zip files refused within bounds of memory (their time is
// a speed goal, not a test).
//
// sheet/pasta.xlsx and sheet/pasta.ods were written by LibreOffice Calc from
// sheet/pasta.fods: soffice --headless --convert-to xlsx (and ods) pasta.fods.
#include "proposal/base/error.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/sheets/workbook.h"
#include "tests/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

using namespace orcavix;

namespace {

using Rows = std::vector<std::pair<int, std::vector<std::string>>>;

// Each CsvRecord becomes a (line, cells) pair that QCOMPARE can check against a literal Rows. The
// line is the row's number as the reader kept it, so a gap shows in the numbers. For example, the
// rows read from XML rows 2 and 5 stay 2 and 5.
Rows rowsOf(const WorkbookSheet &sheet)
{
    Rows out;
    for (const CsvRecord &r : sheet.rows)
        out.emplace_back(r.line, r.cells);
    return out;
}

// A zip file written by minizip: each part's text made by its function in
// pieces, so that a part of a gigabyte never stands whole in memory.
struct Part
{
    std::string name;
    // Called with a sink, it passes the part's text to that sink in successive pieces. zipOf's
    // sink appends each piece to the open zip entry, so the whole text never has to exist at once.
    std::function<void(const std::function<void(std::string_view)> &)> write;
    // When set, zipOf gives the entry a password, so the entry is stored encrypted.
    bool encrypted = false;
};

Part text(std::string name, std::string content)
{
    // The content is captured by copy into the lambda and written in one piece, so the Part
    // outlives the caller's string.
    return {std::move(name), [content](const auto &put) { put(content); }};
}

// `head`, `body` `times` times, `tail`.
Part repeated(std::string name, std::string head, std::string body, uint64_t times,
              std::string tail)
{
    // The chunk holds as many whole copies of body as fit in 4096 copies or about 1 MiB, whichever
    // comes first, so each write carries up to that much. body must not be empty, since perChunk
    // divides by its size.
    return {std::move(name), [=](const auto &put) {
                put(head);
                std::string chunk;
                // For "<row/>" (6 bytes), the 4096-copy bound stops first at 24576 bytes. For a
                // body of 1 MiB or more, one copy already passes the size bound, so perChunk is 1.
                for (int i = 0; i < 4096 && chunk.size() < 1024 * 1024; ++i)
                    chunk += body;
                const uint64_t perChunk = chunk.size() / body.size();
                // Every full chunk is written whole, and the last one is cut to the copies still
                // owed. For GiB / 6 = 178956970 rows, that is 43690 chunks of 4096 copies, then
                // 2730 copies (16380 bytes).
                for (uint64_t done = 0; done < times; done += perChunk)
                    put(times - done >= perChunk
                            ? std::string_view(chunk)
                            : std::string_view(chunk).substr(0, (times - done) * body.size()));
                put(tail);
            }};
}

std::string zipOf(const std::vector<Part> &parts)
{
    // The temporary folder and the zip inside it are deleted when dir goes out of scope, after
    // readFile has already copied the bytes into the returned string.
    QTemporaryDir dir;
    const std::string path = dir.filePath("pasta.zip").toStdString();
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const Part &p : parts) {
        zip_fileinfo info{};
        // Each entry is deflated at Z_BEST_SPEED with raw deflate (negative window bits). It gets
        // the password only when encrypted, and the final 1 asks for zip64 records.
        zipOpenNewFileInZip3_64(zip, p.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_BEST_SPEED, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, p.encrypted ? "senha" : nullptr, 0, 1);
        p.write([&](std::string_view s) {
            // Pieces are bounded by the chunk size or the head and tail strings, so the cast of
            // the size to unsigned fits.
            zipWriteInFileInZip(zip, s.data(), static_cast<unsigned>(s.size()));
        });
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory at the end of the archive; without it the file is not a
    // readable zip.
    zipClose(zip, nullptr);
    return testsupport::readFile(path);
}

// Declares one sheet named Itens, tied to relationship rId1 in WorkbookRels.
const char *const WorkbookXml =
    R"(<workbook xmlns:r="urn:r"><sheets><sheet name="Itens" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// The sheet's Target is relative to xl/, while the shared strings Target is absolute from the
// package root, so both forms of path are exercised.
const char *const WorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="/xl/sharedStrings.xml"/></Relationships>)";

// An .xlsx of one sheet with these rows, and these shared strings.
std::vector<Part> xlsx(const std::string &sheetData, const std::string &strings = "")
{
    // The shared strings part is always present, as an empty <sst></sst> when no strings are
    // given.
    return {text("xl/workbook.xml", WorkbookXml), text("xl/_rels/workbook.xml.rels", WorkbookRels),
            text("xl/sharedStrings.xml", "<sst>" + strings + "</sst>"),
            text("xl/worksheets/sheet1.xml",
                 "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>")};
}

// The parts with `part` in place of the one of its name.
std::vector<Part> with(std::vector<Part> parts, Part part)
{
    // Every part with a matching name is replaced. If no name matches, the parts come back
    // unchanged and the new part is not added.
    for (Part &p : parts)
        if (p.name == part.name)
            p = std::move(part);
    return parts;
}

// Opens a single table named Itens, whose rows go between OdsHead and OdsTail.
const char *const OdsHead =
    R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)"
    R"(<table:table table:name="Itens">)";
const char *const OdsTail =
    "</table:table></office:spreadsheet></office:body></office:document-content>";

std::vector<Part> ods(const std::string &rows)
{
    return {text("mimetype", "application/vnd.oasis.opendocument.spreadsheet"),
            text("content.xml", OdsHead + rows + OdsTail)};
}

// Returns the process's peak resident memory so far in KiB: the Windows peak working set divided
// by 1024, or getrusage's ru_maxrss, which Linux reports in kilobytes. Being a peak, it never
// decreases.
long peakResidentKiB()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

} // namespace

// Needed so QTest::addColumn<Rows> and QFETCH can carry Rows through the test data.
Q_DECLARE_METATYPE(Rows)

class TestWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatCalcWrites_data();
    void readsWhatCalcWrites();
    void readsCellsAsTheyAreStored_data();
    void readsCellsAsTheyAreStored();
    void refusesHostileWorkbooksWithinBounds_data();
    void refusesHostileWorkbooksWithinBounds();
    void namesTheSheets();
};

void TestWorkbook::readsWhatCalcWrites_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "pasta.xlsx";
    QTest::newRow("ods") << "pasta.ods";
}

void TestWorkbook::readsWhatCalcWrites()
{
    QFETCH(QString, file);
    const std::string bytes =
        testsupport::readFile(testsupport::fixture("sheet/" + file.toStdString()));
    QVERIFY(isWorkbook(bytes));
    const std::vector<WorkbookSheet> sheets = readWorkbook(bytes);
    QCOMPARE(sheets.size(), size_t(3));
    QCOMPARE(sheets[0].name, "Capa");
    QCOMPARE(sheets[1].name, "Itens");
    QCOMPARE(sheets[2].name, "Outra");
    // Of the three sheets, only Itens and Outra (indices 1 and 2) count as price sheets; the cover
    // does not.
    QCOMPARE(priceSheetsOf(sheets), (std::vector<size_t>{1, 2}));
    // Prices shown with two decimals come as stored; the empty column F and
    // the empty description keep their places; a formula gives its value.
    const Rows expected{
        {1, {"PROPOSTA"}},
        {2, {"Item", "Descrição", "Quantidade", "Valor Unitário", "Valor Total", "", "Marca"}},
        {3,
         {"1", "Caneta  azul\ncaixa com 50", "12", "1,23456789", "14,81481468", "",
          "Bic; Cristal"}},
        {4, {"2", "Papel", "3"}},
        {5, {"3", "", "400", "21,5", "8600", "", "Chamex"}},
        {6, {"4", "Café", "2,5", "0,3"}},
        {7, {"Total", "", "", "", "8614,81481468"}},
    };
    QCOMPARE(rowsOf(sheets[1]), expected);
    const PriceSheet sheet = readPriceSheetRows(sheets[1].rows);
    QCOMPARE(sheet.headerLine, 2);
    QCOMPARE(sheet.valorColumn, 3);
    QCOMPARE(sheet.marcaColumn, 6);
    QCOMPARE(sheet.skipped.size(), size_t(1));
}

void TestWorkbook::readsCellsAsTheyAreStored_data()
{
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<Rows>("rows");
    // Traced: A2 is shared string 0, "Item"; the missing B2 becomes ""; C2 is inline. 1.5E-3 comes
    // out "0,0015". B5 gives its cached text, not its formula. Shared string 1 joins its runs "B"
    // and "ic " and drops the phonetic "x". The row with no r follows row 5 as 6. Rows 1, 3 and 4
    // do not appear.
    QTest::newRow("xlsx shared, inline and rich strings, a gap, a formula's text")
        << QByteArray::fromStdString(zipOf(xlsx(
               R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c r="C2" t="inlineStr"><is><t>Marca</t></is></c></row>)"
               R"(<row r="5"><c r="A5"><v>1.5E-3</v></c><c r="B5" t="str"><f>A5</f><v>texto</v></c>)"
               R"(<c r="C5" t="s"><v>1</v></c></row><row><c t="n"><v>0.1</v></c></row>)",
               R"(<si><t>Item</t></si><si><r><t>B</t></r><r><rPr/><t xml:space="preserve">ic </t></r><rPh><t>x</t></rPh></si>)")))
        << Rows{{2, {"Item", "", "Marca"}}, {5, {"0,0015", "texto", "Bic "}}, {6, {"0,1"}}};
    // Traced: the two repeated empty rows (1 and 2) give no rows. Row 3 has "a", two spaces from
    // text:s, then "b", and the note is dropped. The float cell repeated twice gives "7" twice
    // from office:value, not "7,00". The covered cell is "", and "1.234" stays text. Rows 4 and 5
    // repeat -2.5. The last row ends at 5 + 1048570 = 1048575, within the row limit, and yields
    // nothing.
    QTest::newRow("ods repeated cells and rows, spaces, a note, text not a number")
        << QByteArray::fromStdString(zipOf(ods(
               R"(<table:table-row table:number-rows-repeated="2"><table:table-cell/></table:table-row>)"
               R"(<table:table-row><table:table-cell office:value-type="string"><text:p>a<text:s text:c="2"/>b</text:p>)"
               R"(<office:annotation><text:p>nota</text:p></office:annotation></table:table-cell>)"
               R"(<table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7"><text:p>7,00</text:p></table:table-cell>)"
               R"(<table:covered-table-cell/><table:table-cell office:value-type="string"><text:p>1.234</text:p></table:table-cell></table:table-row>)"
               R"(<table:table-row table:number-rows-repeated="2"><table:table-cell office:value-type="currency" office:value="-2.5"/></table:table-row>)"
               R"(<table:table-row table:number-rows-repeated="1048570"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)")))
        << Rows{{3, {"a  b", "7", "7", "", "1.234"}}, {4, {"-2,5"}}, {5, {"-2,5"}}};
}

void TestWorkbook::readsCellsAsTheyAreStored()
{
    QFETCH(QByteArray, workbook);
    QFETCH(Rows, rows);
    const std::vector<WorkbookSheet> sheets = readWorkbook(workbook.toStdString());
    QCOMPARE(sheets.size(), size_t(1));
    QCOMPARE(sheets[0].name, "Itens");
    QCOMPARE(rowsOf(sheets[0]), rows);
}

void TestWorkbook::refusesHostileWorkbooksWithinBounds_data()
{
    QTest::addColumn<QByteArray>("workbook");
    QTest::addColumn<QString>("message");
    const auto zip = [](const std::vector<Part> &parts) {
        return QByteArray::fromStdString(zipOf(parts));
    };
    // MiB comes from an included header.
    const uint64_t GiB = 1024 * MiB;
    // Some 179 million "<row/>" elements: about a gigabyte of XML that deflates to a small
    // fraction of that, refused by its growth ratio.
    QTest::newRow("a gigabyte of rows")
        << zip(with(xlsx(""), repeated("xl/worksheets/sheet1.xml", "<worksheet><sheetData>",
                                       "<row/>", GiB / 6, "</sheetData></worksheet>")))
        << "cresce mais de 100 vezes";
    // Text that compresses as XML does, far beyond the limit once inflated.
    std::string strings;
    // The names vary with i * 7919 % 100003, so the text compresses like real XML rather than one
    // repeated word. Hundreds of copies of this 4000-entry block make millions of entries, far
    // above the 500000 texts allowed.
    for (int i = 0; i < 4000; ++i)
        strings += "<si><t>Produto " + std::to_string(i * 7919 % 100003) + "</t></si>";
    QTest::newRow("a shared strings table of 100 MB")
        << zip(with(xlsx(""), repeated("xl/sharedStrings.xml", "<sst>", strings,
                                       100 * MiB / strings.size(), "</sst>")))
        << "mais de 500000 textos";
    // 40 MB of notes that shrink only four times or so.
    std::string noise = "<!--";
    // A linear congruential generator (uint32_t wraps) picks one of four letters from bits 16 and
    // 17, inside an XML comment, until it passes 1 MiB. Four symbols cost about two bits each. The
    // 40 copies lie 1 MiB apart, beyond deflate's 32 KiB window, so repetition saves nothing.
    for (uint32_t x = 1; noise.size() < MiB; x = x * 1103515245 + 12345)
        noise += "acgt"[(x >> 16) & 3];
    noise += "-->";
    QTest::newRow("40 MB of text")
        << zip(with(xlsx(""), repeated("xl/worksheets/sheet1.xml", "<worksheet>", noise, 40,
                                       "<sheetData/></worksheet>")))
        << "grande demais depois de descompactada: passa de 32 MB";
    // One row repeated 1000000 times, each with 1000 repeated cells: 10^9 cells described in a few
    // bytes.
    QTest::newRow("a billion cells by repeating")
        << zip(ods(
               R"(<table:table-row table:number-rows-repeated="1000000"><table:table-cell )"
               R"(table:number-columns-repeated="1000" office:value-type="float" office:value="1"/>)"
               "</table:table-row>"))
        << "mais de 1000000 células";
    // 16000 copies of a cell holding 60000 spaces plus "x" would be about 960 million characters
    // of cell text.
    QTest::newRow("a long text repeated")
        << zip(ods(
               R"(<table:table-row><table:table-cell table:number-columns-repeated="16000">)"
               "<text:p><text:s text:c=\"60000\"/>x</text:p></table:table-cell></table:table-row>"))
        << "de dados nas células";
    std::string tables;
    // Each pair closes the current table and opens another, so OdsHead's table plus 300 more makes
    // 301 sheets.
    for (int i = 0; i < 300; ++i)
        tables += "</table:table><table:table>";
    QTest::newRow("too many sheets") << zip(ods(tables)) << "mais de 256 planilhas";
    // The 20-digit row number is too big even for 64 bits; the row without r after it would follow
    // it.
    QTest::newRow("a cell beyond the last row")
        << zip(xlsx(R"(<row r="99999999999999999999"/><row><c><v>1</v></c></row>)"))
        << "além da linha 1048576";
    // After row 1, the repeat count is INT64_MAX, so the float cell's row would be 2 +
    // 9223372036854775807. That must be refused as beyond the last row rather than wrap around.
    QTest::newRow("a cell below rows repeated without end")
        << zip(ods(R"(<table:table-row><table:table-cell/></table:table-row>)"
                   R"(<table:table-row table:number-rows-repeated="9223372036854775807">)"
                   "<table:table-cell/></table:table-row><table:table-row><table:table-cell "
                   R"(office:value-type="float" office:value="1"/></table:table-row>)"))
        << "além da linha 1048576";
    // ZZZZ is column 26·26³ + 26·26² + 26·26 + 26 = 475254.
    QTest::newRow("a cell beyond the last column")
        << zip(xlsx(R"(<row r="1"><c r="ZZZZ1"><v>1</v></c></row>)")) << "além da coluna 16384";
    // Index 3 points into an empty shared strings table.
    QTest::newRow("a shared string that is not there")
        << zip(xlsx(R"(<row><c t="s"><v>3</v></c></row>)")) << "aponta um texto que não existe";
    std::vector<Part> many = xlsx("");
    // The xlsx's 4 parts plus 10001 empty ones make 10005 entries.
    for (int i = 0; i < 10001; ++i)
        many.push_back(text("x" + std::to_string(i), ""));
    QTest::newRow("too many parts") << zip(many) << "partes, mais que o limite de 10000";
    std::vector<Part> locked = xlsx("");
    // The last part is sheet1.xml, so the sheet itself is locked.
    locked.back().encrypted = true;
    QTest::newRow("password") << zip(locked) << "protegida por senha";
    // A zip holding neither a workbook.xml nor a content.xml.
    QTest::newRow("another kind of zip")
        << zip({text("word/document.xml", "<w/>")}) << "não é um arquivo xlsx ou ods";
    const QByteArray whole = zip(xlsx("<row><c><v>1</v></c></row>"));
    // Half the bytes lose the central directory at the end of the zip.
    QTest::newRow("cut short") << whole.left(whole.size() / 2) << "danificada";
    // <c> is closed by </row>, so the XML is not well formed.
    QTest::newRow("not XML") << zip(xlsx("<row><c><v>1</v></row>")) << "danificada";
    // An empty message means the read must succeed. This package has no shared strings part, and
    // its sheet root is <w>.
    QTest::newRow("an entity declared")
        << zip({text("xl/workbook.xml", WorkbookXml),
                text("xl/_rels/workbook.xml.rels", WorkbookRels),
                text(
                    "xl/worksheets/sheet1.xml",
                    R"(<!DOCTYPE w [<!ENTITY a SYSTEM "file:///etc/passwd">]><w><sheetData><row><c t="inlineStr"><is><t>&a;</t></is></c></row></sheetData></w>)")})
        << "";
}

void TestWorkbook::refusesHostileWorkbooksWithinBounds()
{
    QFETCH(QByteArray, workbook);
    QFETCH(QString, message);
    // Since the peak only grows, the difference bounds how much higher the peak went during this
    // read.
    const long before = peakResidentKiB();
    QString error;
    std::vector<WorkbookSheet> sheets;
    // Only Error is caught; any other exception fails the test.
    try {
        sheets = readWorkbook(workbook.toStdString());
    } catch (const Error &e) {
        error = QString::fromUtf8(e.what());
    }
    // The read may raise the peak by less than 100 MiB, counted in KiB.
    QVERIFY(peakResidentKiB() - before < 100 * 1024);
    if (message.isEmpty()) {
        // An outside entity is never loaded: the cell stays empty.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rowsOf(sheets[0]), Rows{});
        return;
    }
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestWorkbook::namesTheSheets()
{
    const std::vector<WorkbookSheet> sheets =
        readWorkbook(testsupport::readFile(testsupport::fixture("sheet/pasta.ods")));
    // sheetNamed returns a reference into the vector, so comparing addresses checks that it is the
    // very element.
    QCOMPARE(&sheetNamed(sheets, "Outra"), &sheets[2]);
    QVERIFY_THROWS_EXCEPTION(Error, sheetNamed(sheets, "Preços"));
    try {
        sheetNamed(sheets, "Preços");
    } catch (const Error &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 "A pasta de trabalho não tem a planilha \"Preços\" (tem \"Capa\", \"Itens\", "
                 "\"Outra\")");
    }
    // An empty list of sheets is refused.
    QVERIFY_THROWS_EXCEPTION(Error, requirePriceSheets({}));
    // A workbook holding only the cover has no price sheets.
    QVERIFY(priceSheetsOf({sheets[0]}).empty());
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "test_workbook.moc"
