// orcavix-tool export, import and check end to end: the real binary on real
// files, with sheets as LibreOffice and Excel write them.
#include "tests/testsupport.h"
#include "tests/tool_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using Run = testsupport::ToolRun;
using testsupport::runTool;

// Resolves a file under the fixtures' sheet folder. testsupport works in std::string, so the name
// is converted on the way in and the path on the way out.
QString sheetFixture(const QString &name)
{
    return QString::fromStdString(testsupport::fixture("sheet/" + name.toStdString()));
}

// Reads the whole file as raw bytes, so a test can compare a proposal before and after a run byte
// for byte and show that the tool wrote nothing.
QByteArray bytesOf(const QString &path)
{
    return QByteArray::fromStdString(testsupport::readFile(path.toStdString()));
}

// A copy of a fixture in `dir`, which the tool may change.
QString copyOf(const QTemporaryDir &dir, const QString &fixturePath, const QString &name)
{
    const QString path = dir.filePath(name);
    // Copying through raw bytes leaves the fixture itself untouched, and each test works on its
    // own copy, which is deleted with the temporary folder.
    testsupport::writeFile(path.toStdString(), bytesOf(fixturePath).toStdString());
    return path;
}

// Runs the tool's dump command and returns the "Itens" array of the proposal at the 0-based index
// `proposal`. A failed dump only warns. Invalid JSON gives a null document, every lookup on it is
// undefined, and toArray then gives an empty array, so the caller's comparison fails instead of
// the test crashing.
QJsonArray itemsOf(const QString &file, int proposal = 0)
{
    const Run run = runTool({"dump", file});
    if (run.exitCode != 0)
        qWarning("dump failed: %s", run.err.constData());
    return QJsonDocument::fromJson(run.out)["proposals"][proposal]["Itens"].toArray();
}

// Valor, ValorTotal and Marca of each item, in file order.
QJsonArray pricesOf(const QString &file, int proposal = 0)
{
    QJsonArray out;
    // Each triple has the same layout as row(), so the expected values are written with row() and
    // compared as a whole.
    for (const QJsonValue &item : itemsOf(file, proposal))
        out.append(QJsonArray{item["Valor"], item["ValorTotal"], item["Marca"]});
    return out;
}

// Builds one expected triple. An omitted brand is expected as an empty string, while an unpriced
// item passes a null QJsonValue for valor and total.
QJsonArray row(const QJsonValue &valor, const QJsonValue &total, const QString &marca = "")
{
    return {valor, total, marca};
}

} // namespace

// Each test runs the built tool as a separate process through runTool. It judges the tool only by
// its exit code, stdout, stderr and the bytes of the files it leaves.
class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void exportsItemsForSpreadsheets();
    void importsWhatSpreadsheetsWrite_data();
    void importsWhatSpreadsheetsWrite();
    void importsTheSheetOfAWorkbookItNames();
    void importRefusesBadRowsAndWritesNothing();
    void importListsAtMostFiftyRows();
    void importOfAnUntouchedExportWritesNothing();
    void importsIntoTheChosenProposal();
    void failsWithoutTouchingTheFile_data();
    void failsWithoutTouchingTheFile();
    void checkListsWhatAnOfficerWouldQuestion();
    void checkOfACompleteProposalIsSilent();
    void checkNamesTheProposalWhenThereAreSeveral();
    void checkListsAtMostFiftyFindings();
};

