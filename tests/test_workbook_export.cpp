// orcavix-tool export to a fill-in workbook, read back by an independent
// reader (openpyxl, tests/workbook.py) as a spreadsheet program would see it,
// filled there and imported again.
#include "tests/testsupport.h"
#include "tests/tool_run.h"
#include "tests/workbook_facts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {

using Run = testsupport::ToolRun;
using testsupport::runTool;
using testsupport::workbookFacts;
// cell(facts, r, c) takes a 1-based row, with the header as row 1, and a column letter, while
// facts["cells"] itself counts rows from 0.
constexpr auto cell = &testsupport::workbookCell;

// Built once at static initialisation; each test copies it before the tool may change it.
const QString Fixture = QString::fromStdString(testsupport::fixture("sheet/proposta.xml"));

// Valor, ValorTotal and Marca of each item, in file order.
QJsonArray pricesOf(const QString &file)
{
    // Runs the tool's dump and keeps only the first proposal's Itens, in the order the file holds
    // them.
    const Run run = runTool({"dump", file});
    QJsonArray out;
    for (const QJsonValue &item :
         QJsonDocument::fromJson(run.out)["proposals"][0]["Itens"].toArray())
        out.append(QJsonArray{item["Valor"], item["ValorTotal"], item["Marca"]});
    return out;
}

QString copyOfFixture(const QTemporaryDir &dir)
{
    // The copy in dir is the one export and import work on, so the fixture itself is never
    // written.
    return testsupport::copyInto(dir, Fixture, "proposta.xml");
}

} // namespace

class TestWorkbookExport : public QObject
{
    Q_OBJECT

private slots:
    void writesAFillInWorkbook_data();
    void writesAFillInWorkbook();
    void importingTheFilledWorkbookChangesExactlyTheTypedCells_data();
    void importingTheFilledWorkbookChangesExactlyTheTypedCells();
    void calcKeepsTheLockedCellsAndImportsUnchanged();
    void failedExportLeavesNoFile();
    void aBrazilianLocaleWritesTheSameWorkbook();
};

void TestWorkbookExport::writesAFillInWorkbook_data()
{
    // "other" is a formula template whose %1 becomes the row number, for the column the tool
    // computes rather than the one to type in.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("typed"); // the unlocked price column
    QTest::addColumn<QString>("other");
    // In unit mode the unit price E is typed and F = D × E; in total mode F is typed and E = F /
    // D.
    QTest::newRow("unit mode by default") << QStringList{} << "itens.xlsx" << 'E' << "=D%1*E%1";
    // The capitalised name checks that the .xlsx extension is recognised regardless of case.
    QTest::newRow("unit mode, name in capitals")
        << QStringList{"--mode", "unit"} << "ITENS.XLSX" << 'E' << "=D%1*E%1";
    QTest::newRow("total mode") << QStringList{"--mode", "total"} << "itens.xlsx" << 'F'
                                << "=F%1/D%1";
}

