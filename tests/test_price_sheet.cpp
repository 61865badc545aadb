// Prices through a spreadsheet: reading what spreadsheets write, the import
// plan, applying it through the table edits, and the export.
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/rules/pricing.h"
#include "proposal/sheets/csv_text.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/field_names.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <memory>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;

// Exercises the price-sheet path from raw bytes to table edits and back. Bytes are decoded to
// UTF-8 and split into CSV records, and readPriceSheet finds the header, delimiter and column
// indexes. planPriceImport checks each row against a proposal's item table and sorts it into
// planned, refused, skipped or not-found lists, and applyImportPlan writes the planned rows
// through the pricing rules. exportPriceSheet writes the reverse form, and its output must plan
// back to no changes. Each slot that needs a table builds its own workspace through open, so slots
// share no state. The two metatype declarations let SheetAmount::Problem and ValueMode be used as
// QTest data columns and with QFETCH.
Q_DECLARE_METATYPE(orcavix::SheetAmount::Problem)
Q_DECLARE_METATYPE(orcavix::ValueMode)

namespace {

// A one-proposal file with these items, opened with the pricing rules of `mode`.
struct Opened
{
    // Declared first so it is built before pair and destroyed after it; pair is opened through
    // this workspace's provider.
    testsupport::Workspace ws;
    TablePair pair;
    // Path of the written proposal, read back to prove that an import writes nothing to disk until
    // saved.
    std::string file;
};

// Writes the proposal XML first, because the provider opens the pair from that file. Pricing rules
// are attached only after opening. The lambda captures mode by value, so the rules always see the
// mode given here.
std::unique_ptr<Opened> open(const std::vector<ItemSpec> &items, ValueMode mode)
{
    auto o = std::make_unique<Opened>();
    o->file = o->ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml(items)));
    o->ws.provider.open(o->pair);
    attachPricingRules(o->pair, [mode] { return mode; });
    return o;
}

// The flag "V" is what lets a brand change be imported: item 6 in plansEveryKindOfRow lacks it and
// its new brand is refused with "o órgão não pede marca".
ItemSpec asking(ItemSpec i, const std::string &marca = "")
{
    i.informarMarca = "V";
    i.marca = marca;
    return i;
}

// Stores the description as the Base64 of its Windows-1252 bytes, converted from the UTF-8 given
// here; the unit defaults to "UN".
ItemSpec described(ItemSpec i, const std::string &utf8, const std::string &un = "UN")
{
    i.descBase64 = QByteArray::fromStdString(utf8ToCp1252(utf8)).toBase64().toStdString();
    i.un = un;
    return i;
}

// The item row with this number, in grid order.
const std::vector<Value> &rowOf(const Table &items, int number)
{
    // Scans the rows linearly and returns the first row whose Item field equals the number, so a
    // duplicated number yields the earlier row in grid order.
    const int field = items.fieldIndex(fields::Item);
    for (int r = 0; r < items.recordCount(); ++r)
        if (items.rowValues(r)[field] == Value::integer(number))
            return items.rowValues(r);
    // qFatal does not return, so no return statement follows the loop.
    qFatal("no item %d", number);
}

Value fieldOf(const Table &items, int number, const char *field)
{
    return rowOf(items, number)[items.fieldIndex(field)];
}

// Keeps the order of the problems, so a comparison checks both which lines were listed and their
// order.
std::vector<int> lines(const std::vector<SheetRowProblem> &problems)
{
    std::vector<int> out;
    for (const auto &p : problems)
        out.push_back(p.line);
    return out;
}

} // namespace

// Each private slot is one test; a slot ending in _data fills QTest rows that its namesake reads
// with QFETCH, and the namesake runs once per row.
class TestPriceSheet : public QObject
{
    Q_OBJECT

private slots:
    void decodesWhatSpreadsheetsWrite_data();
    void decodesWhatSpreadsheetsWrite();
    void refusesWhatIsNoText_data();
    void refusesWhatIsNoText();
    void splitsQuotedRecords();
    void reportsQuoteLeftOpen();
    void choosesSeparatorByHeader_data();
    void choosesSeparatorByHeader();
    void readsBrazilianAmounts_data();
    void readsBrazilianAmounts();
    void findsColumnsByHeader_data();
    void findsColumnsByHeader();
    void refusesUnusableSheets_data();
    void refusesUnusableSheets();
    void plansEveryKindOfRow();
    void skipsTotalsRows();
    void joinsSecondHeaderRow_data();
    void joinsSecondHeaderRow();
    void namesPriceColumnsItDoesNotRead_data();
    void namesPriceColumnsItDoesNotRead();
    void namesTheFirstUnreadColumnsOfAWideSheet();
    void explainsRefusedRows_data();
    void explainsRefusedRows();
    void listsAtMostFiftyLinesOfAnItem();
    void pointDecimalsMakeGroupedValuesAmbiguous();
    void appliesThroughPricingRules_data();
    void appliesThroughPricingRules();
    void refusesPriceColumnOfOtherMode();
    void applyRefusesPlanOfChangedItems();
    void exportWritesSpreadsheetForm();
    void exportedSheetImportsWithoutChanges_data();
    void exportedSheetImportsWithoutChanges();
};

// Each row gives raw bytes, the UTF-8 text expected after decoding, and the encoding name
// decodeTextFile must report. A leading byte-order mark is dropped from the text, pure ASCII is
// reported as UTF-8, and bytes that are not valid UTF-8 are read as Windows-1252.
void TestPriceSheet::decodesWhatSpreadsheetsWrite_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xEF\xBB\xBFItem;Descri\xC3\xA7\xC3\xA3o") << "Item;Descrição"
        << "UTF-8";
    QTest::newRow("UTF-8 without BOM")
        << QByteArray("Item;Descri\xC3\xA7\xC3\xA3o") << "Item;Descrição"
        << "UTF-8";
    QTest::newRow("plain ASCII") << QByteArray("Item;Valor") << "Item;Valor"
                                 << "UTF-8";
    QTest::newRow("Windows-1252") << QByteArray("Item;Descri\xE7\xE3o;\x80") << "Item;Descrição;€"
                                  << "Windows-1252";
    // The explicit length keeps the embedded NUL bytes, which would otherwise end the C string
    // after two bytes.
    QTest::newRow("UTF-16LE") << QByteArray("\xFF\xFEI\0t\0\xE7\0", 8) << "Itç"
                              << "UTF-16LE";
    QTest::newRow("UTF-16BE") << QByteArray("\xFE\xFF\0I\0t\0\xE7", 8) << "Itç"
                              << "UTF-16BE";
    // The four bytes after the byte-order mark are two 16-bit units that together make one
    // character, so the decoder must join them instead of decoding each unit alone.
    QTest::newRow("UTF-16LE surrogate pair") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6)
                                             << QString::fromUtf8("\xF0\x9F\x98\x80") << "UTF-16LE";
}

