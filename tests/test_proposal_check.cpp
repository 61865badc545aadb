// The check before sending: what it lists for the supplier's data and for
// the items, and what each finding points at.
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/rules/proposal_check.h"
#include "proposal/tables/field_names.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <tuple>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;

namespace {

// The supplier's data complete and right.
void fillSupplier(Table &header)
{
    // Fills every supplier field the check asks for. findingsPointAtTheirPlace shows that the
    // eight fields besides Nome each give a finding when left empty. Tipo "J" makes the CNPJ the
    // number that gets checked, and this CNPJ passes its check digits: the "CNPJ check digits" row
    // changes only its last digit and is rejected. No post() is made here; completeProposalIsClean
    // shows the check reads the edited header as it stands.
    header.setText(fields::Nome, "Papelaria Central Ltda");
    header.setText(fields::Microempresa, "V");
    header.setText(fields::Endereco, "Rua das Flores");
    header.setText(fields::Numero, "120");
    header.setText(fields::Cidade, "Santa Rita");
    header.setText(fields::Estado, "SP");
    header.setText(fields::CNPJCPF, "11.222.333/0001-81");
    header.setText(fields::CEP, "13480-000");
    header.setText(fields::Tipo, "J");
}

// Keeps the workspace and the tables read from its files under one owner. open() hands it out in a
// unique_ptr, so both last for the whole test.
struct Opened
{
    testsupport::Workspace ws;
    TablePair pair;
};

// Mapping documents whose texts have no width, so nothing cuts what the
// file holds.
void dropWidths(const testsupport::Workspace &ws)
{
    // Each mapping document is read, stripped and written back in place before the provider opens
    // anything, so that open loads texts at full length.
    for (const char *name : {ReadMappingName, WriteMappingName}) {
        const std::string path = ws.path(name);
        // The pattern takes the leading space with the attribute, so `<x WIDTH="60" Y="1">`
        // becomes `<x Y="1">`.
        testsupport::writeFile(path, QString::fromStdString(testsupport::readFile(path))
                                         .remove(QRegularExpression(" WIDTH=\"[0-9]+\""))
                                         .toStdString());
    }
}

// Widths must be dropped before the proposal is opened, because the load is what applies the
// mapping. The supplier is filled after opening, because the load fills the header from the file.
// With supplierComplete false, the header keeps only what propostaXml wrote, so the check lists
// supplier findings.
std::unique_ptr<Opened> open(const std::vector<ItemSpec> &items, bool supplierComplete = true,
                             bool unbounded = false)
{
    auto o = std::make_unique<Opened>();
    if (unbounded)
        dropWidths(o->ws);
    o->ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml(items)));
    o->ws.provider.open(o->pair);
    if (supplierComplete)
        fillSupplier(o->pair.header());
    return o;
}

// Every priced item has quantity 10 and a line total written as valor × 10 with 17 significant
// digits, so the total equals the double product and raises no mismatch. For example, "2.5" gives
// Qtde "10", Valor "2.5" and ValorTotal "25". The unit defaults to "UN", which is the unit the
// outlier rows compare peers in.
ItemSpec priced(const std::string &number, const std::string &valor, const std::string &un = "UN")
{
    const double v = std::stod(valor);
    ItemSpec i = item(number, "10", valor, QString::number(v * 10, 'g', 17).toStdString());
    i.un = un;
    return i;
}

// Keeps the texts in the order checkProposal returned them, so each comparison checks the order as
// well as the content.
QStringList texts(const std::vector<Finding> &findings)
{
    QStringList out;
    for (const Finding &f : findings)
        out << QString::fromStdString(f.text);
    return out;
}

} // namespace

// Each slot builds its own workspace through open(), so no state passes between slots. Each *_data
// slot feeds rows to the slot of the same name.
class TestProposalCheck : public QObject
{
    Q_OBJECT

private slots:
    void completeProposalIsClean();
    void listsEachKindOfItemProblem();
    void findingsPointAtTheirPlace();
    void listsSupplierProblems_data();
    void listsSupplierProblems();
    void flagsPricesHundredTimesAwayFromTheirUnit_data();
    void flagsPricesHundredTimesAwayFromTheirUnit();
    void quotesAtMostSixtyCharacters();
    void comparesLineTotalsWithTheExactProduct_data();
    void comparesLineTotalsWithTheExactProduct();
    void flagsPricesFiftyTimesAwayFromWhatTheFileHeld_data();
    void flagsPricesFiftyTimesAwayFromWhatTheFileHeld();
    void comparesWithThePricesAsLoadedAfterASave();
};