void TestWorkbookExport::writesAFillInWorkbook()
{
    QFETCH(QStringList, options);
    QFETCH(QString, name);
    QFETCH(char, typed);
    QFETCH(QString, other);
    QTemporaryDir dir;
    const QString file = copyOfFixture(dir);
    const QString book = dir.filePath(name);
    const Run run = runTool(QStringList{"export", file, book} + options);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, QByteArray("4 itens exportados.\n"));
    const QJsonObject facts = workbookFacts(book);
    QVERIFY(!facts.isEmpty());

    QCOMPARE(facts["sheets"].toArray(), QJsonArray{"Proposta"});
    // Freezing at A2 keeps the header row in view.
    QCOMPARE(facts["freeze"].toString(), QString("A2"));
    // The sheet is protected but has no password, so a user can still unprotect it.
    QVERIFY(facts["protected"].toBool());
    QVERIFY(facts["password"].isNull());

    // The CSV export's header, so the import finds the columns.
    QJsonArray header;
    // Row 0 of facts["cells"] is the header row.
    for (const QJsonValue &c : facts["cells"][0].toArray())
        header.append(c["value"]);
    QCOMPARE(header, (QJsonArray{"Item", "Descrição", "Unidade", "Quantidade", "Valor Unitário",
                                 "Valor Total", "Marca Solicitada", "Marca"}));

    // Items 1 and 3 ask for a brand; item 2 holds 5 and 15; item 4's
    // quantity is 2,5.
    const QJsonArray items = facts["cells"].toArray();
    QCOMPARE(items.size(), 6); // header, 4 items, total
    std::set<QString> unlocked;
    // Every cell from A1 to H6 that is not locked is collected as a name such as "E3".
    for (int r = 1; r <= items.size(); ++r)
        for (char c = 'A'; c <= 'H'; ++c)
            if (!cell(facts, r, c)["locked"].toBool())
                unlocked.insert(QString("%1%2").arg(c).arg(r));
    // Only the typed price of each of the four items, plus the brand cells of the two items that
    // ask for one, may be edited.
    const std::set<QString> expected{QString("%1%2").arg(typed).arg(2),
                                     QString("%1%2").arg(typed).arg(3),
                                     QString("%1%2").arg(typed).arg(4),
                                     QString("%1%2").arg(typed).arg(5),
                                     "H2",
                                     "H4"};
    QCOMPARE(unlocked, expected);

    const char otherCol = typed == 'E' ? 'F' : 'E';
    for (int r = 2; r <= 5; ++r) {
        QCOMPARE(cell(facts, r, 'A')["value"].toInt(), r - 1);
        QCOMPARE(cell(facts, r, 'A')["type"].toString(), QString("n"));
        QVERIFY(cell(facts, r, 'B')["wrap"].toBool());
        // For example, in unit mode row 3 must hold "=D3*E3".
        QCOMPARE(cell(facts, r, otherCol)["value"].toString(), other.arg(r));
        QCOMPARE(cell(facts, r, otherCol)["type"].toString(), QString("f"));
        for (char c : {'E', 'F'})
            QCOMPARE(cell(facts, r, c)["format"].toString(), QString("\"R$\" #,##0.00##"));
    }
    QCOMPARE(cell(facts, 3, 'D')["value"].toDouble(), 3.0);
    // Item 2 has quantity 3, so its typed unit price 5 and its line total 15 agree.
    QCOMPARE(cell(facts, 3, typed)["value"].toDouble(), typed == 'E' ? 5.0 : 15.0);
    // Item 1 has no price yet, so its typed cell is left empty.
    QVERIFY(cell(facts, 2, typed)["value"].isNull());
    QCOMPARE(cell(facts, 5, 'D')["value"].toDouble(), 2.5);
    // A fractional quantity gets decimal places in its format, while the whole quantity in D4
    // shows none.
    QCOMPARE(cell(facts, 5, 'D')["format"].toString(), QString("#,##0.0###"));
    QCOMPARE(cell(facts, 4, 'D')["format"].toString(), QString("#,##0"));
    // A description a spreadsheet would take for a formula stays a text.
    QCOMPARE(cell(facts, 4, 'B')["value"].toString(), QString("=HIPERLINK(\"x\")"));
    // Type "s" is what keeps a spreadsheet from evaluating the leading "=".
    QCOMPARE(cell(facts, 4, 'B')["type"].toString(), QString("s"));
    // Line breaks as spreadsheets keep them in a cell.
    QCOMPARE(cell(facts, 2, 'B')["value"].toString(),
             QString("Caneta esferográfica \"azul\"; ponta média\nCaixa com 50"));
    QCOMPARE(cell(facts, 2, 'G')["value"].toString(), QString("Sim"));
    QCOMPARE(cell(facts, 3, 'G')["value"].toString(), QString("Não"));

    QCOMPARE(cell(facts, 6, 'A')["value"].toString(), QString("Total"));
    // The total sums the line totals of the four item rows, F2 to F5.
    QCOMPARE(cell(facts, 6, 'F')["value"].toString(), QString("=SUM(F2:F5)"));

    // Every column shows its header and texts; descriptions wrap beyond 60.
    const QJsonObject widths = facts["widths"].toObject();
    // Only text cells (type "s") in rows 1 to 5 count toward a column's longest line, with each
    // line of a multi-line text counted on its own. The minimum width asked for is capped at 60.
    for (char c = 'A'; c <= 'H'; ++c) {
        const QString column(c);
        int longest = 0;
        for (int r = 1; r <= 5; ++r) {
            const QJsonValue v = cell(facts, r, c)["value"];
            if (v.isString() && cell(facts, r, c)["type"] == "s")
                for (const QString &line : v.toString().split('\n'))
                    longest = std::max<int>(longest, line.size());
        }
        QVERIFY2(widths[column].toDouble() >= std::min(longest, 60),
                 qPrintable(column + " " + QString::number(widths[column].toDouble())));
    }
}

