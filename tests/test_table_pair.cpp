// The table pair: edit states, pending changes, totals, storing rules, order.
#include "proposal/error.h"
#include "proposal/field_names.h"
#include "proposal/pricing.h"
#include "proposal/table_pair.h"
#include "tests/testsupport.h"

#include <QtTest>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;

namespace {

// Loads a one-proposal file with these items into `pair`.
void load(testsupport::Workspace &ws, TablePair &pair, const std::vector<ItemSpec> &items)
{
    ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml(items)));
    ws.provider.open(pair);
    pair.applyStandardFieldProps();
}

std::vector<int> itemOrder(Table &items)
{
    std::vector<int> out;
    for (items.first(); !items.eof(); items.next())
        out.push_back(items.value(fields::Item).asInteger());
    return out;
}

} // namespace

class TestTablePair : public QObject
{
    Q_OBJECT

private slots:
    void pendingChangesFollowTheFourConditions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("pending");
        QTest::newRow("nothing") << "none" << false;
        QTest::newRow("header in editing, nothing assigned") << "headerEdit" << false;
        QTest::newRow("header assignment not posted") << "headerAssign" << true;
        QTest::newRow("header change posted") << "headerPost" << true;
        QTest::newRow("item in editing, nothing assigned") << "itemEdit" << false;
        QTest::newRow("item assignment not posted") << "itemAssign" << true;
        QTest::newRow("item change posted") << "itemPost" << true;
        QTest::newRow("item deleted") << "itemDelete" << true;
        QTest::newRow("header assignment cancelled") << "headerCancel" << false;
        QTest::newRow("inserted row never changed, dropped") << "itemInsertDropped" << false;
    }
    void pendingChangesFollowTheFourConditions()
    {
        QFETCH(QString, action);
        QFETCH(bool, pending);
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "2"), item("2", "3")});
        Table &h = pair.header();
        Table &it = pair.items();
        if (action == "headerEdit") {
            h.edit();
        } else if (action == "headerAssign") {
            h.setText(fields::Nome, "ACME");
        } else if (action == "headerPost") {
            h.setText(fields::Nome, "ACME");
            h.post();
        } else if (action == "itemEdit") {
            it.edit();
            QCOMPARE(h.state(), DataState::Edit);
        } else if (action == "itemAssign") {
            it.setFloat(fields::Valor, 2.5);
        } else if (action == "itemPost") {
            it.setFloat(fields::Valor, 2.5);
            it.post();
        } else if (action == "itemDelete") {
            it.remove();
        } else if (action == "headerCancel") {
            h.setText(fields::Nome, "ACME");
            h.cancel();
            QCOMPARE(h.asString(fields::Nome), std::string());
        } else if (action == "itemInsertDropped") {
            it.append();
            it.checkBrowseMode();
            QCOMPARE(it.recordCount(), 2);
        }
        QCOMPARE(pair.hasPendingChanges(), pending);
    }

    void changesAreSettledByCommitExceptFailures()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "2"), item("2", "3")});
        pair.items().setFloat(fields::Valor, 1);
        pair.items().next();
        pair.items().setFloat(fields::Valor, 2);
        pair.finishEdits();
        QCOMPARE(pair.items().changeCount(), 2);
        const ItemRow &second = pair.data().records[0].items[1];
        pair.commitChanges({{pair.items().name(), "failed", second.id}});
        QCOMPARE(pair.items().changeCount(), 1);
        QVERIFY(pair.hasPendingChanges());
        pair.commitChanges({});
        QVERIFY(!pair.hasPendingChanges());
    }

    void postingWithoutEditingNamesTheTable()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "2")});
        try {
            pair.header().post();
            QFAIL("post outside editing must fail");
        } catch (const Error &e) {
            QCOMPARE(std::string(e.what()),
                     std::string("cdsLicitacao: Dataset not in edit or insert mode"));
        }
        QVERIFY_THROWS_EXCEPTION(Error, pair.items().post());
    }

    void totalsFollowTheirEmptyValueRules_data()
    {
        QTest::addColumn<QString>("items"); // Qtde:Valor pairs, "-" for empty
        QTest::addColumn<QString>("qtdeTotal");
        QTest::addColumn<QString>("total");
        QTest::newRow("no items") << ""
                                  << ""
                                  << "";
        QTest::newRow("all unpriced") << "2:-,3:-"
                                      << "5"
                                      << "";
        QTest::newRow("one priced at zero") << "2:0,3:-"
                                            << "5"
                                            << "0,000";
        QTest::newRow("empty price ignored") << "2:1.5,3:-"
                                             << "5"
                                             << "3,000";
        QTest::newRow("empty quantity ignored") << "-:9,4:2"
                                                << "4"
                                                << "8,000";
        QTest::newRow("fractional quantities") << "0.5:10,1234.4:-"
                                               << "1.234,9"
                                               << "5,000";
    }
    void totalsFollowTheirEmptyValueRules()
    {
        QFETCH(QString, items);
        QFETCH(QString, qtdeTotal);
        QFETCH(QString, total);
        std::vector<ItemSpec> specs;
        int n = 1;
        for (const QString &pairText : items.split(',', Qt::SkipEmptyParts)) {
            QStringList parts = pairText.split(':');
            auto v = [](const QString &s) { return s == "-" ? std::string() : s.toStdString(); };
            specs.push_back(item(std::to_string(n++), v(parts[0]), v(parts[1])));
        }
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, specs);
        QCOMPARE(QString::fromStdString(pair.qtdeTotalText()), qtdeTotal);
        QCOMPARE(QString::fromStdString(pair.totalText()), total);
    }

    void totalsChangeOnPostAndDeleteNotWhileTyping()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "12"), item("2", "3", "10", "999")});
        QCOMPARE(pair.total(), std::optional<double>(30));
        pair.items().first();
        pair.items().setFloat(fields::Valor, 2.5);
        QCOMPARE(pair.total(), std::optional<double>(30));
        pair.items().post();
        QCOMPARE(pair.total(), std::optional<double>(60));
        pair.items().last();
        pair.items().remove();
        QCOMPARE(pair.total(), std::optional<double>(30));
        QCOMPARE(pair.qtdeTotal(), std::optional<double>(12));
    }

    void textIsStoredCutTrimmedAndNeverNull_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trailing spaces removed") << "Nome"
                                                 << "ACME   "
                                                 << "ACME";
        QTest::newRow("leading spaces kept") << "Nome"
                                             << "  ACME"
                                             << "  ACME";
        QTest::newRow("only spaces become empty") << "Nome"
                                                  << "    "
                                                  << "";
        QTest::newRow("cut to width 7") << "NumeroEdital"
                                        << "123456789"
                                        << "1234567";
        QTest::newRow("cut then trimmed") << "NumeroEdital"
                                          << "12345  89"
                                          << "12345";
        QTest::newRow("cut to width 32") << "Cidade" << QString(40, 'x') << QString(32, 'x');
        // What the file cannot hold as typed is stored as the file will hold it.
        QTest::newRow("layout line break dropped") << "Nome"
                                                   << "\n  ACME \r\n"
                                                   << "ACME";
        QTest::newRow("control characters become ?") << "Nome"
                                                     << "a\vb\x01"
                                                        "c"
                                                     << "a?b?c";
        QTest::newRow("tab kept") << "Nome"
                                  << "a\tb"
                                  << "a\tb";
        QTest::newRow("inner line break kept") << "Nome"
                                               << "A\nB"
                                               << "A\nB";
    }
    void textIsStoredCutTrimmedAndNeverNull()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {});
        pair.header().setText(field.toStdString(), typed.toStdString());
        pair.header().post();
        const Value &v = pair.header().value(field.toStdString());
        QCOMPARE(v.kind(), Value::Kind::Bytes);
        QCOMPARE(QString::fromStdString(v.asBytes()), stored);
    }

    void itemsWalkInItemOrderWhileStorageKeepsFileOrder()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("3", "1"), item("", "1"), item("1", "1"), item("2", "1")});
        Table &items = pair.items();
        std::vector<int> walked;
        for (items.first(); !items.eof(); items.next())
            walked.push_back(items.isNull(fields::Item) ? -1
                                                        : items.value(fields::Item).asInteger());
        QCOMPARE(walked, (std::vector<int>{-1, 1, 2, 3}));
        QCOMPARE(pair.data().records[0].items[0].values[1].asInteger(), 3);

        // A renumbered row moves to its place and stays current.
        items.moveTo(1);
        items.setValue(fields::Item, Value::integer(9));
        items.post();
        QCOMPARE(items.value(fields::Item).asInteger(), 9);
        QCOMPARE(items.recNo(), 3);
    }

    void insertedRowsAppearAtTheCursorAndVanishWhenCancelled()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "1"), item("2", "1")});
        Table &items = pair.items();
        items.moveTo(1);
        items.insert();
        QCOMPARE(items.recordCount(), 3);
        QCOMPARE(items.recNo(), 1);
        items.cancel();
        QCOMPARE(items.recordCount(), 2);
        QCOMPARE(itemOrder(items), (std::vector<int>{1, 2}));

        items.append();
        items.setValue(fields::Item, Value::integer(0));
        items.post();
        QCOMPARE(itemOrder(items), (std::vector<int>{0, 1, 2}));
        QCOMPARE(pair.data().records[0].items.back().status, RowStatus::Inserted);
        QCOMPARE(items.changeCount(), 1);
    }

    void validationHookSeesTheNewValueAndMayRefuseIt()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "4")});
        std::optional<double> seen;
        pair.items().props(fields::Valor).onValidate = [&](const Value &v) {
            seen = v.asFloat();
            if (v.asFloat() > 100)
                throw Error("too much");
        };
        pair.items().setFloat(fields::Valor, 7);
        QCOMPARE(seen, std::optional<double>(7));
        QVERIFY_THROWS_EXCEPTION(Error, pair.items().setFloat(fields::Valor, 101));
        QCOMPARE(pair.items().asFloat(fields::Valor), 7.0);
    }

    void pricingRulesDeriveTheOtherPrice_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("qtde");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("typed");
        QTest::addColumn<QString>("valor"); // "-" for empty
        QTest::addColumn<QString>("valorTotal");
        QTest::newRow("unit 2.5 x 12") << 0 << "12"
                                       << "Valor" << 2.5 << "2.5"
                                       << "30";
        QTest::newRow("total 100 / 3") << 1 << "3"
                                       << "ValorTotal" << 100.0 << "33.33333333333334"
                                       << "100";
        QTest::newRow("unit zero") << 0 << "12"
                                   << "Valor" << 0.0 << "0"
                                   << "0";
        QTest::newRow("unit negative kept, other 0") << 0 << "12"
                                                     << "Valor" << -4.0 << "-4"
                                                     << "0";
        QTest::newRow("total negative") << 1 << "2"
                                        << "ValorTotal" << -1.0 << "0"
                                        << "-1";
        QTest::newRow("quantity zero: nothing else") << 0 << "0"
                                                     << "Valor" << 5.0 << "5"
                                                     << "-";
        QTest::newRow("quantity empty: nothing else") << 0 << ""
                                                      << "Valor" << 5.0 << "5"
                                                      << "-";
        QTest::newRow("mode mismatch: nothing else") << 1 << "4"
                                                     << "Valor" << 5.0 << "5"
                                                     << "-";
        QTest::newRow("no mode: nothing else") << -1 << "4"
                                               << "ValorTotal" << 8.0 << "-"
                                               << "8";
    }
    void pricingRulesDeriveTheOtherPrice()
    {
        QFETCH(int, mode);
        QFETCH(QString, qtde);
        QFETCH(QString, field);
        QFETCH(double, typed);
        QFETCH(QString, valor);
        QFETCH(QString, valorTotal);
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", qtde.toStdString())});
        attachPricingRules(pair, [mode] { return static_cast<ValueMode>(mode); });
        pair.items().setFloat(field.toStdString(), typed);
        auto shown = [&](const char *f) {
            return pair.items().isNull(f) ? QString("-")
                                          : QString::fromStdString(pair.items().asString(f));
        };
        QCOMPARE(shown(fields::Valor), valor);
        QCOMPARE(shown(fields::ValorTotal), valorTotal);
    }

    void displayTextUsesFormatsMasksAndHooks()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "1234.4", "1234.5678")});
        Table &h = pair.header();
        Table &items = pair.items();
        QCOMPARE(items.displayText(fields::Qtde), std::string("1.234,4"));
        QCOMPARE(items.displayText(fields::Valor), std::string("1.234,568"));
        items.props(fields::Valor).displayFormat = "###,###,##0.00";
        QCOMPARE(items.displayText(fields::Valor), std::string("1.234,57"));
        QCOMPARE(items.displayText(fields::ValorTotal), std::string());
        h.setText(fields::CEP, "12345678");
        QCOMPARE(h.displayText(fields::CEP), std::string("12345-678"));
        items.props(fields::DescProd).onGetText = [](const Value &) {
            return std::string("whole text");
        };
        QCOMPARE(items.displayText(fields::DescProd), std::string("whole text"));
    }

    void afterScrollRunsOnOpenAndEveryMove()
    {
        testsupport::Workspace ws;
        ws.writeProposal(
            testsupport::proposalFile(testsupport::propostaXml({}) + testsupport::propostaXml({})));
        TablePair pair;
        int calls = 0;
        pair.header().afterScroll = [&] { ++calls; };
        ws.provider.open(pair);
        QCOMPARE(calls, 1);
        pair.header().next();
        pair.header().first();
        QCOMPARE(calls, 3);
        pair.header().next();
        pair.header().next(); // already last: no move
        QCOMPARE(calls, 4);
        QVERIFY(pair.header().eof());
    }

    void movingTheHeaderPostsTheItemBeingEdited()
    {
        testsupport::Workspace ws;
        ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml({item("1", "2")}) +
                                                   testsupport::propostaXml({item("5", "1")})));
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, 4);
        pair.header().next();
        QCOMPARE(pair.items().value(fields::Item).asInteger(), 5);
        QCOMPARE(pair.data().records[0].items[0].values[6].asFloat(), 4.0);
        QCOMPARE(pair.items().changeCount(), 1);
    }
};

QTEST_APPLESS_MAIN(TestTablePair)
#include "test_table_pair.moc"