// LoadedPrices is taken right after opening, before any edit. The prices are then raised a
// hundredfold and saved, so the file itself agrees with them. Compared with that snapshot, item 1
// is flagged. The first item 2 was raised the same way, but its number is also the twin's, and the
// test expects no finding for it. Without the snapshot, the check compares with the saved file and
// finds nothing.
void TestProposalCheck::comparesWithThePricesAsLoadedAfterASave()
{
    // Same item number as the second item in the list, told apart only by its IdItem.
    ItemSpec twin = priced("2", "8");
    twin.idItem = "202";
    // Rows follow the list: row 0 is item 1 at 5.49, row 1 the first item 2 at 7, row 2 the twin
    // at 8.
    const auto o = open({priced("1", "5.49"), priced("2", "7"), twin});
    const LoadedPrices loaded(o->pair);
    Table &t = o->pair.items();
    // Item 1 as the slip; the first item 2 too, but its number is not its own.
    for (int row : {0, 1}) {
        t.moveTo(row);
        // 5.49 × 100 = 549 and 7 × 100 = 700.
        t.setFloat(fields::Valor, t.asFloat(fields::Valor) * 100);
        // Reads the Valor just set, so the total is 10 × the new price and only the price finding
        // can appear.
        t.setFloat(fields::ValorTotal, t.asFloat(fields::Valor) * 10);
        t.post();
    }
    // The save must go through with no failures and leave nothing pending, so the findings below
    // come from the tables as saved.
    QVERIFY(o->ws.provider.applyUpdates(o->pair).failures.empty());
    QVERIFY(!o->pair.hasPendingChanges());
    const std::vector<Finding> findings = checkProposal(o->pair, ValueMode::Unit, loaded);
    QCOMPARE(texts(findings),
             QStringList{"Item 1: preço unitário 549,00 é 100 vezes maior que o preço que o "
                         "arquivo tinha (5,49); confira se não houve erro de digitação"});
    // The finding points at grid row 0, where item 1 sits.
    QCOMPARE(findings[0].row, 0);
    // Against what the file holds now, nothing is off.
    QCOMPARE(texts(checkProposal(o->pair)), QStringList());
}

// The commonest slip, 5,49 typed as 549, whatever the unit's median.
void TestProposalCheck::flagsPricesFiftyTimesAwayFromWhatTheFileHeld_data()
{
    QTest::addColumn<QString>("held"); // "-": no price in the file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text"); // empty: no finding
    // Every expected text ends with this advice.
    const QString check = "; confira se não houve erro de digitação";
    // 549 / 5.49 = 100, well over the factor of fifty at which the check speaks.
    QTest::newRow("5,49 typed as 549")
        << "5.49"
        << "549"
        << "Item 4: preço unitário 549,00 é 100 vezes maior que o preço que o arquivo tinha "
           "(5,49)" +
               check;
    // 100 / 2 = 50 exactly: the bound itself is flagged, as "vezes maior".
    QTest::newRow("fifty times") << "2"
                                 << "100"
                                 << "Item 4: preço unitário 100,00 é 50 vezes maior que o preço "
                                    "que o arquivo tinha (2,00)" +
                                        check;
    QTest::newRow("fifty times in decimals, a hair less in binary")
        << "1.1"
        << "55"
        << "Item 4: preço unitário 55,00 é 50 vezes maior que o preço que o arquivo tinha "
           "(1,10)" +
               check;
    // 99.99 / 2 = 49.995, under fifty, so there is no finding.
    QTest::newRow("just below fifty times") << "2"
                                            << "99.99" << QString();
    // 1500 / 30 = 50 the other way. It is reported as "vezes menor", with the file's price shown
    // using a thousands dot.
    QTest::newRow("a fiftieth")
        << "1500"
        << "30"
        << "Item 4: preço unitário 30,00 é 50 vezes menor que o preço que o arquivo tinha "
           "(1.500,00)" +
               check;
    // 1500 / 30.01 is about 49.98, inside the bound.
    QTest::newRow("just above a fiftieth") << "1500"
                                           << "30.01" << QString();
    // An item whose file held no price has nothing to be compared with.
    QTest::newRow("the file held no price") << "-"
                                            << "549" << QString();
    // A held zero is not compared either, so no ratio is ever taken against it.
    QTest::newRow("the file held zero") << "0"
                                        << "549" << QString();
    // "-" as typed leaves the price untouched, and 549 against 549 is no slip.
    QTest::newRow("as the file holds it") << "549"
                                          << "-" << QString();
}