void TestWorkbookExport::importingTheFilledWorkbookChangesExactlyTheTypedCells_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QJsonArray>("prices"); // after the import
    const QJsonValue null;
    // In file order: item 2 already holds 5 and 15, and the other items have no price; no item has
    // a brand.
    const QJsonArray untouched{QJsonArray{null, null, ""}, QJsonArray{5, 15, ""},
                               QJsonArray{null, null, ""}, QJsonArray{null, null, ""}};
    QTest::newRow("nothing typed") << "unit" << QStringList{} << untouched;
    // Item 1 at 1,25 × 12 gives 15. Item 4 at 4,1234 × 2,5 gives 10,3085. H4 is item 3's brand.
    QTest::newRow("unit prices and a brand")
        << "unit" << QStringList{"E2=1,25", "E5=4,1234", "H4=Chamex"}
        << QJsonArray{QJsonArray{1.25, 15, ""}, QJsonArray{5, 15, ""},
                      QJsonArray{null, null, "Chamex"}, QJsonArray{4.1234, 10.3085, ""}};
    // Item 2's line total 18 over quantity 3 gives 6, and item 3's 8000 over quantity 400 gives
    // 20. H2 is item 1's brand.
    QTest::newRow("line totals") << "total" << QStringList{"F3=18", "F4=8000", "H2=Bic"}
                                 << QJsonArray{QJsonArray{null, null, "Bic"}, QJsonArray{6, 18, ""},
                                               QJsonArray{20, 8000, ""},
                                               QJsonArray{null, null, ""}};
}

void TestWorkbookExport::importingTheFilledWorkbookChangesExactlyTheTypedCells()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, typed);
    QFETCH(QJsonArray, prices);
    QTemporaryDir dir;
    const QString file = copyOfFixture(dir);
    const QByteArray before = testsupport::readBytes(file);
    const QString book = dir.filePath("itens.xlsx"), sheet = dir.filePath("itens.csv");
    const Run exported = runTool({"export", file, book, "--mode", mode});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());
    bool ok = false;
    // The script types the given cells into the workbook, as "cell=value" pairs, and saves it as
    // the CSV at sheet; ok reports whether it ran.
    testsupport::workbookScript(QStringList{"fill", book, sheet} + typed, ok);
    QVERIFY(ok);
    // The mode must match the export's, since it decides which column is read as typed.
    const Run imported = runTool({"import", file, sheet, "--mode", mode});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    // The total row is passed over, and said.
    QVERIFY2(imported.out.contains(": ignorada: linha de total (\"Total\")"),
             imported.out.constData());
    QCOMPARE(pricesOf(file), prices);
    if (typed.isEmpty())
        QCOMPARE(testsupport::readBytes(file), before);
}

// LibreOffice Calc (libreoffice-calc-nogui) saves the workbook again as a
// workbook and as a CSV file, as a supplier's spreadsheet program would.
void TestWorkbookExport::calcKeepsTheLockedCellsAndImportsUnchanged()
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        QSKIP("LibreOffice Calc (soffice) is not installed");
    QTemporaryDir dir;
    const QString file = copyOfFixture(dir);
    const QByteArray before = testsupport::readBytes(file);
    const QString book = dir.filePath("itens.xlsx");
    const Run exported = runTool({"export", file, book});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());
    const auto calc = [&](const QString &to, const QString &outDir) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A separate profile keeps this run from sharing, or being blocked by, a Calc the user
        // already has open.
        env.insert("HOME", dir.filePath("calc-home")); // a profile of its own
        // Cells saved as a Brazilian Calc shows them.
        env.insert("LANG", "pt_BR.UTF-8");
        env.insert("LC_ALL", "pt_BR.UTF-8");
        process.setProcessEnvironment(env);
        process.start(soffice, {"--headless", "--convert-to", to, "--outdir", outDir, book});
        // Each conversion may take up to two minutes and must exit with 0.
        return process.waitForFinished(120000) && process.exitCode() == 0;
    };
    QVERIFY(calc("xlsx", dir.filePath("calc")));
    // ";", UTF-8.
    QVERIFY(calc("csv:Text - txt - csv (StarCalc):59,34,76,1", dir.path() + "/csv"));

    const QJsonObject original = workbookFacts(book);
    const QJsonObject saved = workbookFacts(dir.filePath("calc/itens.xlsx"));
    QVERIFY(saved["protected"].toBool());
    QVERIFY(saved["password"].isNull());
    for (int r = 1; r <= 6; ++r)
        for (char c = 'A'; c <= 'H'; ++c)
            QCOMPARE(cell(saved, r, c)["locked"], cell(original, r, c)["locked"]);
    QCOMPARE(cell(saved, 4, 'B')["type"].toString(), QString("s"));
    // The formula is still a formula after Calc saves it.
    QCOMPARE(cell(saved, 3, 'F')["value"].toString(), QString("=D3*E3"));

    // Since nothing was typed, importing Calc's CSV must leave the proposal unchanged.
    const Run imported = runTool({"import", file, dir.filePath("csv/itens.csv")});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    QCOMPARE(testsupport::readBytes(file), before);
}