void TestPriceSheet::decodesWhatSpreadsheetsWrite()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    const DecodedText decoded = decodeTextFile(bytes.toStdString());
    QCOMPARE(QString::fromStdString(decoded.utf8), text);
    QCOMPARE(QString::fromStdString(decoded.encoding), encoding);
}

void TestPriceSheet::refusesWhatIsNoText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Only the leading bytes of each kind of file are given; the expected text is a fragment of
    // the Portuguese message.
    QTest::newRow("xlsx or ods") << QByteArray("PK\x03\x04\x14\0\x06\0", 8) << "Salvar como";
    QTest::newRow("old xls") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")
                             << "Excel antigo (.xls), que o programa não lê";
    // Length 11 keeps the NUL between "Item" and ";Valor".
    QTest::newRow("NUL bytes") << QByteArray("Item\0;Valor", 11) << "binários";
}

// readPriceSheet must throw Error rather than return, and the message is matched as a substring,
// so wording around the fragment may change.
void TestPriceSheet::refusesWhatIsNoText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        readPriceSheet(bytes.toStdString());
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

void TestPriceSheet::splitsQuotedRecords()
{
    const std::string text = "a;\"b;c\";\"d\"\"e\"\r\n"
                             "\r\n"
                             "\"multi\r\nline\";x\n"
                             "last;\"\"\r"
                             "ab\"c;d";
    const std::vector<CsvRecord> records = parseCsv(text, ';');
    QCOMPARE(records.size(), size_t(4));
    QCOMPARE(records[0].line, 1);
    QCOMPARE(records[0].cells, (std::vector<std::string>{"a", "b;c", "d\"e"}));
    QCOMPARE(records[1].line, 3);
    QCOMPARE(records[1].cells, (std::vector<std::string>{"multi\r\nline", "x"}));
    QCOMPARE(records[2].line, 5);
    QCOMPARE(records[2].cells, (std::vector<std::string>{"last", ""}));
    QCOMPARE(records[3].line, 6);
    QCOMPARE(records[3].cells, (std::vector<std::string>{"ab\"c", "d"}));
    // A look at the top splits alike, with the cells cut.
    const std::vector<CsvRecord> top = peekCsv(text, ';', 2, 3);
    QCOMPARE(top.size(), size_t(2));
    QCOMPARE(top[1].line, 3);
    QCOMPARE(top[1].cells, (std::vector<std::string>{"mul", "x"}));
}

void TestPriceSheet::reportsQuoteLeftOpen()
{
    try {
        parseCsv("a;b\nc;\"open\nmore;x\n", ';');
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("linha 2"), e.what());
    }
}

// The delimiter is chosen by the row that reads as a header, not by counting characters over the
// whole text. A comma title above a semicolon header, 150 semicolon title lines above a comma
// header, and semicolons inside unquoted descriptions of a comma sheet must not sway it, and
// delimiters inside quotes do not count.
void TestPriceSheet::choosesSeparatorByHeader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<QStringList>("cells"); // of the first row below the header
    QTest::newRow("semicolon") << "Item;Valor\n1;2,5" << QChar(';') << QStringList{"1", "2,5"};
    QTest::newRow("tab") << "Item\tValor\n1\t2,5" << QChar('\t') << QStringList{"1", "2,5"};
    QTest::newRow("comma") << "Item,Valor\n1,\"2,5\"" << QChar(',') << QStringList{"1", "2,5"};
    QTest::newRow("semicolon inside quotes does not count")
        << "\"a;b\",Item,Valor\nx,1,2" << QChar(',') << QStringList{"x", "1", "2"};
    QTest::newRow("title line with a comma above the header")
        << "Planilha, preços\nItem;Valor\n1;2" << QChar(';') << QStringList{"1", "2"};
    QTest::newRow("comma sheet with semicolons in unquoted descriptions")
        << "Item,Descrição,Valor Unitário\n1,Caneta azul; caixa com 50,\"2,50\"\n"
           "2,Lápis; preto; n.º 2,\"1,00\"\n"
        << QChar(',') << QStringList{"1", "Caneta azul; caixa com 50", "2,50"};
    QTest::newRow("semicolon sheet with commas in descriptions")
        << "Item;Descrição;Valor\n1;Caneta, azul, fina;2,50" << QChar(';')
        << QStringList{"1", "Caneta, azul, fina", "2,50"};
    // The 150 title lines each hold one semicolon before the comma header, and they do not become
    // rows, since the first row must be "1,2".
    QTest::newRow("header below 150 title lines")
        << QString("Pregão; lote 1\n").repeated(150) + "Item,Valor\n1,2" << QChar(',')
        << QStringList{"1", "2"};
    QTest::newRow("tab sheet with both in descriptions")
        << "Item\tDescrição\tValor\n1\ta; b, c\t2,50" << QChar('\t')
        << QStringList{"1", "a; b, c", "2,50"};
}

// Compares the first row below the header, with quotes already removed, so "\"2,5\"" reads as 2,5.
void TestPriceSheet::choosesSeparatorByHeader()
{
    QFETCH(QString, text);
    QFETCH(QChar, delimiter);
    QFETCH(QStringList, cells);
    const PriceSheet sheet = readPriceSheet(text.toStdString());
    QCOMPARE(QChar(sheet.delimiter), delimiter);
    QVERIFY(!sheet.rows.empty());
    QStringList first;
    for (const std::string &c : sheet.rows[0].cells)
        first << QString::fromStdString(c);
    QCOMPARE(first, cells);
}