void TestProposalCheck::flagsPricesFiftyTimesAwayFromWhatTheFileHeld()
{
    QFETCH(QString, held);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    // The others of the unit are dear: the median rule alone misses 549.
    std::vector<ItemSpec> items = {priced("1", "900"), priced("2", "1200"), priced("3", "2000")};
    // "-" gives item 4 no price at all in the file. Item 4 is grid row 3.
    items.push_back(held == "-" ? item("4", "10") : priced("4", held.toStdString()));
    const auto o = open(items);
    Table &t = o->pair.items();
    if (typed != "-") {
        // Row 3 holds item 4. Its total is kept at 10 × the typed price so that no total mismatch
        // joins the list.
        t.moveTo(3);
        t.setFloat(fields::Valor, typed.toDouble());
        t.setFloat(fields::ValorTotal, typed.toDouble() * 10);
        t.post();
    }
    // Both modes must give the same text; only the field pointed at changes, Valor for unit prices
    // and ValorTotal for totals. Every finding returned is checked to be this kind at row 3, so
    // any other finding fails the slot.
    for (ValueMode mode : {ValueMode::Unit, ValueMode::Total}) {
        QStringList found;
        for (const Finding &f : checkProposal(o->pair, mode)) {
            QCOMPARE(f.severity, Severity::Question);
            QCOMPARE(f.kind, FindingKind::PriceFarFromFile);
            QCOMPARE(f.row, 3);
            QCOMPARE(f.field,
                     std::string(mode == ValueMode::Unit ? fields::Valor : fields::ValorTotal));
            found << QString::fromStdString(f.text);
        }
        // One finding or none; the list of texts is compared whole.
        QCOMPARE(found, text.isEmpty() ? QStringList() : QStringList{text});
    }
}

// Each total is quantity × price (item 3: 3 × 100 = 300), item 2 names its brand, and the supplier
// is filled, so the check returns nothing.
void TestProposalCheck::completeProposalIsClean()
{
    ItemSpec branded = priced("2", "3.5");
    branded.informarMarca = "V";
    branded.marca = "Bic";
    const auto o = open({priced("1", "2"), branded, item("3", "3", "100", "300")});
    QCOMPARE(texts(checkProposal(o->pair)), QStringList());
}

void TestProposalCheck::listsEachKindOfItemProblem()
{
    ItemSpec noBrand = priced("1", "2.5");
    noBrand.informarMarca = "V";
    // A brand made only of blanks counts as missing, as the expected BrandMissing for item 1
    // shows.
    noBrand.marca = "   ";
    // Item 2 has no price, item 3 a zero one and item 4 a negative one. Items 5 and 6 are plain
    // ("un" is compared as UN). Item 7's 300 is over a hundred times its peers' 2 to 3. Item 8's
    // total of 99 differs from 10 × 2.75 = 27.5.
    const auto o = open({noBrand, item("2", "10"), priced("3", "0"), item("4", "10", "-3", "0"),
                         priced("5", "3"), priced("6", "2", "un"), priced("7", "300"),
                         item("8", "10", "2.75", "99")});
    // The texts are compared end to end (test_sheet); here what each finding is.
    using K = FindingKind;
    using S = Severity;
    // One entry per flagged item, in item order. A missing, zero or negative price and a missing
    // brand reject; an outlier or a total mismatch only asks.
    const std::vector<std::tuple<int, K, S>> expected = {
        {1, K::BrandMissing, S::Reject},     {2, K::PriceMissing, S::Reject},
        {3, K::PriceNotPositive, S::Reject}, {4, K::PriceNotPositive, S::Reject},
        {7, K::PriceOutlier, S::Question},   {8, K::TotalMismatch, S::Question},
    };
    std::vector<std::tuple<int, K, S>> found;
    for (const Finding &f : checkProposal(o->pair))
        found.emplace_back(f.item.value_or(-1), f.kind, f.severity);
    QVERIFY(found == expected);
}