void TestSheet::exportsItemsForSpreadsheets()
{
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta.xml"), "proposta.xml");
    const QByteArray before = bytesOf(file);
    // Export takes the proposal and the sheet path, and stdout carries only the item count.
    const Run run = runTool({"export", file, dir.filePath("itens.csv")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, QByteArray("4 itens exportados.\n"));
    // The expected bytes fix the format: a UTF-8 BOM, ";" between fields and CRLF line ends.
    // Fields holding ";", quotes or a line break are quoted, with inner quotes doubled. A
    // description that would start with "=" gets an apostrophe in front. Decimals use a comma
    // (2,5), unpriced items get empty price cells, and Sim or Não says whether the item asks for a
    // brand.
    QCOMPARE(bytesOf(dir.filePath("itens.csv")),
             QByteArray("\xEF\xBB\xBF"
                        "Item;Descrição;Unidade;Quantidade;Valor Unitário;Valor Total;"
                        "Marca Solicitada;Marca\r\n"
                        "1;\"Caneta esferográfica \"\"azul\"\"; ponta média\r\nCaixa com 50\";"
                        "UN;12;;;Sim;\r\n"
                        "2;Papel sulfite A4;CX;3;5;15;Não;\r\n"
                        "3;\"'=HIPERLINK(\"\"x\"\")\";RESMA;400;;;Sim;\r\n"
                        "4;Café em pó;KG;2,5;;;Não;\r\n"));
    // Export must never rewrite the proposal it reads.
    QCOMPARE(bytesOf(file), before);
}

void TestSheet::importsWhatSpreadsheetsWrite_data()
{
    // sheet is a fixture name and mode is passed as --mode. prices holds the expected triples in
    // file order, one per item of the four-item proposal.
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QJsonArray>("prices");
    // A default-constructed QJsonValue is Null and stands for an item the sheet leaves unpriced.
    // In unit mode the total is derived from the proposal's quantity: item 1 has quantity 12, so
    // 1234.5 gives 14814, and item 3 has quantity 400, so 0.333 gives 133.2.
    const QJsonValue null;
    // Quoted fields with ";", "" and a line break, a BOM, grouped decimals,
    // currency, and a brand the export guarded as a formula.
    QTest::newRow("UTF-8 with BOM, as LibreOffice writes")
        << "precos_bom.csv"
        << "unit"
        << QJsonArray{row(1234.5, 14814, "Bic; Cristal"), row(12.5, 37.5),
                      row(0.333, 133.2, "=Marca"), row(null, null)};
    // The same derivation with other numbers: 7.25 × 12 = 87, and item 4's quantity 2.5 turns 1000
    // into 2500.
    QTest::newRow("Windows-1252, columns in another order, as Excel writes")
        << "precos_cp1252.csv"
        << "unit"
        << QJsonArray{row(7.25, 87, "Açaí & Cia"), row(5, 15), row(null, null), row(1000, 2500)};
    // Google Sheets and Excel outside Brazil: "," between fields, ";" inside
    // unquoted descriptions, a quantity column of amounts.
    QTest::newRow("comma-separated, semicolons in descriptions")
        << "precos_virgula.csv"
        << "unit"
        << QJsonArray{row(2.5, 30, "Bic"), row(5, 15), row(21.5, 8600, "Chamex"), row(null, null)};
    // Shortened price headers must still be recognised. Item 3's quantity 400 turns 20 into 8000.
    QTest::newRow("abbreviated headers")
        << "precos_abreviados.csv"
        << "unit"
        << QJsonArray{row(1.5, 18, "Bic"), row(5, 15), row(20, 8000, "Chamex"), row(null, null)};
    // A title, "Preço" merged over "Unitário" and "Total", a subtotal and a total.
    QTest::newRow("two header rows and totals, in the total mode")
        << "precos_totais.csv"
        << "total" << QJsonArray{row(2, 24, "Bic"), row(5, 15), row(null, null), row(10, 25)};
    // Workbooks LibreOffice Calc wrote: the first of two sheets with an item
    // column, prices as stored (1,23456789 shows as 1,23), a formula's value.
    QTest::newRow("xlsx") << "pasta.xlsx"
                          << "unit"
                          << QJsonArray{row(1.23456789, 14.81481468, "Bic; Cristal"), row(5, 15),
                                        row(21.5, 8600, "Chamex"), row(0.3, 0.75)};
    // Same values as the xlsx row, so both workbook formats must yield the same stored numbers:
    // 1.23456789 × 12 = 14.81481468, at full precision rather than as the cell displays them.
    QTest::newRow("ods") << "pasta.ods"
                         << "unit"
                         << QJsonArray{row(1.23456789, 14.81481468, "Bic; Cristal"), row(5, 15),
                                       row(21.5, 8600, "Chamex"), row(0.3, 0.75)};
    // The file keeps 16 significant digits of the derived 100 / 3.
    QTest::newRow("line totals in the total mode")
        << "precos_total.csv"
        << "total"
        << QJsonArray{row(100, 1200), row(33.33333333333334, 100), row(null, null),
                      row(null, null)};
}

// Each row imports into a fresh copy of the same proposal, so no row depends on another. In total
// mode the line totals are kept and the unit price is derived: 24 / 12 = 2, 25 / 2.5 = 10, and 100
// / 3 is kept as 33.33333333333334.
void TestSheet::importsWhatSpreadsheetsWrite()
{
    QFETCH(QString, sheet);
    QFETCH(QString, mode);
    QFETCH(QJsonArray, prices);
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta.xml"), "proposta.xml");
    const Run run = runTool({"import", file, sheetFixture(sheet), "--mode", mode});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // An empty stderr means the import printed no warning either, not merely that it succeeded.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(pricesOf(file), prices);
}

// Without --sheet, the import takes the workbook's first sheet with an item column and names the
// other candidate on the first output line. --sheet then picks a sheet by name.
void TestSheet::importsTheSheetOfAWorkbookItNames()
{
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta.xml"), "proposta.xml");
    const Run first = runTool({"import", file, sheetFixture("pasta.xlsx")});
    QVERIFY2(first.exitCode == 0, first.err.constData());
    QCOMPARE(QString::fromUtf8(first.out).split('\n')[0],
             "Planilha \"Itens\" (também com a coluna Item: \"Outra\"; escolha com --sheet).");
    // This second import runs on the file the first one already changed. Outra touches only item
    // 2, which goes from 5 / 15 to 6 / 18 because its quantity is 3, so no row counts as
    // unchanged.
    const Run chosen = runTool({"import", file, sheetFixture("pasta.ods"), "--sheet", "Outra"});
    QVERIFY2(chosen.exitCode == 0, chosen.err.constData());
    QCOMPARE(chosen.out, QByteArray("1 itens alterados, 0 sem alteração.\n"));
    // Index 1 is item 2 in file order.
    QCOMPARE(pricesOf(file)[1], QJsonValue(row(6, 18)));
}

void TestSheet::importRefusesBadRowsAndWritesNothing()
{
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta.xml"), "proposta.xml");
    const QByteArray before = bytesOf(file);
    const Run run = runTool({"import", file, sheetFixture("precos_ruins.csv")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(QString::fromUtf8(run.err),
             QString("linha 2: o valor \"abc\" não é um número\n"
                     "linha 3: o valor \"-5,00\" é negativo\n"
                     "linha 4: o valor \"2.5\" usa ponto como separador decimal; use vírgula\n"
                     "linha 6: a proposta não tem o item 99\n"
                     "Nada foi gravado: 3 linha(s) recusada(s), 1 item(ns) que a proposta "
                     "não tem.\n"));
    // A total row is reported on stdout as ignored and is counted neither as refused nor as
    // missing.
    QCOMPARE(QString::fromUtf8(run.out),
             QString("linha 8: ignorada: linha de total (\"Total\")\n"));
    QCOMPARE(bytesOf(file), before);
}

// Items 1001 to 3000 are all missing from the proposal. Only the first 50 are listed, then a count
// of the rest, then the summary.
void TestSheet::importListsAtMostFiftyRows()
{
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta.xml"), "proposta.xml");
    const QByteArray before = bytesOf(file);
    std::string sheet = "Item;Valor\r\n";
    for (int item = 1001; item <= 3000; ++item)
        sheet += std::to_string(item) + ";1\r\n";
    const QString path = dir.filePath("precos.csv");
    testsupport::writeFile(path.toStdString(), sheet);
    const Run run = runTool({"import", file, path});
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    // 50 listed lines, one "e mais" line and the summary make 52 lines. The other 2000 − 50 = 1950
    // items are only counted.
    QCOMPARE(lines.size(), 52);
    QCOMPARE(lines[0], "linha 2: a proposta não tem o item 1001");
    QCOMPARE(lines[49], "linha 51: a proposta não tem o item 1050");
    QCOMPARE(lines[50], "e mais 1950 linhas");
    QCOMPARE(lines[51], "Nada foi gravado: 0 linha(s) recusada(s), 2000 item(ns) que a proposta "
                        "não tem.");
    QCOMPARE(bytesOf(file), before);
}

// Exporting a sheet and importing it unedited must change nothing. The numbers the export writes
// must read back as the same values, so all 8 items count as unchanged and no byte of the proposal
// moves. This holds even with the missing, zero and negative prices this fixture holds.
void TestSheet::importOfAnUntouchedExportWritesNothing()
{
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta_problemas.xml"), "proposta.xml");
    const QByteArray before = bytesOf(file);
    const QString sheet = dir.filePath("itens.csv");
    QCOMPARE(runTool({"export", file, sheet}).exitCode, 0);
    const Run run = runTool({"import", file, sheet});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, QByteArray("0 itens alterados, 8 sem alteração.\n"));
    QCOMPARE(bytesOf(file), before);
}

void TestSheet::importsIntoTheChosenProposal()
{
    QTemporaryDir dir;
    const QString file = copyOf(
        dir, QString::fromStdString(testsupport::fixture("tool/three_proposals.xml")), "tres.xml");
    const QJsonArray first = pricesOf(file, 0);
    const QString sheet = dir.filePath("precos.csv");
    testsupport::writeFile(sheet.toStdString(), "Item;Valor\r\n5;7,5\r\n");
    const Run run = runTool({"import", file, sheet, "--proposal", "2"});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(pricesOf(file, 2), (QJsonArray{row(7.5, 15)}));
    // Proposal 0, read before the import, must come out identical.
    QCOMPARE(pricesOf(file, 0), first);
}

void TestSheet::failsWithoutTouchingTheFile_data()
{
    QTest::addColumn<QStringList>("args"); // after the command and the proposal file
    QTest::addColumn<QByteArray>("sheet"); // written to precos.csv; empty: none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // A minimal valid sheet with LF line ends, so each row below that uses it fails only for its
    // own reason.
    const QByteArray prices = "Item;Valor\n1;2\n";
    // No sheet bytes are given, so no precos.csv exists, and falta.csv is missing as well.
    QTest::newRow("sheet missing") << QStringList{"import", "falta.csv"} << QByteArray() << 1
                                   << "Não foi possível ler a planilha";
    // These six bytes are taken as the start of a workbook despite the .csv name. Because the data
    // is cut short, the workbook is reported as damaged.
    QTest::newRow("a damaged workbook")
        << QStringList{"import", "precos.csv"} << QByteArray("PK\x03\x04\x14\0", 6) << 1
        << "A pasta de trabalho está danificada";
    // Workbooks are known by their bytes, whatever their name.
    QTest::newRow("a sheet the workbook lacks")
        << QStringList{"import", "precos.csv", "--sheet", "Preços"}
        << bytesOf(sheetFixture("pasta.ods")) << 1
        << "não tem a planilha \"Preços\" (tem \"Capa\", \"Itens\", \"Outra\")";
    // --sheet only applies to workbooks, so asking it of a CSV is refused.
    QTest::newRow("a sheet asked of a CSV")
        << QStringList{"import", "precos.csv", "--sheet", "Itens"} << prices << 1
        << "--sheet vale só para pastas de trabalho";
    // The Capa sheet exists but has no item column.
    QTest::newRow("a workbook without an item column")
        << QStringList{"import", "precos.csv", "--sheet", "Capa"}
        << bytesOf(sheetFixture("pasta.xlsx")) << 1 << "não tem a coluna \"Item\"";
    // A sheet without an item column cannot be matched to the proposal's items.
    QTest::newRow("no item column") << QStringList{"import", "precos.csv"}
                                    << QByteArray("Produto;Valor\n1;2\n") << 1 << "coluna \"Item\"";
    // Total mode needs a "Valor Total" column, and this sheet has only unit prices.
    QTest::newRow("total mode, unit prices only")
        << QStringList{"import", "precos.csv", "--mode", "total"} << prices << 1
        << "coluna \"Valor Total\"";
    // An unclosed quote is reported with the line where its row starts.
    QTest::newRow("quote left open") << QStringList{"import", "precos.csv"}
                                     << QByteArray("Item;Valor\n1;\"2\n") << 1 << "linha 2";
    // A price column passed over would leave every price as it was.
    QTest::newRow("a price column it does not recognise")
        << QStringList{"import", "precos.csv"}
        << QByteArray("Item;Valor Estimado;Valor Unit.\n1;3,00;2,00\n") << 2
        << "a coluna \"Valor Estimado\" (B) parece ser de preços";
    // The header comes as UTF-8 bytes, and the message quotes it decoded, together with its column
    // letter.
    QTest::newRow("amounts under a header it does not recognise")
        << QStringList{"import", "precos.csv"}
        << QByteArray("Item;Marca;Cota\xC3\xA7\xC3\xA3o\n1;Bic;2,50\n") << 2
        << "a coluna \"Cotação\" (C) parece ser de preços";
    // The third header is empty, so the column is named only by its letter.
    QTest::newRow("no header over amounts")
        << QStringList{"import", "precos.csv"} << QByteArray("Item;Marca;\n1;Bic;2,50\n") << 2
        << "a coluna C, sem título, parece ser de preços";
    // Here the unrecognised column is the only one holding prices, and the expected exit code is 1
    // rather than the 2 of the rows above.
    QTest::newRow("only a price column it does not recognise")
        << QStringList{"import", "precos.csv"}
        << QByteArray("Item;Pre\xC3\xA7o M\xC3\xA1ximo\n1;2,00\n") << 1
        << "a coluna \"Preço Máximo\" (B) parece ser de preços";
    // The proposal fixture has no proposal at index 3.
    QTest::newRow("no such proposal") << QStringList{"import", "precos.csv", "--proposal", "3"}
                                      << prices << 2 << "não tem a proposta 3";
    // An unknown mode, an option with no value, an unknown option and an extra argument to check
    // all print the usage text and exit with 2.
    QTest::newRow("unknown mode") << QStringList{"import", "precos.csv", "--mode", "half"} << prices
                                  << 2 << "Uso:";
    QTest::newRow("option without value")
        << QStringList{"import", "precos.csv", "--mode"} << prices << 2 << "Uso:";
    QTest::newRow("unknown option")
        << QStringList{"export", "saida.csv", "--brand", "on"} << prices << 2 << "Uso:";
    QTest::newRow("check takes no sheet")
        << QStringList{"check", "precos.csv"} << prices << 2 << "Uso:";
    // "falta/saida.csv" becomes a path in a subfolder that does not exist, so the export cannot
    // write its sheet.
    QTest::newRow("export into a missing folder")
        << QStringList{"export", "falta/saida.csv"} << QByteArray() << 1
        << "Não foi possível gravar a planilha";
}

// The exit status must match exactly, while the message only has to appear somewhere in stderr.
// Whatever the failure, the proposal copy must keep its bytes.
void TestSheet::failsWithoutTouchingTheFile()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, sheet);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString file = copyOf(dir, sheetFixture("proposta.xml"), "proposta.xml");
    const QByteArray before = bytesOf(file);
    // An empty sheet value writes no file.
    if (!sheet.isEmpty())
        testsupport::writeFile(dir.filePath("precos.csv").toStdString(), sheet.toStdString());
    // The command comes first and the proposal copy second. Every later argument ending in ".csv"
    // becomes a path inside the temporary folder, and the rest are passed as given.
    QStringList command{args[0], file};
    for (const QString &a : args.mid(1))
        command << (a.endsWith(".csv") ? dir.filePath(a) : a);
    const Run run = runTool(command);
    QCOMPARE(run.exitCode, status);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    QCOMPARE(bytesOf(file), before);
}