// Amounts use a decimal comma, dots grouping three digits, an optional "R$" with plain or no-break
// space, a sign before or after the currency, or parentheses for a negative. A dotted value with
// no comma, such as "2.500", reads as 2500 but sets groupedWithoutDecimals, because it could be a
// point decimal. "2.5" and "1234.56" cannot be groups, so they report DotDecimal, while "1.23.456"
// has a group of two and is no number.
void TestPriceSheet::readsBrazilianAmounts_data()
{
    using P = SheetAmount::Problem;
    QTest::addColumn<QString>("cell");
    QTest::addColumn<P>("problem");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("grouped");

    QTest::newRow("empty") << "" << P::Empty << 0.0 << false;
    QTest::newRow("blanks") << "   " << P::Empty << 0.0 << false;
    QTest::newRow("decimal comma") << "2,5" << P::None << 2.5 << false;
    QTest::newRow("grouped with decimals") << "1.234,56" << P::None << 1234.56 << false;
    QTest::newRow("millions") << "1.234.567,89" << P::None << 1234567.89 << false;
    QTest::newRow("not grouped") << "1234,5" << P::None << 1234.5 << false;
    QTest::newRow("whole number") << " 7 " << P::None << 7.0 << false;
    QTest::newRow("zero") << "0" << P::None << 0.0 << false;
    QTest::newRow("no integer digits") << ",5" << P::None << 0.5 << false;
    QTest::newRow("currency") << "R$ 12,50" << P::None << 12.5 << false;
    QTest::newRow("currency with no-break space") << QString::fromUtf8("R$\xC2\xA0"
                                                                       "1.234,00")
                                                  << P::None << 1234.0 << false;
    QTest::newRow("minus before currency") << "-R$ 5,00" << P::None << -5.0 << false;
    QTest::newRow("minus after currency") << "R$ -5,00" << P::None << -5.0 << false;
    QTest::newRow("accounting negative") << "(5,00)" << P::None << -5.0 << false;
    QTest::newRow("plus") << "+3" << P::None << 3.0 << false;
    QTest::newRow("thousands without decimals") << "2.500" << P::None << 2500.0 << true;
    QTest::newRow("a million without decimals") << "1.000.000" << P::None << 1e6 << true;
    QTest::newRow("point decimal") << "2.5" << P::DotDecimal << 0.0 << false;
    QTest::newRow("point decimal, four digits") << "1234.56" << P::DotDecimal << 0.0 << false;
    QTest::newRow("wrong grouping") << "1.23.456" << P::NotNumber << 0.0 << false;
    QTest::newRow("group of four") << "1.2345,00" << P::NotNumber << 0.0 << false;
    QTest::newRow("letters") << "abc" << P::NotNumber << 0.0 << false;
    QTest::newRow("trailing letters") << "12abc" << P::NotNumber << 0.0 << false;
    QTest::newRow("two commas") << "1,2,3" << P::NotNumber << 0.0 << false;
    QTest::newRow("comma without decimals") << "1," << P::NotNumber << 0.0 << false;
    QTest::newRow("sign alone") << "-" << P::NotNumber << 0.0 << false;
    QTest::newRow("currency alone") << "R$" << P::NotNumber << 0.0 << false;
    QTest::newRow("exponent") << "1e5" << P::NotNumber << 0.0 << false;
    QTest::newRow("two signs") << "--5" << P::NotNumber << 0.0 << false;
    // A double keeps 15 significant digits exactly; zeros at either end are no digits.
    QTest::newRow("18 digits") << "123456789012345678" << P::TooManyDigits << 0.0 << false;
    // The digits 12345678901234 and 56 make 16 significant digits, one over the limit.
    QTest::newRow("16 digits, grouped with decimals")
        << "12.345.678.901.234,56" << P::TooManyDigits << 0.0 << false;
    QTest::newRow("15 digits, grouped with decimals")
        << "1.234.567.890.123,45" << P::None << 1234567890123.45 << false;
    QTest::newRow("16 digits after the comma")
        << "0,1234567890123456" << P::TooManyDigits << 0.0 << false;
    // Only the leading 1 is significant; the trailing zeros of the groups and decimals do not
    // count.
    QTest::newRow("trailing zeros") << "1.000.000,00" << P::None << 1e6 << false;
    // Leading zeros after the comma are not significant, leaving 123, three digits.
    QTest::newRow("leading zeros") << "0,000000000000000123" << P::None << 1.23e-16 << false;
    // Twenty-one digits, but only the 1 is significant, so the value is accepted as 1e20.
    QTest::newRow("a round 21-digit number") << "100000000000000000000" << P::None << 1e20 << false;
    // Four hundred nines would also overflow a double, yet the digit count is reported first.
    QTest::newRow("400 digits") << QString(400, '9') << P::TooManyDigits << 0.0 << false;
    // One significant digit followed by 400 zeros gives 1e400, beyond the largest finite double of
    // about 1.8e308.
    QTest::newRow("too large for a number")
        << "1" + QString(400, '0') << P::NotFinite << 0.0 << false;
}

// value is present exactly when there is no problem, and it is compared only then; the grouped
// flag is checked on every row, including refused ones.
void TestPriceSheet::readsBrazilianAmounts()
{
    QFETCH(QString, cell);
    QFETCH(SheetAmount::Problem, problem);
    QFETCH(double, value);
    QFETCH(bool, grouped);
    const SheetAmount a = parseSheetAmount(cell.toStdString());
    QCOMPARE(a.problem, problem);
    QCOMPARE(a.value.has_value(), problem == SheetAmount::Problem::None);
    if (a.value)
        QCOMPARE(*a.value, value);
    QCOMPARE(a.groupedWithoutDecimals, grouped);
}