void TestProposalCheck::findingsPointAtTheirPlace()
{
    ItemSpec noBrand = item("9", "1");
    noBrand.informarMarca = "V";
    // Item 9 comes first in the file and item 4 second. The supplier is left unfilled and then
    // given only a Nome, so each of the other eight supplier fields gives a finding ahead of every
    // item finding.
    const auto o = open({noBrand, item("4", "1", "1", "1")}, false);
    o->pair.header().setText(fields::Nome, "ACME");
    for (ValueMode mode : {ValueMode::Unit, ValueMode::Total}) {
        const std::vector<Finding> findings = checkProposal(o->pair, mode);
        QCOMPARE(findings.size(), size_t(10)); // eight supplier fields, two of item 9
        // Supplier findings carry row -1 and no item; Microempresa comes first among them.
        QCOMPARE(findings[0].field, std::string(fields::Microempresa));
        QCOMPARE(findings[0].kind, FindingKind::SupplierFieldMissing);
        QCOMPARE(findings[0].severity, Severity::Reject);
        QCOMPARE(findings[0].row, -1);
        QVERIFY(!findings[0].item);
        // Index 8 is the first item finding: item 9 lacks its price, which is reported before its
        // missing brand at index 9.
        const Finding &price = findings[8];
        QCOMPARE(price.kind, FindingKind::PriceMissing);
        QCOMPARE(price.row, 1); // grid order: item 4, then item 9
        QCOMPARE(price.item, std::optional<int>(9));
        QCOMPARE(price.field,
                 std::string(mode == ValueMode::Unit ? fields::Valor : fields::ValorTotal));
        QCOMPARE(findings[9].kind, FindingKind::BrandMissing);
        QCOMPARE(findings[9].field, std::string(fields::Marca));
    }
}

// Each row gives a header field, the value written into it, the person type and the one text
// expected; rows with "none" expect no finding.
void TestProposalCheck::listsSupplierProblems_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("text");
    const QString none;
    // A name made of blanks counts as empty.
    QTest::newRow("name of blanks") << "Nome"
                                    << "   "
                                    << "J"
                                    << "Fornecedor: campo obrigatório \"Nome\" vazio";
    // Texts use the form's label rather than the field name, so Estado is reported as "UF".
    QTest::newRow("state empty") << "Estado"
                                 << ""
                                 << "J"
                                 << "Fornecedor: campo obrigatório \"UF\" vazio";
    // Only the last digit differs from fillSupplier's valid CNPJ.
    QTest::newRow("CNPJ check digits")
        << "CNPJCPF"
        << "11.222.333/0001-82"
        << "J"
        << "Fornecedor: CNPJ com dígitos verificadores errados (\"11.222.333/0001-82\")";
    // An incomplete number gets its own text, separate from wrong check digits.
    QTest::newRow("CNPJ incomplete") << "CNPJCPF"
                                     << "11.222.333/0001-"
                                     << "J"
                                     << "Fornecedor: CNPJ incompleto (\"11.222.333/0001-\")";
    // With Tipo F the same field holds a CPF, and this one passes.
    QTest::newRow("right CPF") << "CNPJCPF"
                               << "111.444.777-35"
                               << "F" << none;
    QTest::newRow("CPF check digits")
        << "CNPJCPF"
        << "111.444.777-36"
        << "F"
        << "Fornecedor: CPF com dígitos verificadores errados (\"111.444.777-36\")";
    // A CPF of equal digits is rejected under the check-digit text.
    QTest::newRow("CPF of equal digits")
        << "CNPJCPF"
        << "111.111.111-11"
        << "F"
        << "Fornecedor: CPF com dígitos verificadores errados (\"111.111.111-11\")";
    // With Tipo F an empty CNPJCPF is named "CPF".
    QTest::newRow("CPF empty") << "CNPJCPF"
                               << ""
                               << "F"
                               << "Fornecedor: campo obrigatório \"CPF\" vazio";
    QTest::newRow("CEP incomplete") << "CEP"
                                    << "13480-"
                                    << "J"
                                    << "Fornecedor: CEP incompleto (\"13480-\")";
    QTest::newRow("person type unknown")
        << "Tipo"
        << "X"
        << "X"
        << "Fornecedor: \"Pessoa\" deve ser Física ou Jurídica (\"X\")";
    QTest::newRow("person type empty") << "Tipo"
                                       << ""
                                       << ""
                                       << "Fornecedor: campo obrigatório \"Pessoa\" vazio";
    // Complemento may stay empty.
    QTest::newRow("complement is not required") << "Complemento"
                                                << ""
                                                << "J" << none;
}