void TestWorkbookExport::failedExportLeavesNoFile()
{
    QTemporaryDir dir;
    const QString file = copyOfFixture(dir);
    const QString temporary = dir.filePath("tmp");
    QVERIFY(QDir().mkpath(temporary));
    const QString out = dir.filePath("saida");
    QVERIFY(QDir().mkpath(out));
    testsupport::ToolStart start;
    start.environment = QProcessEnvironment::systemEnvironment();

    // The workbook is made in the temporary folder and leaves nothing there.
    start.environment.insert("TMPDIR", temporary);
    Run run = runTool({"export", file, out + "/itens.xlsx"}, start);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    // No temporary folder: no workbook, and why in Portuguese.
    QVERIFY(QFile::remove(out + "/itens.xlsx"));
    // The folder "falta" is never created, so building the workbook fails.
    start.environment.insert("TMPDIR", dir.filePath("falta"));
    run = runTool({"export", file, out + "/itens.xlsx"}, start);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith("Não foi possível montar a pasta de trabalho: "),
             run.err.constData());
    // englishWords lists any English words in the text; the error must be all Portuguese.
    QCOMPARE(testsupport::englishWords(run.err), QStringList());
    // Not even a partial workbook is left where the output was asked for.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// The workbook's numbers (column widths, prices) are written with points
// whatever the locale: a Brazilian one writes the same parts as C does.
void TestWorkbookExport::aBrazilianLocaleWritesTheSameWorkbook()
{
    QTemporaryDir dir;
    // The machine may lack the Brazilian locale: compiled for the test.
    QVERIFY(QDir().mkpath(dir.filePath("locale")));
    QProcess localedef;
    localedef.start("localedef",
                    {"-i", "pt_BR", "-f", "UTF-8", dir.filePath("locale/pt_BR.UTF-8")});
    // The compiled locale goes under dir/locale, and LOCPATH below points the C library there.
    QVERIFY(localedef.waitForFinished(60000) && localedef.exitCode() == 0);
    const QString file = copyOfFixture(dir);
    const auto partsUnder = [&](const QString &locale) {
        testsupport::ToolStart start;
        start.environment = QProcessEnvironment::systemEnvironment();
        start.environment.insert("LOCPATH", dir.filePath("locale"));
        start.environment.insert("LC_ALL", locale);
        const QString book = dir.filePath(locale + ".xlsx");
        const Run run = runTool({"export", file, book}, start);
        // On failure the error text is returned instead, so the comparison fails and shows why.
        if (run.exitCode != 0)
            return QByteArray(run.err);
        // Every part but the time it was made.
        QProcess python;
        // The parts are joined in sorted name order, skipping docProps/core.xml, which holds the
        // creation time and so differs between runs.
        python.start("python3", {"-c",
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "for n in sorted(z.namelist()):\n"
                                 "    if n != 'docProps/core.xml':\n"
                                 "        sys.stdout.buffer.write(z.read(n))\n",
                                 book});
        python.waitForFinished(60000);
        return python.readAllStandardOutput();
    };
    const QByteArray c = partsUnder("C.UTF-8");
    // Under C the column width is written with a decimal point.
    QVERIFY(c.contains("width=\"6.7109375\""));
    // Under pt_BR every byte must be the same, so no number picked up a comma.
    QCOMPARE(partsUnder("pt_BR.UTF-8"), c);
}

QTEST_GUILESS_MAIN(TestWorkbookExport)
#include "test_workbook_export.moc"