// The expected list holds indexes for Item, Valor, Valor Total and Marca, in that order, with -1
// for a column not found. Matching ignores case, accents, dots, spaces between words and a part in
// parentheses. "Marca Solicitada" is not the brand column, so the plain "Marca" after it is
// chosen.
void TestPriceSheet::findsColumnsByHeader_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<int>("headerLine");
    QTest::addColumn<QList<int>>("columns"); // Item, Valor, Valor Total, Marca
    QTest::newRow("only item and price")
        << QByteArray("Item;Valor\n1;2") << 1 << QList{0, 1, -1, -1};
    QTest::newRow("any order, any case")
        << QByteArray("Marca;VALOR TOTAL;item\n") << 1 << QList{2, -1, 1, 0};
    QTest::newRow("accents and a part in parentheses")
        << QByteArray("Descri\xC3\xA7\xC3\xA3o;Valor Unit\xC3\xA1rio (R$);\xC3\x8Dtem;MARCA") << 1
        << QList{2, 1, -1, 3};
    QTest::newRow("joined words, no accents")
        << QByteArray("Item;valor unitario;ValorTotal;Marca Solicitada;Marca") << 1
        << QList{0, 1, 2, 4};
    QTest::newRow("title rows above")
        << QByteArray("Proposta de pre\xC3\xA7os\n\nItem;Pre\xC3\xA7o Unit\xC3\xA1rio\n1;2") << 3
        << QList{0, 1, -1, -1};
    QTest::newRow("tab separated") << QByteArray("Item\tMarca\n") << 1 << QList{0, -1, -1, 1};
    // The abbreviations sheets keep, with dots, "(R$)" and any case.
    QTest::newRow("Nº Item, Valor Unit., Marca/Modelo")
        << QByteArray("N\xC2\xBA Item;Descri\xC3\xA7\xC3\xA3o;Valor Unit.;Marca/Modelo") << 1
        << QList{0, 2, -1, 3};
    QTest::newRow("N.º, VLR. UNITÁRIO, Vlr. Total, Marca e Modelo")
        << QByteArray("N.\xC2\xBA;VLR. UNIT\xC3\x81RIO;Vlr. Total;Marca e Modelo") << 1
        << QList{0, 1, 2, 3};
    QTest::newRow("No., Preço Unit. (R$), Preço Total (R$)")
        << QByteArray("No.;Pre\xC3\xA7o Unit. (R$);Pre\xC3\xA7o Total (R$)") << 1
        << QList{0, 1, 2, -1};
    QTest::newRow("Vl. Unitário and Total alone")
        << QByteArray("Item;Vl. Unit\xC3\xA1rio;Total") << 1 << QList{0, 1, 2, -1};
    QTest::newRow("Unitário alone, Nº alone")
        << QByteArray("N\xC2\xBA;Unit\xC3\xA1rio;MARCA") << 1 << QList{0, 1, -1, 2};
    QTest::newRow("P. Unit., P. Total, Marca Ofertada")
        << QByteArray("Marca Ofertada;P. Total;P. Unit.;Item n\xC2\xBA") << 1 << QList{3, 2, 1, 0};
    QTest::newRow("words run together")
        << QByteArray("NumeroItem;VlrUnit;PrecoTotal;MarcaModelo") << 1 << QList{0, 1, 2, 3};
    // Each of the three price-like headers holds a word outside the known forms, so all three give
    // -1 and only Item and Marca are found.
    QTest::newRow("a price header with an unknown word is none")
        << QByteArray(
               "Item;Valor Estimado;Pre\xC3\xA7o M\xC3\xA1ximo;Valor Unit\xC3\xA1rio Total;Marca")
        << 1 << QList{0, -1, -1, 4};
    // "Quantidade Total" is not taken as the line total, while "Valor do Item" is taken as the
    // unit price at index 3.
    QTest::newRow("a quantity in total is no price")
        << QByteArray("Item;Quantidade Total;Un.;Valor do Item") << 1 << QList{0, 3, -1, -1};
    // The empty cell after "Preço" continues its merge, and the second row adds "Unitário" and
    // "Total", giving the price columns 2 and 3.
    QTest::newRow("a second header row under merged cells")
        << QByteArray("Item;Descri\xC3\xA7\xC3\xA3o;Pre\xC3\xA7o;;Marca\n"
                      ";;Unit\xC3\xA1rio;Total;\n1;x;2,00;4,00;")
        << 1 << QList{0, 2, 3, 4};
}

void TestPriceSheet::findsColumnsByHeader()
{
    QFETCH(QByteArray, sheet);
    QFETCH(int, headerLine);
    QFETCH(QList<int>, columns);
    const PriceSheet s = readPriceSheet(sheet.toStdString());
    QCOMPARE(s.headerLine, headerLine);
    QCOMPARE((QList<int>{s.itemColumn, s.valorColumn, s.valorTotalColumn, s.marcaColumn}), columns);
}

// Duplicate headers are refused with both columns named by letter. "Nº" counts as a second Item
// column. A price-looking header that matches no known form is named in the message that says
// nothing can be imported.
void TestPriceSheet::refusesUnusableSheets_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("message");
    QTest::newRow("no item column") << QByteArray("Descrição;Valor\n1;2") << "coluna \"Item\"";
    QTest::newRow("nothing to import") << QByteArray("Item;Descrição\n1;x") << "nem de marca";
    QTest::newRow("price column twice")
        << QByteArray("Item;Valor;Valor Unitário")
        << "\"Valor Unitário\" aparece mais de uma vez na planilha: \"Valor\" (B) e \"Valor "
           "Unitário\" (C)";
    QTest::newRow("item column twice, abbreviated")
        << QByteArray("Item;Descrição;Nº") << "\"Item\" aparece mais de uma vez";
    QTest::newRow("only a price column it does not know")
        << QByteArray("Item;Descrição;Valor de Referência\n1;x;2,00")
        << "nem de marca (\"Marca\"); a coluna \"Valor de Referência\" (C) parece ser de preços";

    QTest::newRow("empty file") << QByteArray("") << "vazia";
    // A byte-order mark and a line break alone count as an empty sheet.
    QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF\r\n") << "vazia";
    // (64 << 20) + 1 bytes is 67,108,865 bytes, one byte past 64 MB; the message says 65 MB, so
    // the size is rounded up to a whole megabyte.
    QTest::newRow("beyond 64 MB") << QByteArray((64 << 20) + 1, 'x')
                                  << "A planilha tem 65 MB, mais que o limite de 64 MB";
}

void TestPriceSheet::refusesUnusableSheets()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, message);
    try {
        readPriceSheet(sheet.toStdString());
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
}