void TestProposalCheck::listsSupplierProblems()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, tipo);
    QFETCH(QString, text);
    const auto o = open({priced("1", "2")});
    Table &header = o->pair.header();
    // For Tipo F a valid CPF goes in first, so rows testing other fields see a valid number. The
    // row's own value, written last, overrides it when the row tests CNPJCPF.
    if (tipo == "F")
        header.setText(fields::CNPJCPF, "111.444.777-35");
    // Tipo is set before the row's field, so a row testing Tipo ends with its own value.
    header.setText(fields::Tipo, tipo.toStdString());
    header.setText(field.toStdString(), value.toStdString());
    header.post();
    const std::vector<Finding> findings = checkProposal(o->pair);
    QCOMPARE(texts(findings), text.isEmpty() ? QStringList() : QStringList{text});
    // The finding names the header field, even where its text shows a label such as "UF" for
    // Estado.
    if (!findings.empty())
        QCOMPARE(QString::fromStdString(findings[0].field), field);
}

// An item's peers are the other items with a positive price in the same unit, and a price about a
// hundred times above or below their median is flagged. For example, 250 against a median of 2 is
// 125 times and flagged, while 199 gives 99.5 and nothing.
void TestProposalCheck::flagsPricesHundredTimesAwayFromTheirUnit_data()
{
    QTest::addColumn<QStringList>("prices"); // "price" or "price/unit", items numbered from 1
    QTest::addColumn<QList<int>>("flagged");
    QTest::newRow("a hundred times the median of the others")
        << QStringList{"1", "2", "3", "250"} << QList<int>{4};
    QTest::newRow("just below a hundred times")
        << QStringList{"1", "2", "3", "199"} << QList<int>{};
    // Item 1's peers 2, 2 and 3 have median 2, and 0.01 is one two-hundredth of it.
    QTest::newRow("a hundred times below the median")
        << QStringList{"0.01", "2", "2", "3"} << QList<int>{1};
    // Each item has only two peers here, so not even 500 against a median of 1.5 is flagged.
    QTest::newRow("too few others to compare") << QStringList{"1", "2", "500"} << QList<int>{};
    QTest::newRow("other units are not compared")
        << QStringList{"1", "2", "3", "500/CX"} << QList<int>{};
    // Case and a trailing blank are ignored, so all four items share one unit, and 500 is 250
    // times the median of 2.
    QTest::newRow("units compared without case")
        << QStringList{"1/un", "2/Un ", "3", "500"} << QList<int>{4};
    // Zero and unpriced items are no peers, which leaves item 5 only 1 and 3. That is too few, so
    // 500 passes.
    QTest::newRow("unpriced and zero prices are no peers")
        << QStringList{"1", "0", "-", "3", "500"} << QList<int>{};
    // The widest gap here is 90 against the others' median of 5, which is 18 times.
    QTest::newRow("a mixed list of legitimate prices")
        << QStringList{"1", "3", "5", "8", "40", "90"} << QList<int>{};
}

void TestProposalCheck::flagsPricesHundredTimesAwayFromTheirUnit()
{
    QFETCH(QStringList, prices);
    QFETCH(QList<int>, flagged);
    std::vector<ItemSpec> items;
    for (int i = 0; i < prices.size(); ++i) {
        // "price/unit" splits at the slash; "-" makes an item without a price. Item numbers run
        // from 1 in list order.
        const QStringList parts = prices[i].split('/');
        const std::string number = std::to_string(i + 1);
        if (parts[0] == "-")
            items.push_back(item(number, "10"));
        else
            items.push_back(priced(number, parts[0].toStdString(),
                                   parts.size() > 1 ? parts[1].toStdString() : "UN"));
    }
    const auto o = open(items);
    QList<int> found;
    // Only outlier findings are gathered, in the order returned, and compared with the expected
    // item numbers as an ordered list.
    for (const Finding &f : checkProposal(o->pair)) {
        if (f.kind == FindingKind::PriceOutlier) {
            QCOMPARE(f.severity, Severity::Question);
            found << *f.item;
        }
    }
    QCOMPARE(found, flagged);
}