// check exits with 3 when it finds anything and writes its findings only to stdout. Item 7's
// warning compares 300,00 with the median 2,625 of the other UN items: 300 / 2,625 ≈ 114.3,
// reported as 114. Item 8's total of 99,00 differs from 10 × 2,75 = 27,50.
void TestSheet::checkListsWhatAnOfficerWouldQuestion()
{
    const Run run = runTool({"check", sheetFixture("proposta_problemas.xml")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts),
             QStringList({
                 "Erro: Fornecedor: campo obrigatório \"Nome\" vazio",
                 "Erro: Fornecedor: CNPJ com dígitos verificadores errados "
                 "(\"11.222.333/0001-82\")",
                 "Erro: Fornecedor: CEP incompleto (\"13480-\")",
                 "Erro: Item 1: falta a marca, que o órgão pede",
                 "Erro: Item 2: sem preço unitário",
                 "Erro: Item 3: preço unitário zero",
                 "Erro: Item 4: preço unitário negativo (-3,00)",
                 "Aviso: Item 7: preço unitário 300,00 é 114 vezes maior que a mediana (2,625) "
                 "dos outros itens em UN; confira se não houve erro de digitação",
                 "Aviso: Item 8: valor total 99,00 não confere com 10 × 2,75 = 27,50",
             }));
}