// item takes number, quantity, price and line total. A second item 5 with its own idItem makes the
// proposal hold item 5 twice. The sheet's trailing comments give the reason each line is expected
// to be planned, refused, not found or passed over.
void TestPriceSheet::plansEveryKindOfRow()
{
    ItemSpec third = asking(item("3", "3", "33.333333333333336", "100"));
    ItemSpec fourth = item("4", "2");
    fourth.marca = "Antiga"; // a brand the entity did not ask for, from the file
    ItemSpec fifthAgain = item("5", "1");
    fifthAgain.idItem = "1055";
    const auto o = open({asking(item("1", "12")), item("2", "3", "5", "15"), third, fourth,
                         item("5", "1"), fifthAgain, item("6", "1"), asking(item("7", "1")),
                         item("8", "1"), asking(item("9", "1")), asking(item("10", "1"))},
                        ValueMode::Unit);
    const std::string sheet = "Item;Valor Unitário;Marca\n" // 1
                              "1;2,50;Bic\n"                // 2 price and brand change
                              "2;5,00;\n"                   // 3 same price
                              "3;33,3333333333333;\n"       // 4 same at the sheet's precision
                              "4;1,00;Antiga\n"             // 5 unasked brand, unchanged
                              "6;;Nova\n"                   // 6 unasked brand changed
                              "5;1,00;\n"                   // 7 item twice in the proposal
                              "99;1,00;\n"                  // 8 not in the proposal
                              "7;abc;\n"                    // 9 not a number
                              "8;1,00;\n"                   // 10 twice in the sheet
                              "8;2,00;\n"                   // 11
                              ";;\n"                        // 12 passed over
                              "x;1;\n"                      // 13 no item number
                              ";2,00;\n"                    // 14 no item number at all
                              "9;;" +
                              std::string(33, 'M') +
                              "\n"                       // 15 brand too long
                              "10;;Marca \xE2\x98\x83\n" // 16 not in Windows-1252
                              "7;;\n"                    // 17 twice with line 9
                              "1,5;1;\n";                // 18 no whole number
    const ImportPlan plan =
        planPriceImport(o->pair.items(), readPriceSheet(sheet), ValueMode::Unit);

    // In Unit mode the imported price goes to the Valor field.
    QCOMPARE(plan.priceField, std::string(fields::Valor));
    QCOMPARE(plan.rows.size(), size_t(4));
    const PlannedRow &first = plan.rows[0];
    QCOMPARE(first.line, 2);
    QCOMPARE(first.item, 1);
    QVERIFY(!first.oldPrice);
    QCOMPARE(first.newPrice, std::optional<double>(2.5));
    QVERIFY(!first.oldOther);
    // The other field is the line total, derived as 12 × 2,50 = 30. Item 1 had no total, so
    // oldOther is empty.
    QCOMPARE(first.newOther, std::optional<double>(30));
    QCOMPARE(first.newBrand, std::optional<std::string>("Bic"));
    QVERIFY(first.priceChanges && first.brandChanges);
    QCOMPARE(plan.rows[1].item, 2);
    QVERIFY(!plan.rows[1].changes());
    QCOMPARE(plan.rows[2].item, 3);
    // "33,3333333333333" has 15 significant digits, and the stored 33.333333333333336 rounds to
    // the same value at that precision, so nothing changes.
    QVERIFY(!plan.rows[2].changes());
    QCOMPARE(plan.rows[3].item, 4);
    // Item 4 had no price, so the price changes. Its unasked brand "Antiga" is unchanged, so it is
    // planned rather than refused.
    QVERIFY(plan.rows[3].priceChanges && !plan.rows[3].brandChanges);
    // Counts rows with any change, here items 1 and 4.
    QCOMPARE(plan.changingRows(), 2);

    QCOMPARE(lines(plan.notFound), (std::vector<int>{8}));
    QCOMPARE(plan.notFound[0].item, std::optional<int>(99));
    QCOMPARE(lines(plan.refused), (std::vector<int>{6, 7, 9, 10, 11, 13, 14, 15, 16, 17, 18}));
    const QStringList reasons = [&] {
        QStringList r;
        for (const auto &p : plan.refused)
            r << QString::fromStdString(p.reason);
        return r;
    }();
    QCOMPARE(reasons[0], QString("o órgão não pede marca no item 6"));
    QCOMPARE(reasons[1], QString("a proposta tem mais de um item 5"));
    QCOMPARE(reasons[2], QString("o item 7 está em mais de uma linha da planilha (9 e 17)"));
    QCOMPARE(reasons[3], QString("o item 8 está em mais de uma linha da planilha (10 e 11)"));
    QCOMPARE(reasons[5], QString("o item \"x\" não é um número de item"));
    QCOMPARE(reasons[6], QString("a linha não tem número de item"));
    QCOMPARE(reasons[7], "a marca \"" + QString(33, 'M') + "\" passa de 32 caracteres");
    QVERIFY2(reasons[8].contains("caracteres que o arquivo da proposta não guarda"),
             qPrintable(reasons[8]));
    QCOMPARE(reasons[10], QString("o item \"1,5\" não é um número de item"));
    QVERIFY(plan.hasProblems());
}

// Rows of totals below the items are passed over and said; a row without an
// item number that holds anything else is still refused.
void TestPriceSheet::skipsTotalsRows()
{
    const auto o = open({item("1", "12")}, ValueMode::Unit);
    const std::string sheet = "Item;Descrição;Valor Unitário;Valor Total\n" // 1
                              "1;Caneta;2,00;24,00\n"                       // 2
                              ";Subtotal:;;24,00\n"                         // 3
                              "TOTAL;;;50231\n"                             // 4
                              ";Total;1301,55;\n"                           // 5
                              ";Valor Global;;1.301,55\n"                   // 6
                              ";total geral (R$);;\n"                       // 7
                              ";SOMA;;\n"                                   // 8
                              ";Caneta;2,00;\n"                             // 9
                              ";Sub-Total: R$ 24,00;;\n"                    // 10
                              "Total;Caneta;;\n";                           // 11
    const ImportPlan plan =
        planPriceImport(o->pair.items(), readPriceSheet(sheet), ValueMode::Unit);
    QCOMPARE(lines(plan.refused), (std::vector<int>{9, 11}));
    QCOMPARE(plan.rows.size(), size_t(1));
    QCOMPARE(plan.rows[0].newPrice, std::optional<double>(2));
    QCOMPARE(lines(plan.skipped), (std::vector<int>{3, 4, 5, 6, 7, 8, 10}));
    // The reason quotes the label cell as written.
    QCOMPARE(QString::fromStdString(plan.skipped[0].reason),
             QString("linha de total (\"Subtotal:\")"));
    QCOMPARE(QString::fromStdString(plan.skipped[4].reason),
             QString("linha de total (\"total geral (R$)\")"));
    // The amounts under "Valor Total" belong to a known column, and those on total lines are not
    // counted, so no column is reported as unread.
    QVERIFY(plan.unreadColumns.empty());
}

void TestPriceSheet::joinsSecondHeaderRow_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("firstRowLine");
    QTest::newRow("price merged over unit and total")
        << "Item;Descrição;Preço;;Marca\n;;Unitário;Total;\n1;x;2;4;"
        << QStringList{"Item", "Descrição", "Preço Unitário", "Preço Total", "Marca"} << 3;
    QTest::newRow("a merged cell starting the row")
        << "Valores (R$);;Item\nUnit.;Total;\n2;4;1"
        << QStringList{"Valores (R$) Unit.", "Valores (R$) Total", "Item"} << 3;
    // Rows that add no known column, or hold amounts, are rows of the sheet.
    QTest::newRow("a second row naming nothing more")
        << "Item;Valor;\n;(R$);\n1;2;" << QStringList{"Item", "Valor", ""} << 2;
    QTest::newRow("a row with amounts below")
        << "Item;Preço;\n;Unitário;5,00\n1;2;" << QStringList{"Item", "Preço", ""} << 2;
}

