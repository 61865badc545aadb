// The printed proposal: layout rules and print-time rules, asserted on the
// pages' drawing operations with a fixed-width measurer.
#include "desktop/fonts.h"
#include "proposal/tables/field_names.h"
#include "report/proposta_report.h"
#include "report/report_output.h"
#include "tests/testsupport.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <map>

using namespace report;
using testsupport::ItemSpec;

namespace {

// Every character 1 mm wide, lines 3 mm apart, whatever the font.
class FixedWidthMeasurer : public TextMeasurer
{
public:
    // A box w units wide holds floor(w / 100) characters under this measurer, so wrapping points
    // can be counted by hand: the 7832-wide description box holds 78 characters and a 79th would
    // need 7900.
    int width(const FontSpec &, const QString &text) const override
    {
        return 100 * static_cast<int>(text.size());
    }
    // Equal to LineHeight below, so each extra wrapped line adds exactly 300 to a row's height.
    int lineHeight(const FontSpec &) const override { return 300; }
    int ascent(const FontSpec &) const override { return 240; }
};

// Must match FixedWidthMeasurer::lineHeight; a grown row is checked as RowHeight plus extraLines
// times this.
constexpr int LineHeight = 300;
// Height of an item row with one line of text, in the same hundredths of a millimetre as the page
// size 21000 x 29700.
constexpr int RowHeight = 423;
// Page 1's first row lies 423 lower, one row height, than the first row on every later page at
// LaterPageRowsTop.
constexpr int FirstPageRowsTop = 4783;
constexpr int LaterPageRowsTop = 4360;

// Keeps only Text operations whose name matches exactly, in drawing order, so front() is the first
// drawn and index i is the i-th row for a detail field; rules and other kinds with the same name
// are left out.
std::vector<const DrawOp *> opsNamed(const Page &page, const char *name)
{
    std::vector<const DrawOp *> out;
    for (const DrawOp &op : page.ops)
        if (std::strcmp(op.name, name) == 0 && op.kind == DrawOp::Kind::Text)
            out.push_back(&op);
    return out;
}

// Zero means the field drew no text operation at all on that page.
int count(const Page &page, const char *name)
{
    return static_cast<int>(opsNamed(page, name).size());
}

// The one text of `name` on the page; empty when none.
QString textOf(const Page &page, const char *name)
{
    const auto ops = opsNamed(page, name);
    // A wrapped text comes back with its lines joined by '\n', so a one-line field compares
    // directly with a QString; only the first matching operation is read.
    return ops.empty() ? QString() : ops.front()->texts().join(u'\n');
}

// ItemSpec::descBase64 takes base64 of the Latin-1 bytes, so test descriptions keep to Latin-1, as
// "Descrição" does.
QByteArray base64(const QString &text)
{
    return text.toLatin1().toBase64();
}

// Quantity is always "1" and unit price and line total are both valor, so each item adds valor to
// the total; with the default "2", n items total 2n reais, e.g. 3 items give "(seis reais)".
ItemSpec pricedItem(int number, const QString &desc = "Item", const QString &valor = "2")
{
    ItemSpec i =
        testsupport::item(std::to_string(number), "1", valor.toStdString(), valor.toStdString());
    i.descBase64 = base64(desc).toStdString();
    return i;
}

// Items numbered 1 to count with distinct descriptions; count 0 gives an empty item table.
std::vector<ItemSpec> pricedItems(int count)
{
    std::vector<ItemSpec> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(pricedItem(i, QString("Produto %1").arg(i)));
    return items;
}

// A proposal with supplier fields replaced as given ("Tipo" -> "J").
std::string proposal(const std::vector<ItemSpec> &items,
                     const std::vector<std::pair<std::string, std::string>> &supplier = {})
{
    // The generated XML holds supplier fields as empty elements such as <Tipo></Tipo>; each field
    // asked for must be present in that form, and only its first occurrence is filled.
    std::string x = testsupport::propostaXml(items, "Fornecedor Teste");
    for (const auto &[field, value] : supplier) {
        const std::string empty = "<" + field + "></" + field + ">";
        // Replacing in place leaves the rest of the document as it was, so fields later in the
        // list are still found empty.
        x.replace(x.find(empty), empty.size(), "<" + field + ">" + value + "</" + field + ">");
    }
    return testsupport::proposalFile(x);
}

} // namespace

// Each slot writes a proposal into the shared workspace, lays it out with TPropostaReport and
// asserts on the named drawing operations of the pages; each *_data slot supplies rows that QTest
// feeds to the slot of the same name without the suffix.
class TestReport : public QObject
{
    Q_OBJECT

    testsupport::Workspace *m_ws = nullptr;

    // Mapping directory, measurer factory, clock and file name are all set before OpenProposal;
    // the brand column is switched after it. Tests that need real font widths reset the measurer
    // factory on the returned report.
    std::unique_ptr<TPropostaReport> openReport(const std::string &file, bool brand = false)
    {
        auto r = std::make_unique<TPropostaReport>();
        r->setMappingDirectory(QString::fromStdString(m_ws->dir()));
        r->setMeasurerFactory([] { return std::make_unique<FixedWidthMeasurer>(); });
        // A fixed clock keeps sysDataHora predictable; dateAndTime replaces it per row to reach
        // the midnight case.
        r->setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(9, 5, 3)); });
        r->ProposalFile = QString::fromStdString(file);
        r->OpenProposal();
        r->setBrandColumn(brand);
        return r;
    }

    // The report object is dropped once layout returns; only the pages are kept.
    std::vector<Page> pagesOf(const std::string &bytes, bool brand = false)
    {
        return openReport(m_ws->writeProposal(bytes), brand)->layOutPages();
    }