// With the widths dropped, the 1000-character texts load whole, so only the check's own quoting
// limits them: each quoted value stops at sixty characters followed by "…". All four items share
// the long unit, and item 4's 300 against the median of 2 (from 1, 2 and 3) gives 150 times.
void TestProposalCheck::quotesAtMostSixtyCharacters()
{
    // Mapping documents without widths let a file's texts be of any length.
    const std::string unit(1000, 'U');
    const auto o = open({priced("1", "1", unit), priced("2", "2", unit), priced("3", "3", unit),
                         priced("4", "300", unit)},
                        true, true);
    Table &header = o->pair.header();
    // A 1000-character CEP and CNPJ are both reported as incomplete, the CNPJ first.
    header.setText(fields::CEP, std::string(1000, 'x'));
    header.setText(fields::CNPJCPF, std::string(1000, '1'));
    header.post();
    QCOMPARE(texts(checkProposal(o->pair)),
             (QStringList{"Fornecedor: CNPJ incompleto (\"" + QString(60, '1') + "…\")",
                          "Fornecedor: CEP incompleto (\"" + QString(60, 'x') + "…\")",
                          "Item 4: preço unitário 300,00 é 150 vezes maior que a mediana (2,00) "
                          "dos outros itens em " +
                              QString(60, 'U') + "…; confira se não houve erro de digitação"}));
    // A 1000-character person type is quoted at sixty characters as well.
    header.setText(fields::Tipo, std::string(1000, 'X'));
    header.post();
    // After the CEP; an unknown person type leaves the CNPJ unchecked.
    QCOMPARE(texts(checkProposal(o->pair)).at(1),
             "Fornecedor: \"Pessoa\" deve ser Física ou Jurídica (\"" + QString(60, 'X') + "…\")");
}

// Valor x Qtde is taken as the exact product of the values the file writes:
// half a centavo apart is a mismatch even where the doubles fall short of it.
void TestProposalCheck::comparesLineTotalsWithTheExactProduct_data()
{
    QTest::addColumn<QString>("qtde");
    QTest::addColumn<QString>("valor");
    QTest::addColumn<QString>("valorTotal");
    QTest::addColumn<QString>("text"); // empty: no finding
    // 1 × 9813.7818 is 0.005 away from 9813.7868, exactly half a centavo, so it is flagged. These
    // texts use a dot for thousands, a comma for decimals and at most four decimals.
    QTest::newRow("half a centavo above") << "1"
                                          << "9813.7818"
                                          << "9813.7868"
                                          << "Item 1: valor total 9.813,7868 não confere com 1 × "
                                             "9.813,7818 = 9.813,7818";
    // 30 × 3342.7282 = 100281.846, which is 0.005 above the total written. The total shows as
    // 100.281,841, with its trailing zero dropped.
    QTest::newRow("half a centavo below") << "30"
                                          << "3342.7282"
                                          << "100281.841"
                                          << "Item 1: valor total 100.281,841 não confere com 30 × "
                                             "3.342,7282 = 100.281,846";
    // Here the gap is 0.0049, under half a centavo.
    QTest::newRow("less than half a centavo") << "30"
                                              << "3342.7282"
                                              << "100281.8509" << QString();
    // 5 × 14.17421 = 70.87105, shown with four decimals as 70,8711 and far from 70.88. Valor
    // likewise shows as 14,1742.
    QTest::newRow("the product's last digit shows") << "5"
                                                    << "14.17421"
                                                    << "70.88"
                                                    << "Item 1: valor total 70,88 não confere com "
                                                       "5 × 14,1742 = 70,8711";
}

void TestProposalCheck::comparesLineTotalsWithTheExactProduct()
{
    QFETCH(QString, qtde);
    QFETCH(QString, valor);
    QFETCH(QString, valorTotal);
    QFETCH(QString, text);
    // The texts go into the file exactly as given, so the check sees the file's own decimal texts.
    const auto o =
        open({item("1", qtde.toStdString(), valor.toStdString(), valorTotal.toStdString())});
    QCOMPARE(texts(checkProposal(o->pair)), text.isEmpty() ? QStringList() : QStringList{text});
}

QTEST_APPLESS_MAIN(TestProposalCheck)
#include "test_proposal_check.moc"