// The header line stays 1 even when a second header row is joined; only the first data row moves.
void TestPriceSheet::joinsSecondHeaderRow()
{
    QFETCH(QString, sheet);
    QFETCH(QStringList, headers);
    QFETCH(int, firstRowLine);
    const PriceSheet s = readPriceSheet(sheet.toStdString());
    QStringList read;
    for (const std::string &h : s.headers)
        read << QString::fromStdString(h);
    QCOMPARE(read, headers);
    QCOMPARE(s.headerLine, 1);
    QVERIFY(!s.rows.empty());
    QCOMPARE(s.rows[0].line, firstRowLine);
}

// Names are the quoted header with its column letter, or the letter with "sem título" for a column
// without a header. In the amounts-under-another-header row, "2,50" and "R$ 4" fill the column on
// item rows, and the "x" sits on a row without an item number. In the mixed row, "ver" is on an
// item row, and that column is not named.
void TestPriceSheet::namesPriceColumnsItDoesNotRead_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("unread"); // as sheetColumnName names them
    QTest::newRow("a price header it does not know")
        << "Item;Valor Estimado;Valor Unitário\n1;3,00;2,00"
        << QStringList{"\"Valor Estimado\" (B)"};
    QTest::newRow("R$ in parentheses")
        << "Item;Marca;Cotação (R$)\n1;x;2" << QStringList{"\"Cotação (R$)\" (C)"};
    QTest::newRow("a subtotal column")
        << "Item;Valor;Subtotal\n1;2;4" << QStringList{"\"Subtotal\" (C)"};
    QTest::newRow("amounts under another header")
        << "Item;Observação;Valor\n1;2,50;3,00\n2;R$ 4;1\n;x;\n"
        << QStringList{"\"Observação\" (B)"};
    QTest::newRow("amounts under no header, past the header's end")
        << "Item;Valor\n1;2,00;;4,00" << QStringList{"D, sem título"};
    // Twenty-six separators after Valor make columns 0 to 27; the amount "5,5" sits in index 27,
    // which is AB, after A to Z and AA.
    QTest::newRow("amounts of column AB")
        << "Item;Valor" + QString(";").repeated(26) + "\n1;2" + QString(";").repeated(26) + "5,5"
        << QStringList{"AB, sem título"};
    // Not prices, whatever their cells hold.
    QTest::newRow("quantities, units and descriptions of amounts")
        << "Item;Descrição;Un.;Qtde;Quantidade Total;Unidade;Valor\n1;2,5;1,5;2,5;3,5;4,5;3"
        << QStringList{};
    QTest::newRow("whole numbers are codes or counts")
        << "Item;Código;Prazo;Valor\n1;123456;30;2,00" << QStringList{};
    QTest::newRow("words and amounts mixed")
        << "Item;Obs;Valor\n1;2,50;3\n2;ver;1" << QStringList{};
    // The only amounts outside Valor sit on a total line, which does not count.
    QTest::newRow("amounts only in rows of totals")
        << "Item;Obs;Valor\n1;;3\nTotal;;3,00;10,00" << QStringList{};
    // The export's quantity and total columns hold decimal amounts, yet its own header names no
    // unread column.
    QTest::newRow("the export's own header")
        << QString::fromUtf8(PriceSheetHeader) + "\n1;Caneta;UN;2,5;1,5;3,75;Sim;Bic"
        << QStringList{};
}

// Also checks that the plan carries the same number of unread columns, so the planning step can
// report them too.
void TestPriceSheet::namesPriceColumnsItDoesNotRead()
{
    QFETCH(QString, sheet);
    QFETCH(QStringList, unread);
    const PriceSheet s = readPriceSheet(sheet.toStdString());
    QStringList names;
    for (const SheetColumn &c : s.unreadColumns)
        names << QString::fromStdString(sheetColumnName(c));
    QCOMPARE(names, unread);
    const auto o = open({item("1", "1")}, ValueMode::Unit);
    const ImportPlan plan = planPriceImport(o->pair.items(), s, ValueMode::Unit);
    QCOMPARE(plan.unreadColumns.size(), s.unreadColumns.size());
}

// A long row of amounts beside many short rows: each cell is looked at
// once, and the first MaxListedRows columns are named.
void TestPriceSheet::namesTheFirstUnreadColumnsOfAWideSheet()
{
    // One data row with 300,000 extra amount cells, then 300,000 rows holding only "x".
    std::string sheet = "Item;Valor\n1;2";
    for (int c = 0; c < 300000; ++c)
        sheet += ";2,5";
    sheet += "\n";
    for (int r = 0; r < 300000; ++r)
        sheet += "x\n";
    const PriceSheet s = readPriceSheet(sheet);
    // Unread columns start at C, index 2, after Item and Valor. The last listed index is 51, so
    // the list holds 50 columns, indexes 2 to 51.
    QCOMPARE(s.unreadColumns.size(), MaxListedRows);
    QCOMPARE(QString::fromStdString(sheetColumnName(s.unreadColumns.front())),
             QString("C, sem título"));
    QCOMPARE(s.unreadColumns.back().index, 51);
}