// A proposal with no findings exits with 0 and writes nothing to either stream.
void TestSheet::checkOfACompleteProposalIsSilent()
{
    const Run run = runTool({"check", sheetFixture("proposta_em_ordem.xml")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, QByteArray());
}

// With several proposals, every line names its proposal by 0-based index right after the severity.
// all_of rejects any line that lacks that prefix.
void TestSheet::checkNamesTheProposalWhenThereAreSeveral()
{
    const Run run = runTool(
        {"check", QString::fromStdString(testsupport::fixture("tool/three_proposals.xml"))});
    QCOMPARE(run.exitCode, 3);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QVERIFY(lines.contains("Erro: proposta 0: Item 2: sem preço unitário"));
    QVERIFY(lines.contains("Erro: proposta 2: Item 5: preço unitário zero"));
    QVERIFY(lines.contains("Erro: proposta 1: Fornecedor: campo obrigatório \"Nome\" vazio"));
    QVERIFY(std::all_of(lines.begin(), lines.end(), [](const QString &l) {
        return l.startsWith("Erro: proposta ") || l.startsWith("Aviso: proposta ");
    }));
}

// None of the 2000 items has a price, and the supplier has only its name. The supplier's eight
// empty fields come first, then items 1 to 42 fill the remaining listed lines, and 8 + 2000 − 50 =
// 1958 findings are only counted. Unlike import, check prints no summary line, so there are 51
// lines in all.
void TestSheet::checkListsAtMostFiftyFindings()
{
    std::vector<testsupport::ItemSpec> items;
    for (int i = 1; i <= 2000; ++i)
        items.push_back(testsupport::item(std::to_string(i)));
    QTemporaryDir dir;
    const QString file = dir.filePath("muitos.xml");
    testsupport::writeFile(file.toStdString(), testsupport::proposalFile(
                                                   testsupport::propostaXml(items, "Fornecedor")));
    const Run run = runTool({"check", file});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QByteArray());
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 51);
    // Eight fields of the supplier are empty, then each item lacks its price.
    QCOMPARE(lines[49], "Erro: Item 42: sem preço unitário");
    QCOMPARE(lines[50], "e mais 1958 linhas");
}

// No GUI is needed, since the tool runs as a separate process.
QTEST_GUILESS_MAIN(TestSheet)
#include "test_sheet.moc"