private slots:
    // Runs once before all slots; the workspace made here is shared by every test and deleted only
    // in cleanupTestCase.
    void initTestCase()
    {
        // Brazilian Portuguese gives the '.' thousands and ',' decimal separators that every
        // expected number here uses, e.g. "1.234,4".
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Installed before any report measures text with the real fonts.
        fonts::installSubstitutions();
        m_ws = new testsupport::Workspace;
    }
    void cleanupTestCase() { delete m_ws; }

    // Worked from the geometry: the footer starts at 29700 - 1000 - 423 = 28277; row 55 on page 1
    // ends at 4783 + 55 x 423 = 28048 and a 56th would end at 28471, so 55 fit, and later pages
    // start 423 higher and hold 56. The summary after 50 rows starts at 25933 and after 51 at
    // 26356, so its band is taller than 1921 and at most 2344 units.
    void rowsFillPages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<int>("summaryPage");
        // Even with no rows, page 1 carries the header and the summary.
        QTest::newRow("none") << 0 << QList<int>{0} << 1;
        QTest::newRow("summary fits") << 10 << QList<int>{10} << 1;
        QTest::newRow("summary just fits") << 50 << QList<int>{50} << 1;
        // All 51 rows still fit on page 1, but the summary does not, so page 2 holds the summary
        // and no rows.
        QTest::newRow("summary just misses") << 51 << QList<int>{51, 0} << 2;
        QTest::newRow("55 fill page 1, summary moves") << 55 << QList<int>{55, 0} << 2;
        QTest::newRow("56th on page 2") << 56 << QList<int>{55, 1} << 2;
        // 55 + 56 = 111 rows fill two pages; the 112th goes alone onto page 3 with the summary
        // after it.
        QTest::newRow("56 on later pages") << 112 << QList<int>{55, 56, 1} << 3;
    }
    // Per page: row count and gapless positions, page number and title on every page, the header
    // label on page 1 only, and the summary labels on the summary page only.
    void rowsFillPages()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(int, summaryPage);
        const auto pages = pagesOf(proposal(pricedItems(rows)));
        QCOMPARE(static_cast<int>(pages.size()), rowsPerPage.size());
        for (size_t p = 0; p < pages.size(); ++p) {
            const Page &page = pages[p];
            const auto items = opsNamed(page, "QRDBText3");
            QCOMPARE(static_cast<int>(items.size()), rowsPerPage[p]);
            // Rows follow one another without gaps from the top of the item area.
            const int top = p == 0 ? FirstPageRowsTop : LaterPageRowsTop;
            for (size_t i = 0; i < items.size(); ++i)
                QCOMPARE(items[i]->box.top(), top + static_cast<int>(i) * RowHeight);
            QCOMPARE(textOf(page, "SysPag"), QString("Pagina:%1").arg(p + 1));
            // One row height above the 1000-unit bottom margin, the same on every page.
            QCOMPARE(opsNamed(page, "SysPag").front()->box.top(), 29700 - 1000 - 423);
            QCOMPARE(textOf(page, "QRSysData1"), TPropostaReport::ReportTitle);
            QCOMPARE(count(page, "QRLabel7"), p == 0 ? 1 : 0);
            QCOMPARE(count(page, "QRLabel12"), static_cast<int>(p) + 1 == summaryPage ? 1 : 0);
            // The total in words is part of the summary: the same rows fit.
            QCOMPARE(count(page, "TotalExtensoLabel"),
                     static_cast<int>(p) + 1 == summaryPage && rows > 0 ? 1 : 0);
        }
        // The summary directly below the last row, or below the header.
        const Page &last = pages[summaryPage - 1];
        // On a summary-only page the summary takes the first row's place: 51 rows put it at 4360
        // on page 2, while 10 rows put it at 4783 + 10 x 423 = 9013 on page 1.
        const int expectedTop = summaryPage == 1 ? FirstPageRowsTop + rows * RowHeight
                                : rowsPerPage.last() == 0
                                    ? LaterPageRowsTop
                                    : LaterPageRowsTop + rowsPerPage.last() * RowHeight;
        QCOMPARE(opsNamed(last, "QRLabel12").front()->box.top(), expectedTop);
    }

    // Counted with FixedWidthMeasurer and the brand column on: the description box holds 78
    // characters, and the brand box breaks the 27-character "Marca muito comprida demais" after
    // "comprida".
    void stretchingTextsGrowTheRow_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QStringList>("descLines");
        QTest::addColumn<int>("extraLines");
        // CR LF, lone LF and lone CR each end a line and the CR LF pair counts once, so four
        // lines, three more than a one-line row.
        QTest::newRow("four source lines, CR LF CRLF")
            << "one\r\ntwo\nthree\rfour"
            << "" << QStringList{"one", "two", "three", "four"} << 3;
        // Only the brand wraps, yet its second line still adds one line height to the row.
        QTest::newRow("brand wraps to two lines")
            << "short"
            << "Marca muito comprida demais" << QStringList{"short"} << 1;
        // "a-b" fits but the space and the 100-character word do not, so the break falls there;
        // the word, longer than a whole line, keeps its first 78 characters and the other 22 are
        // not printed.
        QTest::newRow("wrap after hyphen and space, long word cut")
            << QString("a-b ") + QString(100, u'x') << "" << QStringList{"a-b", QString(78, u'x')}
            << 1;
    }
    // The row height is read as the gap between item 1's and item 2's numbers, so growth from
    // either the description or the brand shows up in the same gap.
    void stretchingTextsGrowTheRow()
    {
        QFETCH(QString, desc);
        QFETCH(QString, brand);
        QFETCH(QStringList, descLines);
        QFETCH(int, extraLines);
        ItemSpec first = pricedItem(1, desc);
        first.marca = brand.toStdString();
        // Brand column on, so qrtMarca is laid out and the description box narrows to 7832.
        const auto pages = pagesOf(proposal({first, pricedItem(2)}), true);
        const Page &page = pages.front();
        QCOMPARE(opsNamed(page, "descProdText").front()->texts(), descLines);
        const auto rows = opsNamed(page, "QRDBText3");
        // Four description lines, for example, give 423 + 3 x 300 = 1323.
        QCOMPARE(rows[1]->box.top() - rows[0]->box.top(), RowHeight + extraLines * LineHeight);
        if (!brand.isEmpty())
            QCOMPARE(opsNamed(page, "qrtMarca").front()->texts(),
                     (QStringList{"Marca muito comprida", "demais"}));
    }

    // 54 one-line rows end at 4783 + 54 x 423 = 27625, so row 55's first line ends at 28048 and
    // leaves 229 units above the 28277 footer, less than one 300-unit line.
    void descriptionContinuesBelowNextHeader()
    {
        std::vector<ItemSpec> items = pricedItems(54);
        QStringList lines;
        for (int i = 1; i <= 6; ++i)
            lines << QString("linha %1").arg(i);
        // Six lines joined by CR LF, each under the 78 characters of one line, so they add five
        // lines at most.
        items.push_back(pricedItem(55, lines.join("\r\n"), "7"));
        items.push_back(pricedItem(56));
        const auto pages = pagesOf(proposal(items));
        QCOMPARE(static_cast<int>(pages.size()), 2);
        // Row 55 starts 229 above the footer area: no room to grow on page 1.
        QCOMPARE(opsNamed(pages[0], "descProdText").back()->texts(), QStringList{"linha 1"});
        const Page &next = pages[1];
        const auto desc = opsNamed(next, "descProdText");
        // The five leftover lines continue from the top of page 2's item area.
        QCOMPARE(desc.front()->texts(), lines.mid(1));
        QCOMPARE(desc.front()->box.top(), LaterPageRowsTop);
        // Nothing else of row 55 is repeated; row 56 follows the grown part.
        const auto itemNumbers = opsNamed(next, "QRDBText3");
        QCOMPARE(itemNumbers.size(), 1);
        QCOMPARE(itemNumbers.front()->texts(), QStringList{"56"});
        // The five continued lines take one row height plus four extra lines: 4360 + 423 + 1200 =
        // 5983.
        QCOMPARE(itemNumbers.front()->box.top(), LaterPageRowsTop + RowHeight + 4 * LineHeight);
        // Only row 56 draws a unit price on page 2, so row 55's number, quantity and prices are
        // not drawn again.
        QCOMPARE(count(next, "txtRefDesc"), 1);
        QCOMPARE(count(next, "QRLabel7"), 0);
    }

    // Reads the priced.xml fixture with the brand column on and collects each detail column in
    // drawing order, so the four lists line up row by row.
    void detailRuleOrderAndFormats()
    {
        const auto pages =
            openReport(testsupport::fixture("report/priced.xml"), true)->layOutPages();
        QCOMPARE(pages.size(), 1);
        const Page &page = pages.front();
        QStringList items, qtde, valor, total;
        for (const DrawOp *op : opsNamed(page, "QRDBText3"))
            items << op->texts();
        for (const DrawOp *op : opsNamed(page, "QRDBText8"))
            qtde << op->texts();
        for (const DrawOp *op : opsNamed(page, "txtRefDesc"))
            valor << op->texts();
        for (const DrawOp *op : opsNamed(page, "txtPKREF"))
            total << op->texts();
        // Item 2 (no prices) is left out; item 4 (Valor 0, ValorTotal 12) prints.
        QCOMPARE(items, (QStringList{"1", "3", "4"}));
        // Quantities keep only the decimals they have, with '.' grouping: "400", "30" and
        // "1.234,4".
        QCOMPARE(qtde, (QStringList{"400", "1.234,4", "30"}));
        // Unit prices always show three decimals, a zero price included.
        QCOMPARE(valor, (QStringList{"21,900", "1,500", "0,000"}));
        // Line totals print the stored ValorTotal, hence 12,000 for item 4 although 0 x 30 is 0;
        // the sum is 21,9 x 400 + 1,5 x 1.234,4 + 0 x 30 = 8.760 + 1.851,6 + 0 = 10.611,6.
        QCOMPARE(total, (QStringList{"8.760,000", "1.851,600", "12,000"}));
        // The total counts Valor x Qtde of every row, printed or not.
        QCOMPARE(textOf(page, "TotalLabel"), QString("10.611,600"));
    }

    // Only an exact uppercase "J" selects the company labels; any other value, "j" and empty
    // included, gets the personal ones.
    void supplierTypeTexts_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("label1");
        QTest::addColumn<QString>("label4");
        QTest::addColumn<QString>("signature");
        QTest::newRow("J") << "J"
                           << "CNPJ:"
                           << "Inscrição Estadual:"
                           << "CNPJ: ";
        QTest::newRow("F") << "F"
                           << "CPF:"
                           << "RG:"
                           << "CPF: ";
        QTest::newRow("lower j") << "j"
                                 << "CPF:"
                                 << "RG:"
                                 << "CPF: ";
        QTest::newRow("empty") << ""
                               << "CPF:"
                               << "RG:"
                               << "CPF: ";
    }
    // Also checks that a right-aligned label ends at its designed right edge, the 400 margin plus
    // mm(1.32 + 9.26); the +1 is because QRect::right() is one less than left + width.
    void supplierTypeTexts()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, label1);
        QFETCH(QString, label4);
        QFETCH(QString, signature);
        const auto pages = pagesOf(
            proposal({pricedItem(1)}, {{"Tipo", tipo.toStdString()}, {"CNPJCPF", "12345"}}));
        QCOMPARE(textOf(pages[0], "QRLabel1"), label1);
        QCOMPARE(textOf(pages[0], "QRLabel4"), label4);
        QVERIFY(textOf(pages[0], "QRDBText7").startsWith(signature));
        // Right-aligned labels keep their right edge.
        QCOMPARE(opsNamed(pages[0], "QRLabel1").front()->box.right() + 1, 400 + mm(1.32 + 9.26));
    }

    // Case-sensitive and whole-value: only "S" and "V" print the statement.
    void microEnterpriseStatement_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("printed");
        QTest::newRow("S") << "S" << true;
        QTest::newRow("V from the supplier window") << "V" << true;
        QTest::newRow("s") << "s" << false;
        QTest::newRow("SIM") << "SIM" << false;
        QTest::newRow("F") << "F" << false;
        QTest::newRow("empty") << "" << false;
    }
    void microEnterpriseStatement()
    {
        QFETCH(QString, value);
        QFETCH(bool, printed);
        // 60 rows give 55 on page 1 and 5 on page 2, so the statement is checked on a page without
        // the summary as well as on the summary page.
        const auto pages =
            pagesOf(proposal(pricedItems(60), {{"Microempresa", value.toStdString()}}));
        QCOMPARE(static_cast<int>(pages.size()), 2);
        for (const Page &page : pages)
            QCOMPARE(textOf(page, "EppLabel"), printed ? TPropostaReport::EppStatement : QString());
    }

    // The same report is laid out three times while the header record changes, so the notice
    // number is read again at each layOutPages call.
    void noticeNumber()
    {
        // The file's own first record when no current record is given.
        std::string withNotice = proposal({pricedItem(1)});
        auto r = openReport(m_ws->writeProposal(withNotice));
        QCOMPARE(textOf(r->layOutPages()[0], "QRDBText1"), QString("Edital: 12/2026"));

        // The main window's current record, when given, wins.
        orcavix::TablePair main;
        // A table pair opened through the workspace's provider supplies the header record passed
        // as the current proposal.
        m_ws->provider.open(main);
        TableCurrentProposal current(main.header());
        r->setCurrentProposal(&current);
        // Set after setCurrentProposal, yet the next layout prints it: the record is read at
        // layout time, not when it is set.
        main.header().setText(orcavix::fields::NumeroEdital, "99/2027");
        QCOMPARE(textOf(r->layOutPages()[0], "QRDBText1"), QString("Edital: 99/2027"));
        main.header().setText(orcavix::fields::NumeroEdital, "");
        // An empty number in the current record drops the whole text, "Edital:" included, with no
        // fallback to the file's own number.
        QVERIFY(opsNamed(r->layOutPages()[0], "QRDBText1").empty());
    }

    // Ten digits print as 2, 4 and 4 digits, eleven as 2, 5 and 4; anything else is printed as
    // stored, and a value of only blanks or only the mask's literals prints nothing.
    void phonesPrintWithTheGroupingOfTheirDigits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("printed"); // empty: nothing at all
        QTest::newRow("landline digits") << "Telefone"
                                         << "1133335555"
                                         << "(11)3333-5555";
        QTest::newRow("fax digits") << "Fax"
                                    << "1133335555"
                                    << "(11)3333-5555";
        QTest::newRow("mobile digits") << "Telefone"
                                       << "11987654321"
                                       << "(11)98765-4321";
        QTest::newRow("masked fax as it is") << "Fax"
                                             << "(19)3333-4445"
                                             << "(19)3333-4445";
        QTest::newRow("as the window stores it") << "Telefone"
                                                 << "(81) 3456-7890"
                                                 << "(81) 3456-7890";
        // Eight digits have no area code and fit neither grouping.
        QTest::newRow("eight digits as they are") << "Fax"
                                                  << "33335555"
                                                  << "33335555";
        QTest::newRow("empty") << "Telefone"
                               << ""
                               << "";
        QTest::newRow("blanks") << "Fax"
                                << "   "
                                << "";
        // Just the mask's parentheses, spaces and hyphen, with no digits.
        QTest::newRow("the mask's literals alone") << "Telefone"
                                                   << "(  )     -    "
                                                   << "";
    }
    // Fax prints in QRDBText12 and Telefone in QRDBText13; their captions QRLabel5 and QRLabel6
    // print whether or not the number does.
    void phonesPrintWithTheGroupingOfTheirDigits()
    {
        QFETCH(QString, field);
        QFETCH(QString, stored);
        QFETCH(QString, printed);
        const auto pages =
            pagesOf(proposal({pricedItem(1)}, {{field.toStdString(), stored.toStdString()}}));
        const char *box = field == "Fax" ? "QRDBText12" : "QRDBText13";
        const auto ops = opsNamed(pages[0], box);
        // An empty value prints no text, not a lone "( )" or "-".
        QCOMPARE(ops.size(), printed.isEmpty() ? 0u : 1u);
        if (!printed.isEmpty())
            QCOMPARE(ops.front()->texts(), QStringList{printed});
        QCOMPARE(textOf(pages[0], field == "Fax" ? "QRLabel5" : "QRLabel6"), field + ":");
    }

    // An empty item table still gives one page with title, header, summary and page number, and
    // the summary takes the first row's place.
    void emptyItemTableGivesOneWholePage()
    {
        const auto pages = pagesOf(proposal({}));
        QCOMPARE(pages.size(), 1);
        for (const char *name : {"QRSysData1", "QRLabel7", "QRLabel12", "SysPag"})
            QCOMPARE(count(pages[0], name), 1);
        // Empty masked fields print nothing, not the mask's literals.
        for (const char *name : {"QRDBText2", "QRDBText7", "QRDBText12", "QRDBText13"})
            QCOMPARE(count(pages[0], name), 0);
        // No priced item: the total prints nothing, in figures or in words.
        QVERIFY(opsNamed(pages[0], "TotalLabel").empty());
        QVERIFY(opsNamed(pages[0], "TotalExtensoLabel").empty());
        QCOMPARE(opsNamed(pages[0], "QRLabel12").front()->box.top(), FirstPageRowsTop);
    }

    // The same file laid out with the brand column off and on; off, the description box widens
    // from 7832 to 10557, so the 100-character description (10000 units here) stays on one line.
    void brandColumnSwitch()
    {
        ItemSpec i = pricedItem(1, QString(100, u'd'));
        i.marca = "Acme";
        const std::string file = proposal({i});
        const auto off = pagesOf(file, false);
        QVERIFY(opsNamed(off[0], "qrlMarca").empty());
        QVERIFY(opsNamed(off[0], "qrtMarca").empty());
        QCOMPARE(opsNamed(off[0], "descProdText").front()->box.width(), 10557);
        QCOMPARE(textOf(off[0], "descProdText"), QString(100, u'd'));
        const auto on = pagesOf(file, true);
        QCOMPARE(textOf(on[0], "qrlMarca"), QString("Marca"));
        QCOMPARE(textOf(on[0], "qrtMarca"), QString("Acme"));
        QCOMPARE(opsNamed(on[0], "descProdText").front()->box.width(), 7832);
    }

    // The clock is replaced per row; at exactly 00:00:00 only the date prints.
    void dateAndTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("daytime") << QTime(9, 5, 3) << "Data/Hora: 17/12/2026 09:05:03";
        QTest::newRow("midnight") << QTime(0, 0) << "Data/Hora: 17/12/2026";
    }
    void dateAndTime()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        auto r = openReport(m_ws->writeProposal(proposal({pricedItem(1)})));
        r->setClock([time] { return QDateTime(QDate(2026, 12, 17), time); });
        const QString text = textOf(r->layOutPages()[0], "sysDataHora");
        // More may follow after a space, so only the start must match.
        QVERIFY2(text == expected || text.startsWith(expected + u' '), qPrintable(text));
    }

    // The footer starts at 21000 - 1000 - 423 = 19577; page 1 rows end at 4783 + 34 x 423 = 19165
    // and a 35th would reach 19588, later pages start 423 higher and fit 35, and 112 - 34 - 35 -
    // 35 = 8 rows go to page 4.
    void landscapePagesKeepTheDesignPositions()
    {
        auto r = openReport(m_ws->writeProposal(proposal(pricedItems(112))));
        r->setOrientation(QPageLayout::Landscape);
        const auto pages = r->layOutPages();
        // A4 turned: the footer area starts at 195.77 mm, so 34 rows fit on
        // page 1 and 35 on later pages; the summary follows the last 8.
        const QList<int> rowsPerPage{34, 35, 35, 8};
        QCOMPARE(static_cast<int>(pages.size()), rowsPerPage.size());
        // The same 1000 margin and 423 footer offset as in portrait, taken from the landscape
        // height.
        const int footerTop = 21000 - 1000 - 423;
        for (size_t p = 0; p < pages.size(); ++p) {
            const Page &page = pages[p];
            QCOMPARE(page.width, 29700);
            QCOMPARE(page.height, 21000);
            const auto rows = opsNamed(page, "QRDBText3");
            QCOMPARE(static_cast<int>(rows.size()), rowsPerPage[p]);
            QCOMPARE(rows.front()->box.top(), p == 0 ? FirstPageRowsTop : LaterPageRowsTop);
            QCOMPARE(opsNamed(page, "SysPag").front()->box.top(), footerTop);
            // Bands keep their design width and texts their places.
            QCOMPARE(opsNamed(page, "txtPKREF").front()->box.left(), 400 + 16536);
            // Centred on the design band, the 400 margin plus half of 20100, with one unit of
            // rounding allowed either way.
            const QRect title = opsNamed(page, "QRSysData1").front()->box;
            QVERIFY(qAbs(title.left() + title.width() / 2 - (400 + 10050)) <= 1);
            for (const DrawOp &op : page.ops)
                if (op.kind == DrawOp::Kind::Rule)
                    QCOMPARE(op.box.width(), 20100);
        }
        QCOMPARE(count(pages.back(), "QRLabel12"), 1);
    }

    // Checked with the real fonts. Each row names the operations to check and the exact texts they
    // must print, so nothing may be cut or abbreviated; the CNPJ's letters make it as wide as the
    // row name says.
    void numbersAndTaxNumbersArePrintedWhole_data()
    {
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("qtde");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("valorTotal");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("alphanumeric CNPJ of the widest letters")
            << "12.WWW.345/01MM-35"
            << "1"
            << "1"
            << "2"
            << "2" << QStringList{"QRDBText2", "QRDBText7"}
            << QStringList{"12.WWW.345/01MM-35", "CNPJ: 12.WWW.345/01MM-35"};
        QTest::newRow("huge quantity, unit price and line total")
            << "11.222.333/0001-81"
            << "1"
            << "1234567890123456"
            << "123456789012.5"
            << "150000000000000000" << QStringList{"QRDBText8", "txtRefDesc", "txtPKREF"}
            << QStringList{"1.234.567.890.123.456", "123.456.789.012,500",
                           "150.000.000.000.000.000,000"};
        // 2147483647 is the largest 32-bit int; the total is quantity times unit price, 10^9 x
        // 10^12 = 10^21, printed in full with three decimals.
        QTest::newRow("huge item number and total")
            << "11.222.333/0001-81"
            << "2147483647"
            << "1000000000"
            << "1000000000000"
            << "1" << QStringList{"QRDBText3", "TotalLabel"}
            << QStringList{"2147483647", "1.000.000.000.000.000.000.000,000"};
    }
    // For each named operation: exactly one text with the exact string, its glyph run inside its
    // box, and its box meeting no other text box that starts on the same top.
    void numbersAndTaxNumbersArePrintedWhole()
    {
        QFETCH(QString, cnpj);
        QFETCH(QString, item);
        QFETCH(QString, qtde);
        QFETCH(QString, valor);
        QFETCH(QString, valorTotal);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        ItemSpec i = testsupport::item(item.toStdString(), qtde.toStdString(), valor.toStdString(),
                                       valorTotal.toStdString());
        i.descBase64 = base64("Item").toStdString();
        auto r = openReport(
            m_ws->writeProposal(proposal({i}, {{"Tipo", "J"}, {"CNPJCPF", cnpj.toStdString()}})));
        // An empty factory drops the fixed-width measurer set by openReport, so layout uses the
        // real fonts and the checks below measure with QtTextMeasurer to agree.
        r->setMeasurerFactory({}); // the real fonts' widths
        const Page page = r->layOutPages().front();
        const QtTextMeasurer measurer;
        for (int n = 0; n < names.size(); ++n) {
            const auto ops = opsNamed(page, qPrintable(names[n]));
            QCOMPARE(ops.size(), 1);
            const DrawOp &op = *ops.front();
            QCOMPARE(op.texts(), QStringList{texts[n]});
            // Its glyphs stay inside its box...
            const PlacedLine &line = op.lines.front();
            // A text may be drawn squeezed; stretch scales its measured width, and 1 means natural
            // width.
            const int inkWidth = static_cast<int>(measurer.width(op.font, line.text) * op.stretch);
            // right() is inclusive, hence the +1 against an exclusive end.
            QVERIFY2(line.x >= op.box.left() && line.x + inkWidth <= op.box.right() + 1,
                     qPrintable(names[n]));
            // ...and the box stays clear of the other texts on its line.
            for (const DrawOp &other : page.ops)
                if (&other != &op && other.kind == DrawOp::Kind::Text &&
                    other.box.top() == op.box.top())
                    QVERIFY2(!other.box.intersects(op.box),
                             qPrintable(names[n] + " meets " + other.name));
        }
    }

    // Each row gives quantity, unit price and line total as stored, and the three texts they must
    // print, in that order.
    void neighbouringNumbersKeepClear_data()
    {
        QTest::addColumn<QString>("qtde");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("valorTotal");
        QTest::addColumn<QStringList>("texts"); // quantity, unit price, line total
        QTest::newRow("widest quantity and unit price")
            << "1999999.999"
            << "999999999999.99"
            << "1999999999.99"
            << QStringList{"1.999.999,999", "999.999.999.999,990", "1.999.999.999,990"};
        QTest::newRow("unit price filling its box beside a wide quantity")
            << "1999999.999"
            << "9999999999.99"
            << "1" << QStringList{"1.999.999,999", "9.999.999.999,990", "1,000"};
        QTest::newRow("line total a hair wider than its box")
            << "1"
            << "1"
            << "1999999999999999" << QStringList{"1", "1,000", "1.999.999.999.999.999,000"};
        QTest::newRow("total far wider than its box")
            << "1000000000"
            << "1000000000000"
            << "1" << QStringList{"1.000.000.000", "1.000.000.000.000,000", "1,000"};
    }
    // Records where each number's glyphs start and end with real widths and stretch, then requires
    // at least 1.5 mm between neighbours: quantity, unit price and line total left to right, and
    // the caption QRLabel12 left of TotalLabel.
    void neighbouringNumbersKeepClear()
    {
        QFETCH(QString, qtde);
        QFETCH(QString, valor);
        QFETCH(QString, valorTotal);
        QFETCH(QStringList, texts);
        ItemSpec i = testsupport::item("1", qtde.toStdString(), valor.toStdString(),
                                       valorTotal.toStdString());
        i.descBase64 = base64("Item").toStdString();
        auto r = openReport(m_ws->writeProposal(proposal({i})));
        r->setMeasurerFactory({}); // the real fonts' widths
        const Page page = r->layOutPages().front();
        const QtTextMeasurer measurer;
        const std::vector<const char *> row{"QRDBText8", "txtRefDesc", "txtPKREF"};
        for (size_t n = 0; n < row.size(); ++n)
            QCOMPARE(textOf(page, row[n]), texts[n]);
        // Where each number's (and the caption's) glyphs lie, inside its box.
        std::map<QString, std::pair<double, double>> glyphs;
        for (const char *name :
             {"QRDBText8", "txtRefDesc", "txtPKREF", "QRLabel12", "TotalLabel"}) {
            const auto ops = opsNamed(page, name);
            QCOMPARE(ops.size(), 1);
            const DrawOp &op = *ops.front();
            const PlacedLine &line = op.lines.front();
            // Kept as double so stretched widths are not rounded before the gap is compared.
            const double right = line.x + measurer.width(op.font, line.text) * double(op.stretch);
            QVERIFY2(line.x >= op.box.left() && right <= op.box.right() + 1, name);
            glyphs[name] = {line.x, right};
        }
        // Neighbouring numbers of the row, and the total and its caption,
        // stay 1.5 mm apart.
        for (const auto &[left, right] :
             {std::pair{"QRDBText8", "txtRefDesc"}, std::pair{"txtRefDesc", "txtPKREF"},
              std::pair{"QRLabel12", "TotalLabel"}}) {
            // Start of the right-hand glyphs minus end of the left-hand ones; a negative gap means
            // they overlap.
            const double gap = glyphs[right].first - glyphs[left].second;
            QVERIFY2(gap >= mm(1.5), qPrintable(QString("%1 to %2: %3").arg(left, right).arg(gap)));
        }
    }

    // Rows for totalInWordsAboveTheSignatureLine; QTest pairs data and test slots by name, so
    // printedTotalIsTheExactDecimalSum between them takes no data.
    void totalInWordsAboveTheSignatureLine_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("narrower");
        QTest::newRow("usual amount")
            << "45320.5"
            << "(quarenta e cinco mil trezentos e vinte reais e cinquenta centavos)" << false;
        // Exactly one real takes the singular.
        QTest::newRow("one real") << "1"
                                  << "(um real)" << false;
        // The nearest double lies below 1,005: the words follow the exact sum.
        QTest::newRow("half a centavo") << "1.005"
                                        << "(um real e um centavo)" << false;
        QTest::newRow("longest amount of a real proposal")
            << "999999999.99"
            << "(novecentos e noventa e nove milhões, novecentos e noventa e nove mil "
               "novecentos e noventa e nove reais e noventa e nove centavos)"
            << false;
        // Fifteen sevens reach trilhões; the words no longer fit the band at natural width and
        // must be drawn with a stretch below 1.
        QTest::newRow("wider than the band: drawn narrower")
            << "777777777777777"
            << "(setecentos e setenta e sete trilhões, setecentos e setenta e sete bilhões, "
               "setecentos e setenta e sete milhões, setecentos e setenta e sete mil "
               "setecentos e setenta e sete reais)"
            << true;
        // No price gives no total, so no words are drawn.
        QTest::newRow("no price, no total") << ""
                                            << "" << false;
    }
    // Summed as exact decimals of Valor x Qtde: 2 x 286,7729 = 573,5458, plus 612,6517 is
    // 1.186,1975, which rounds up to 1.186,198 at three decimals.
    void printedTotalIsTheExactDecimalSum()
    {
        // 2 x 286,7729 + 612,6517 is 1.186,1975 exactly; summed as doubles it
        // printed 1.186,197.
        ItemSpec a = testsupport::item("1", "2", "286.7729", "573.5458");
        ItemSpec b = testsupport::item("2", "1", "612.6517", "612.6517");
        a.descBase64 = b.descBase64 = base64("Item").toStdString();
        auto r = openReport(m_ws->writeProposal(proposal({a, b}, {{"Tipo", "J"}})));
        const auto pages = r->layOutPages();
        QCOMPARE(pages.size(), 1);
        const auto ops = opsNamed(pages.front(), "TotalLabel");
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.front()->texts(), QStringList{"1.186,198"});
    }

    // For each amount: the words printed once and whole, right under the summary caption and
    // right-aligned with the figures, inside the band and above the signature line, squeezed
    // rather than cut to stay on one line, and overlapping no other text.
    void totalInWordsAboveTheSignatureLine()
    {
        QFETCH(QString, valor);
        QFETCH(QString, words);
        QFETCH(bool, narrower);
        ItemSpec i = testsupport::item("1", "1", valor.toStdString(), valor.toStdString());
        i.descBase64 = base64("Item").toStdString();
        auto r = openReport(m_ws->writeProposal(proposal({i}, {{"Tipo", "J"}})));
        r->setMeasurerFactory({}); // the real fonts' widths
        const auto pages = r->layOutPages();
        QCOMPARE(pages.size(), 1);
        const Page &page = pages.front();
        const auto ops = opsNamed(page, "TotalExtensoLabel");
        if (words.isEmpty()) {
            QVERIFY(ops.empty());
            return;
        }
        QCOMPARE(ops.size(), 1);
        const DrawOp &op = *ops.front();
        QCOMPARE(op.texts(), QStringList{words});
        // Under the total's line, ending where the figures end...
        const QRect label = opsNamed(page, "QRLabel12").front()->box;
        const QRect total = opsNamed(page, "TotalLabel").front()->box;
        // Directly below: bottom() is inclusive, so the first free row is bottom() + 1.
        QCOMPARE(op.box.top(), label.bottom() + 1);
        QCOMPARE(op.box.right(), total.right());
        // ...inside the summary band and above the signature line...
        const QRect signature = std::find_if(page.ops.begin(), page.ops.end(), [](const DrawOp &o) {
                                    return std::strcmp(o.name, "QRShape2") == 0;
                                })->box;
        QVERIFY(op.box.bottom() < signature.top());
        // The band spans 400 to 20500 across the page.
        QVERIFY(op.box.left() >= 400 && op.box.right() < 400 + 20100);
        // ...on one line that is never cut: its glyphs stay in the box...
        const QtTextMeasurer measurer;
        // At least one real line tall, so the single line is not clipped vertically.
        QVERIFY(measurer.lineHeight(op.font) <= op.box.height());
        const PlacedLine &line = op.lines.front();
        const int ink = static_cast<int>(measurer.width(op.font, line.text) * op.stretch);
        QVERIFY(line.x >= op.box.left() && line.x + ink <= op.box.right() + 1);
        // Stretch drops below 1 exactly when the row expects a narrower drawing, so amounts that
        // fit keep their natural width.
        QCOMPARE(op.stretch < 1.0f, narrower);
        // ...and clear of every other text.
        for (const DrawOp &other : page.ops)
            if (&other != &op && other.kind == DrawOp::Kind::Text)
                QVERIFY2(!other.box.intersects(op.box), other.name);
    }

    // Renders each text alone and then the whole page over the same box; a pixel dark alone but
    // light on the full page means another operation painted over that text. The brand column, an
    // accented description and the micro-enterprise statement bring more texts onto the page.
    void laterBoxesNeverCoverEarlierTexts()
    {
        ItemSpec i = pricedItem(1, "Descrição");
        i.marca = "Acme";
        auto r = openReport(m_ws->writeProposal(proposal({i}, {{"Microempresa", "S"}})), true);
        r->setMeasurerFactory({});
        const Page page = r->layOutPages().front();
        // Each text's ink, painted alone, is still ink on the whole page.
        constexpr double Dpi = 600;
        const auto render = [&](const Page &p, const QRect &area) {
            // Page units are hundredths of a millimetre, 2540 to the inch, so a box w units wide
            // is w x 600 / 2540 pixels; one pixel more takes in the rounding at the far edge.
            QImage image(area.width() * Dpi / 2540 + 1, area.height() * Dpi / 2540 + 1,
                         QImage::Format_Grayscale8);
            image.fill(Qt::white);
            QPainter painter(&image);
            // Moves the box's top-left corner to the image origin, so only that region of the page
            // lands in the image.
            painter.translate(-area.left() * Dpi / 2540, -area.top() * Dpi / 2540);
            paintPage(painter, p, Dpi, Dpi);
            return image;
        };
        for (const DrawOp &op : page.ops) {
            if (op.kind != DrawOp::Kind::Text)
                continue;
            // A copy of the page with just this operation, so page size and paint path stay the
            // same.
            Page alone = page;
            alone.ops = {op};
            const QImage own = render(alone, op.box);
            const QImage all = render(page, op.box);
            // A pixel counts when it is below 128 grey alone and at 128 or above on the full page.
            int covered = 0;
            for (int y = 0; y < own.height(); ++y)
                for (int x = 0; x < own.width(); ++x)
                    if (qGray(own.pixel(x, y)) < 128 && qGray(all.pixel(x, y)) >= 128)
                        ++covered;
            QVERIFY2(covered == 0,
                     qPrintable(QString("%1: %2 pixels covered").arg(op.name).arg(covered)));
        }
    }

    // 300 rows give six pages: 55, then 56 on four pages, then 21. The spies are attached after
    // startPreview, so a run that already finished is accepted through isComplete().
    void previewRunStreamsPagesFromAWorker()
    {
        auto r = openReport(m_ws->writeProposal(proposal(pricedItems(300))));
        QSignalSpy started(r.get(), &TPropostaReport::QuickRepPreview);
        auto run = r->startPreview();
        QVERIFY(run);
        QCOMPARE(started.size(), 1);
        QSignalSpy available(run.get(), &RenderedPages::pageAvailable);
        QSignalSpy finished(run.get(), &RenderedPages::finished);
        QVERIFY(finished.wait(10000) || run->isComplete());
        // A fresh layout of the same report gives the count the run must match; run->page counts
        // from 1, so page(pageCount()) is the last.
        QCOMPARE(run->pageCount(), static_cast<int>(r->layOutPages().size()));
        QCOMPARE(textOf(run->page(run->pageCount()), "SysPag"),
                 QString("Pagina:%1").arg(run->pageCount()));
        // Once complete, a new request starts a new run.
        QVERIFY(r->startPreview());
    }

    // Four pixels per millimetre: 210 x 297 mm is 840 x 1188 pixels, and 25.4 x 4 dots per inch
    // gives the same scale, so a page coordinate divided by 25 is a pixel index.
    void paintsOnAnImage()
    {
        auto r = openReport(testsupport::fixture("report/priced.xml"));
        r->setMeasurerFactory({});
        const auto pages = r->layOutPages();
        QImage image(210 * 4, 297 * 4, QImage::Format_RGB32);
        // Red shows through wherever painting leaves the image untouched, so a white pixel proves
        // the page background was painted.
        image.fill(Qt::red);
        QPainter painter(&image);
        paintPage(painter, pages[0], 25.4 * 4, 25.4 * 4);
        painter.end();
        // The page is white with black ink.
        QCOMPARE(image.pixelColor(5, 600), QColor(Qt::white));
        const DrawOp &rule =
            *std::find_if(pages[0].ops.begin(), pages[0].ops.end(),
                          [](const DrawOp &op) { return op.kind == DrawOp::Kind::Rule; });
        // The middle of the first rule, converted with the division by 25.
        QCOMPARE(image.pixelColor(rule.box.center().x() / 25, rule.box.top() / 25),
                 QColor(Qt::black));
    }

    // At 2 reais per row, 3 rows total 6 and 112 rows 224, laid out on 1 and 3 pages as in
    // rowsFillPages.
    void toolWritesPdf_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("words");
        QTest::newRow("one page") << 3 << 1 << "(seis reais)";
        QTest::newRow("three pages") << 112 << 3 << "(duzentos e vinte e quatro reais)";
    }
    // Runs the tool's pdf mode on a proposal file and checks the PDF header, the number of page
    // objects, the title and the last page's text.
    void toolWritesPdf()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        QFETCH(QString, words);
        const std::string file = m_ws->writeProposal(proposal(pricedItems(rows)), "tool.xml");
        const QString out = QString::fromStdString(m_ws->path("tool.pdf"));
        QProcess tool;
        // ORCAVIX_TOOL names the program to start; "auto" is an accepted --brand value, unlike "x"
        // in toolRefusesBadInput.
        tool.start(ORCAVIX_TOOL, {"pdf", QString::fromStdString(file), out, "--brand", "auto"});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        const QByteArray pdf = QByteArray::fromStdString(testsupport::readFile(out.toStdString()));
        // Page objects are counted as "/Type /Page" followed by a newline, space, slash or '>',
        // which leaves out the "/Type /Pages" tree node.
        QVERIFY(pdf.startsWith("%PDF-"));
        // Page objects, not the page tree.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") +
                     pdf.count("/Type /Page/") + pdf.count("/Type /Page>"),
                 pages);
        // The title names the notice; it is stored as UTF-16 with a byte-order mark.
        const QString title = QStringLiteral("Proposta — Edital 12/2026");
        // Big-endian UTF-16: the FE FF mark, then each character's high byte before its low byte;
        // a UTF-8 title is accepted as well.
        QByteArray utf16("\xfe\xff");
        for (QChar c : title) {
            utf16 += static_cast<char>(c.unicode() >> 8);
            utf16 += static_cast<char>(c.unicode() & 0xff);
        }
        QVERIFY(pdf.contains("/Title") && (pdf.contains(utf16) || pdf.contains(title.toUtf8())));
        // The text of the last page, read back by poppler, has the total in words.
        QProcess text;
        // -f starts extraction at the last page; "-" writes the text to standard output.
        text.start("pdftotext", {"-f", QString::number(pages), out, "-"});
        QVERIFY2(text.waitForFinished(60000) && text.exitCode() == 0,
                 "pdftotext (poppler-utils) is needed");
        // simplified() turns the line breaks pdftotext may put inside the long words into single
        // spaces.
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).simplified().contains(words));
    }

    // A missing input file exits with 1 and an unknown --brand value with 2.
    void toolRefusesBadInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("missing file") << QStringList{"pdf", "/nonexistent/p.xml", "x.pdf"} << 1;
        QTest::newRow("bad brand") << QStringList{"pdf", "a.xml", "x.pdf", "--brand", "x"} << 2;
    }
    void toolRefusesBadInput()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QProcess tool;
        tool.start(ORCAVIX_TOOL, args);
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), exitCode);
        // Each refusal also writes a message to standard error.
        QVERIFY(!tool.readAllStandardError().isEmpty());
    }
};

// QTEST_MAIN creates the application object Qt needs and runs every private slot in order.
QTEST_MAIN(TestReport)
#include "test_report.moc"