void TestPriceSheet::explainsRefusedRows_data()
{
    // One row for item 1, which asks for a brand; `column` gets `prefix`
    // followed by `count` times `unit`.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("reason");
    // Quoted values in reasons are cut to 60 characters followed by "…".
    const QString sixty9 = QString(60, '9');
    QTest::newRow("18 digits name the limit")
        << "Valor" << QByteArray("123456789012345678") << QByteArray() << 0
        << "o número 123456789012345678 tem 18 algarismos significativos; o programa guarda "
           "exatamente até 15";
    // The number is cut to 60 digits, but the reason still gives the full count of 400.
    QTest::newRow("400 digits")
        << "Valor" << QByteArray() << QByteArray("9") << 400
        << "o número " + sixty9 +
               "… tem 400 algarismos significativos; o programa guarda exatamente até 15";
    QTest::newRow("price of letters") << "Valor" << QByteArray() << QByteArray("a") << 1000
                                      << "o valor \"" + QString(60, 'a') + "…\" não é um número";
    QTest::newRow("price too large") << "Valor" << QByteArray("1") << QByteArray("0") << 400
                                     << "o valor \"1" + QString(59, '0') + "…\" é grande demais";
    // "1." followed by a hundred fives has far more than 15 digits, yet the point decimal is the
    // reason given.
    QTest::newRow("point decimal")
        << "Valor" << QByteArray("1.") << QByteArray("5") << 100
        << "o valor \"1." + QString(58, '5') + "…\" usa ponto como separador decimal; use vírgula";
    // "-1" followed by a hundred zeros is one significant digit and finite, so the negative sign
    // is the reason for refusal.
    QTest::newRow("negative price") << "Valor" << QByteArray("-1") << QByteArray("0") << 100
                                    << "o valor \"-1" + QString(58, '0') + "…\" é negativo";
    QTest::newRow("item of letters")
        << "Item" << QByteArray() << QByteArray("x") << 1000
        << "o item \"" + QString(60, 'x') + "…\" não é um número de item";
    // 60 << 20 is 62,914,560 bytes, which keeps the whole sheet under the 64 MB limit.
    QTest::newRow("brand of 60 MB")
        << "Marca" << QByteArray() << QByteArray("M") << (60 << 20)
        << "a marca \"" + QString(60, 'M') + "…\" passa de 32 caracteres";
    // Each unit is three UTF-8 bytes for one character, and the cut counts characters, so the
    // reason shows 60 of them.
    QTest::newRow("brand the file cannot hold")
        << "Marca" << QByteArray() << QByteArray("\xE2\x98\x83") << 1000
        << "a marca \"" + QString(60, QChar(0x2603)) +
               "…\" tem caracteres que o arquivo da proposta não guarda";
}

// Builds a single-row sheet for item 1, which asks for a brand. column chooses which of the three
// cells is filled; the others keep "1" for the item and empty for price and brand.
void TestPriceSheet::explainsRefusedRows()
{
    QFETCH(QString, column);
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, unit);
    QFETCH(int, count);
    QFETCH(QString, reason);
    const auto o = open({asking(item("1", "1"))}, ValueMode::Unit);
    std::string cells[] = {"1", "", ""};
    std::string &cell = cells[column == "Item" ? 0 : column == "Valor" ? 1 : 2];
    // Reserving first avoids repeated growth when the cell reaches 60 MB.
    cell.reserve(prefix.size() + unit.size() * count);
    cell = prefix.toStdString();
    for (int i = 0; i < count; ++i)
        cell.append(unit.constData(), unit.size());
    const std::string sheet = "Item;Valor;Marca\n" + cells[0] + ";" + cells[1] + ";" + cells[2];
    const ImportPlan plan =
        planPriceImport(o->pair.items(), readPriceSheet(sheet), ValueMode::Unit);
    QCOMPARE(plan.refused.size(), size_t(1));
    QCOMPARE(QString::fromStdString(plan.refused[0].reason), reason);
}

void TestPriceSheet::listsAtMostFiftyLinesOfAnItem()
{
    const auto o = open({item("1", "1")}, ValueMode::Unit);
    std::string sheet = "Item;Valor\n";
    for (int i = 0; i < 10000; ++i)
        sheet += "1;2\n";
    const ImportPlan plan =
        planPriceImport(o->pair.items(), readPriceSheet(sheet), ValueMode::Unit);
    QCOMPARE(plan.refused.size(), size_t(10000));
    QString lines;
    for (int line = 2; line <= 51; ++line)
        lines += QString::number(line) + (line < 51 ? ", " : "");
    const QString expected =
        "o item 1 está em mais de uma linha da planilha (" + lines + " e mais 9950 linhas)";
    QCOMPARE(QString::fromStdString(plan.refused.front().reason), expected);
    QCOMPARE(QString::fromStdString(plan.refused.back().reason), expected);
}

void TestPriceSheet::pointDecimalsMakeGroupedValuesAmbiguous()
{
    const auto o = open({item("1", "1"), item("2", "1"), item("3", "1")}, ValueMode::Unit);
    // "1.500" reads as 1500 alone, but beside "2.5" it may mean 1,5.
    const std::string sheet = "Item;Valor\n1;1.500\n2;2.5\n3;1.500,00\n";
    const ImportPlan plan =
        planPriceImport(o->pair.items(), readPriceSheet(sheet), ValueMode::Unit);
    QCOMPARE(lines(plan.refused), (std::vector<int>{2, 3}));
    QVERIFY(QString::fromStdString(plan.refused[0].reason).contains("ambíguo"));
    QCOMPARE(plan.rows.size(), size_t(1));
    QCOMPARE(plan.rows[0].newPrice, std::optional<double>(1500));

    // With no point decimal anywhere in the sheet, "1.500" reads as 1500 and nothing is refused.
    const ImportPlan alone =
        planPriceImport(o->pair.items(), readPriceSheet("Item;Valor\n1;1.500\n"), ValueMode::Unit);
    QVERIFY(!alone.hasProblems());
    QCOMPARE(alone.rows[0].newPrice, std::optional<double>(1500));
}

void TestPriceSheet::appliesThroughPricingRules_data()
{
    QTest::addColumn<ValueMode>("mode");
    QTest::addColumn<double>("valor");      // item 1 after the import; -1: empty
    QTest::addColumn<double>("valorTotal"); // item 1 after the import
    QTest::addColumn<double>("total");      // the proposal's total
    // Item 1: quantity 12, unpriced, asks a brand. Item 2: 3 at 5.
    QTest::newRow("unit: the unit price is read, the line total follows")
        << ValueMode::Unit << 2.5 << 30.0 << 45.0;
    QTest::newRow("total: the line total is read, the unit price follows")
        << ValueMode::Total << 999.0 / 12 << 999.0 << 1014.0;
    QTest::newRow("no mode: the line total is stored alone, as typing does")
        << ValueMode::None << -1.0 << 999.0 << 15.0;
}

void TestPriceSheet::appliesThroughPricingRules()
{
    QFETCH(ValueMode, mode);
    QFETCH(double, valor);
    QFETCH(double, valorTotal);
    QFETCH(double, total);
    const auto o = open({asking(item("1", "12")), item("2", "3", "5", "15"), item("3", "1")}, mode);
    const std::string before = testsupport::readFile(o->file);
    Table &items = o->pair.items();
    // The cursor is placed on a record that the import does not change, to check that applying
    // puts it back.
    items.moveTo(2);
    // Empty price and brand cells for items 2 and 3 plan no change, so item 2 keeps its price of
    // 5.
    const std::string sheet = "Item;Valor;Valor Total;Marca\n1;2,5;999;Bic\n2;;;\n3;;;\n";
    const ImportPlan plan = planPriceImport(items, readPriceSheet(sheet), mode);
    QVERIFY(!plan.hasProblems());

    // Returns the number of rows applied, here only item 1. The cursor comes back to the record it
    // was on, and no edit is left open.
    QCOMPARE(applyImportPlan(items, plan), 1);
    QCOMPARE(items.recNo(), 2);
    QCOMPARE(items.state(), DataState::Browse);
    if (valor < 0)
        QVERIFY(fieldOf(items, 1, fields::Valor).isNull());
    else
        QCOMPARE(fieldOf(items, 1, fields::Valor), Value::number(valor));
    QCOMPARE(fieldOf(items, 1, fields::ValorTotal), Value::number(valorTotal));
    QCOMPARE(fieldOf(items, 1, fields::Marca), Value::bytes("Bic"));
    QCOMPARE(fieldOf(items, 2, fields::Valor), Value::number(5));
    QCOMPARE(o->pair.total(), std::optional<double>(total));
    // Ordinary pending changes: one changed row, nothing written yet.
    QCOMPARE(items.changeCount(), 1);
    QVERIFY(o->pair.hasPendingChanges());
    QCOMPARE(testsupport::readFile(o->file), before);
}

// A Total-mode proposal needs the line-total column. A sheet with only "Valor" makes planning
// throw an error that names "Valor Total".
void TestPriceSheet::refusesPriceColumnOfOtherMode()
{
    const auto o = open({item("1", "1")}, ValueMode::Total);
    const PriceSheet sheet = readPriceSheet("Item;Valor\n1;2\n");
    try {
        planPriceImport(o->pair.items(), sheet, ValueMode::Total);
        QFAIL("no error");
    } catch (const Error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("\"Valor Total\""), e.what());
    }
    // A sheet of brands only needs no price column in any mode.
    const ImportPlan brands =
        planPriceImport(o->pair.items(), readPriceSheet("Item;Marca\n1;\n"), ValueMode::Total);
    // A sheet of brands alone plans with an empty priceField, so no price column is needed.
    QVERIFY(brands.priceField.empty());
}

void TestPriceSheet::applyRefusesPlanOfChangedItems()
{
    const auto o = open({item("1", "1"), item("2", "1")}, ValueMode::Unit);
    Table &items = o->pair.items();
    const ImportPlan plan =
        planPriceImport(items, readPriceSheet("Item;Valor\n1;3\n2;4\n"), ValueMode::Unit);
    items.moveTo(1);
    // Removes the second record, item 2, after the plan was made.
    items.remove(); // item 2 is gone before the plan is applied
    const int changes = items.changeCount();
    // Applying a plan that names a missing item throws. Item 1, which comes first, keeps its empty
    // price, and the change count stays as it was after the removal, so nothing was written.
    QVERIFY_THROWS_EXCEPTION(Error, applyImportPlan(items, plan));
    QVERIFY(fieldOf(items, 1, fields::Valor).isNull());
    QCOMPARE(items.changeCount(), changes);
}

// Items are opened as 10, 2, 1 and exported as 1, 2, 10, in numeric rather than text order. The
// export starts with a UTF-8 byte-order mark and uses semicolons and CRLF, with comma decimals. A
// cell holding a quote, semicolon or line break is quoted with its quotes doubled, and a
// description starting with "=" or "-" gets a leading apostrophe. An unpriced item leaves both
// price cells empty, and Marca Solicitada is "Sim" or "Não".
void TestPriceSheet::exportWritesSpreadsheetForm()
{
    ItemSpec first = asking(
        described(item("1", "12", "2.5", "30"), "Caneta \"azul\"; ponta média\r\nfina"), "Bic");
    ItemSpec second = described(item("2", "1.5"), "=SOMA(A1)", "CX");
    ItemSpec tenth = described(item("10", "3", "33.333333333333336", "100"), "-");
    const auto o = open({tenth, second, first}, ValueMode::Unit);
    const std::string expected =
        "\xEF\xBB\xBF"
        "Item;Descrição;Unidade;Quantidade;Valor Unitário;Valor Total;"
        "Marca Solicitada;Marca\r\n"
        "1;\"Caneta \"\"azul\"\"; ponta média\r\nfina\";UN;12;2,5;30;Sim;Bic\r\n"
        "2;'=SOMA(A1);CX;1,5;;;Não;\r\n"
        "10;'-;UN;3;33,3333333333333;100;Não;\r\n";
    QCOMPARE(QByteArray::fromStdString(exportPriceSheet(o->pair.items())),
             QByteArray::fromStdString(expected));
}

void TestPriceSheet::exportedSheetImportsWithoutChanges_data()
{
    QTest::addColumn<ValueMode>("mode");
    QTest::newRow("unit") << ValueMode::Unit;
    QTest::newRow("total") << ValueMode::Total;
}

// The round trip covers a description with quotes, a semicolon and a line break, brands beginning
// with "+" and "=", an unasked brand, an unpriced item and a negative price. All of them must read
// back equal to what is stored, in both modes.
void TestPriceSheet::exportedSheetImportsWithoutChanges()
{
    QFETCH(ValueMode, mode);
    ItemSpec unasked = item("4", "2", "1.25", "2.5");
    unasked.marca = "=Antiga";
    const auto o = open({asking(described(item("1", "3", "33.333333333333336", "100"),
                                          "Descrição; com \"aspas\"\nem linhas")),
                         asking(item("2", "7", "0.1", "0.7"), "+Marca"), unasked, item("5", "1"),
                         item("6", "2", "-3", "0")},
                        mode);
    const std::string sheet = exportPriceSheet(o->pair.items());
    const ImportPlan plan = planPriceImport(o->pair.items(), readPriceSheet(sheet), mode);
    // Item 6's negative price is no change, so it is not refused either.
    QVERIFY(!plan.hasProblems());
    QCOMPARE(plan.rows.size(), size_t(5));
    // Every item becomes a planned row, and none of them changes anything.
    QCOMPARE(plan.changingRows(), 0);
}

// Builds main without creating an application object, and the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestPriceSheet)
#include "test_price_sheet.moc"
