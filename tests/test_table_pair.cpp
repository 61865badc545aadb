// The table pair: edit states, pending changes, totals, storing rules, order.
#include "proposal/base/error.h"
#include "proposal/rules/pricing.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/table_pair.h"
#include "proposal/values/decimal_sum.h"
#include "proposal/values/text_forms.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;

namespace {

// Loads a one-proposal file with these items into `pair`.
void load(testsupport::Workspace &ws, TablePair &pair, const std::vector<ItemSpec> &items)
{
    // The file is written before the provider opens the pair, so the open reads exactly these
    // items. The standard field properties are applied only after the open.
    ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml(items)));
    ws.provider.open(pair);
    pair.applyStandardFieldProps();
}

// Collects the Item number of every row in walk order, from first to eof. The cursor is left at
// eof, and the helper is only used where every row has an Item number.
std::vector<int> itemOrder(Table &items)
{
    std::vector<int> out;
    for (items.first(); !items.eof(); items.next())
        out.push_back(items.value(fields::Item).asInteger());
    return out;
}

} // namespace

// QtTest fixture for the table pair. Each private slot is one test, and a slot ending in _data
// supplies the rows for the slot of the same name, which QtTest then runs once per row. Each test
// builds its own Workspace and TablePair, so no state is carried from one test to the next.
class TestTablePair : public QObject
{
    Q_OBJECT

private slots:
    // Each row names one action and whether the pair must report pending changes afterwards.
    // Editing alone, a cancelled assignment and an appended row that is never touched leave
    // nothing pending. Any assignment, posted or not, and any deletion do.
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
    // Every row starts from the same two items, so an action sees only its own effect.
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
            // Enters editing without assigning anything, which must not count as a change.
            h.edit();
        } else if (action == "headerAssign") {
            h.setText(fields::Nome, "ACME");
        } else if (action == "headerPost") {
            h.setText(fields::Nome, "ACME");
            h.post();
        } else if (action == "itemEdit") {
            it.edit();
            // Editing an item also puts the header into Edit state, and this is checked on the
            // spot.
            QCOMPARE(h.state(), DataState::Edit);
        } else if (action == "itemAssign") {
            // setFloat is called without a prior edit(). The assignment must count as pending
            // before any post.
            it.setFloat(fields::Valor, 2.5);
        } else if (action == "itemPost") {
            it.setFloat(fields::Valor, 2.5);
            it.post();
        } else if (action == "itemDelete") {
            // Deletes the current row, which after the load is the first item.
            it.remove();
        } else if (action == "headerCancel") {
            h.setText(fields::Nome, "ACME");
            // Cancelling discards the assignment, so Nome reads back as an empty string.
            h.cancel();
            QCOMPARE(h.asString(fields::Nome), std::string());
        } else if (action == "itemInsertDropped") {
            // An appended row left unassigned is dropped by checkBrowseMode, so the count returns
            // to the two loaded rows.
            it.append();
            it.checkBrowseMode();
            QCOMPARE(it.recordCount(), 2);
        }
        QCOMPARE(pair.hasPendingChanges(), pending);
    }

    // commitChanges takes the failures reported for the save as (table name, message, row id).
    // Rows named there stay pending and every other change is settled.
    void changesAreSettledByCommitExceptFailures()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "2"), item("2", "3")});
        // Changes Valor on the first row, then on the second. finishEdits ends whatever editing is
        // still open, so both rows count as changes.
        pair.items().setFloat(fields::Valor, 1);
        pair.items().next();
        pair.items().setFloat(fields::Valor, 2);
        pair.finishEdits();
        QCOMPARE(pair.items().changeCount(), 2);
        // The key of the failed row is the id of the second item of the only proposal.
        const ItemRow &second = pair.data().records[0].items[1];
        // With one failure reported, the first row is settled and only the failed one remains, so
        // changes are still pending.
        pair.commitChanges({{pair.items().name(), "failed", second.id}});
        QCOMPARE(pair.items().changeCount(), 1);
        QVERIFY(pair.hasPendingChanges());
        // An empty failure list settles the remaining row.
        pair.commitChanges({});
        QVERIFY(!pair.hasPendingChanges());
    }

    // Posting a table that is not in editing throws an Error. For the header the message begins
    // with the table name "Proposta". For the items only the exception type is checked.
    void postingWithoutEditingNamesTheTable()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "2")});
        try {
            pair.header().post();
            QFAIL("post outside editing must fail");
        } catch (const Error &e) {
            QCOMPARE(std::string(e.what()), std::string("Proposta: a tabela não está em edição"));
        }
        QVERIFY_THROWS_EXCEPTION(Error, pair.items().post());
    }

    // Qtde and Valor totals are shown with a dot between thousands and a comma before decimals,
    // and the price total always has three decimals. Quantities sum even on unpriced rows. The
    // total is empty until some row has both Qtde and Valor, and a row missing either adds nothing
    // to the price total. Examples: "2:1.5,3:-" gives 2+3=5 and 2×1.5=3,000. "-:9,4:2" gives 4 and
    // 4×2=8,000. "0.5:10,1234.4:-" gives 1.234,9 and 5,000.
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
    // Builds one item per Qtde:Valor pair, numbered from 1. SkipEmptyParts makes the empty row
    // string yield no items at all.
    void totalsFollowTheirEmptyValueRules()
    {
        QFETCH(QString, items);
        QFETCH(QString, qtdeTotal);
        QFETCH(QString, total);
        std::vector<ItemSpec> specs;
        int n = 1;
        for (const QString &pairText : items.split(',', Qt::SkipEmptyParts)) {
            QStringList parts = pairText.split(':');
            // "-" becomes an empty string, so that field is left empty in the file.
            auto v = [](const QString &s) { return s == "-" ? std::string() : s.toStdString(); };
            specs.push_back(item(std::to_string(n++), v(parts[0]), v(parts[1])));
        }
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, specs);
        QCOMPARE(QString::fromStdString(pair.qtdeTotalText()), qtdeTotal);
        QCOMPARE(QString::fromStdString(pair.totalText()), total);
    }

    // The total's digits are those of the exact decimal sum of Valor x Qtde
    // as the file writes them (16 significant digits), rounded as the display
    // rounds (half away from zero): adding binary doubles puts noise in the
    // third decimal.
    void totalIsTheExactDecimalSum_data()
    {
        QTest::addColumn<QString>("items"); // Qtde:Valor pairs, optionally xN for N such rows
        QTest::addColumn<QString>("total");
        QTest::addColumn<double>("value"); // total(): the exact sum rounded once
        QTest::addColumn<QString>("qtdeTotal");
        // 2×286.7729 + 612.6517 = 1186.1975 exactly, which rounds half away from zero to
        // 1.186,198.
        QTest::newRow("ends in 5 at the fourth decimal") << "2:286.7729,1:612.6517"
                                                         << "1.186,198" << 1186.1975 << "3";
        QTest::newRow("double nearest the sum lies below it")
            << "12:50035.9957,11:37503.8959,8:145607.5834"
            << "2.177.835,471" << 2177835.4705 << "31";
        // Adding 1×(-1000) to the first row's sum gives 186.1975, shown as 186,198. The negative
        // row must not disturb the rounding.
        QTest::newRow("negative line totals") << "2:286.7729,1:612.6517,1:-1000"
                                              << "186,198" << 186.1975 << "4";
        // Half away from zero on a negative sum rounds -1186.1975 to -1.186,198, not to
        // -1.186,197.
        QTest::newRow("negative total") << "1:-1186.1975"
                                        << "-1.186,198" << -1186.1975 << "1";
        // -0.1 - 0.2 + 0.3 is exactly zero in decimal, so the text is 0,000 with no minus sign.
        QTest::newRow("cancelling to zero is no negative zero") << "1:-0.1,1:-0.2,1:0.3"
                                                                << "0,000" << 0.0 << "3";
        // 10001 × 0.0005 = 5.0005 exactly, which rounds up to 5,001. Adding the doubles one by one
        // could drift below the half.
        QTest::newRow("10,001 items of 0,0005") << "1:0.0005x10001"
                                                << "5,001" << 5.0005 << "10.001";
        // Quantity 0.1 priced at 1, ten thousand times: exactly 1000, with a quantity total of
        // 1.000.
        QTest::newRow("10,000 items of 0,1") << "0.1:1x10000"
                                             << "1.000,000" << 1000.0 << "1.000";
        // 0.5×0.0009 + 2.5×0.0003 = 0.00045 + 0.00075 = 0.0012, shown as 0,001.
        QTest::newRow("fractional quantities") << "0.5:0.0009,2.5:0.0003"
                                               << "0,001" << 0.0012 << "3";
        // 9000000000000.0005 has more digits than a double keeps. The text still ends in ,001,
        // while total() is only the nearest double.
        QTest::newRow("a thousandth beyond what a double holds")
            << "1:9000000000000,1:0.0005"
            << "9.000.000.000.000,001" << 9000000000000.0005 << "2";
        QTest::newRow("beyond 15 digits")
            << "1000:999999999999999,1:0.0005"
            << "999.999.999.999.999.000,001" << 999999999999999000.0 << "1.001";
        // The 1e-20 term is too small to move the rounding, so the half-thousandth still rounds up
        // to ,001 above 1e20.
        QTest::newRow("tiny and large together")
            << "1:1e-20,1:0.0005,1:1e20"
            << "100.000.000.000.000.000.000,001" << 1e20 << "3";
    }
    // A row string of the form "Qtde:Valor" may carry "xN" to repeat it N times, and N defaults to
    // 1. Item numbers come from the running count of specs, so repeated rows still get distinct
    // consecutive numbers. Comparing the optional<double> needs total() to equal the rounded exact
    // sum bit for bit.
    void totalIsTheExactDecimalSum()
    {
        QFETCH(QString, items);
        QFETCH(QString, total);
        QFETCH(double, value);
        QFETCH(QString, qtdeTotal);
        std::vector<ItemSpec> specs;
        for (const QString &rowText : items.split(',')) {
            const QStringList counted = rowText.split('x');
            const QStringList parts = counted[0].split(':');
            const int count = counted.size() > 1 ? counted[1].toInt() : 1;
            for (int i = 0; i < count; ++i)
                specs.push_back(item(std::to_string(specs.size() + 1), parts[0].toStdString(),
                                     parts[1].toStdString()));
        }
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, specs);
        QCOMPARE(QString::fromStdString(pair.totalText()), total);
        QCOMPARE(pair.total(), std::optional<double>(value));
        QCOMPARE(QString::fromStdString(pair.qtdeTotalText()), qtdeTotal);
    }

    void totalsFollowEachPostedRowAsARecountWould()
    {
        // Rows priced, repriced, cleared and added one by one: the totals kept
        // row by row equal those counted afresh over every row.
        std::vector<ItemSpec> specs;
        // Forty rows with quantities 0 to 6 (i % 7) and no prices, so the total starts empty while
        // quantities already sum.
        for (int i = 1; i <= 40; ++i)
            specs.push_back(item(std::to_string(i), std::to_string(i % 7), ""));
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, specs);
        // The fixed seed makes the 400 steps the same on every run.
        std::mt19937 random(7);
        // The empty Value clears a field. 1e300 may land on both Valor and Qtde of one row, so a
        // product can exceed a double. Listing it twice makes it twice as likely to be picked.
        const std::vector<Value> prices = {Value(),
                                           Value::number(0.1),
                                           Value::number(286.7729),
                                           Value::number(-1000),
                                           Value::number(1e300),
                                           Value::number(1e300),
                                           Value::number(33.33333333333334)};
        Table &items = pair.items();
        for (int step = 0; step < 400; ++step) {
            // On every fiftieth step (49, 99 and so on) a new row is appended with Item 100+step
            // and Qtde step % 3. That gives eight appends in 400 steps, and every other step moves
            // to a random existing row.
            if (step % 50 == 49) {
                items.append();
                items.setValue(fields::Item, Value::number(100 + step));
                items.setValue(fields::Qtde, Value::number(step % 3));
            } else {
                items.moveTo(int(random() % items.recordCount()));
            }
            // One of the two numeric fields gets one of the prices, and the post is what brings
            // the running totals up to date.
            items.setValue(random() % 2 ? fields::Valor : fields::Qtde,
                           prices[random() % prices.size()]);
            items.post();
            // Recounts from scratch over the stored row values. A row counts only when both Qtde
            // and Valor hold numbers, matching the empty-value rule of the totals.
            DecimalSum recount;
            int terms = 0;
            for (int r = 0; r < items.recordCount(); ++r) {
                const std::vector<Value> &row = items.rowValues(r);
                const auto q = row[items.fieldIndex(fields::Qtde)].asNumber();
                const auto v = row[items.fieldIndex(fields::Valor)].asNumber();
                if (q && v) {
                    recount.addProduct(*v, *q);
                    ++terms;
                }
            }
            // The pair has a total exactly when at least one row contributes a term.
            QCOMPARE(pair.total().has_value(), terms > 0);
            // A recount that is not finite has no exact value to compare, so the step is skipped.
            if (!pair.total() || !recount.isFinite())
                continue;
            QCOMPARE(*pair.total(), recount.value());
            if (!std::isfinite(*pair.total()))
                continue; // beyond a double: no exact digits shown
            // Beyond the equal doubles, the exact decimal digits, the power of ten and the sign
            // must all match the recount.
            QCOMPARE(pair.exactTotal()->digits, recount.digits().digits);
            QCOMPARE(pair.exactTotal()->exponent, recount.digits().exponent);
            QCOMPARE(pair.exactTotal()->negative, recount.digits().negative);
        }
    }

    // The decimal a double stands for is its shortest form: for a number
    // typed with up to 15 digits, those digits.
    void storedDecimalIsTheShortestForm()
    {
        // Hand-picked hard cases, then every power of two from the smallest subnormal up to 2^1023
        // with its two neighbours. The rest is random bit patterns and their fractional parts
        // scaled by 10^0 to 10^15, until there are 300,000 values.
        std::vector<double> values = {0.1,    9813.7818, 100.0 / 3,          1238149735313913.25,
                                      5e-324, DBL_MAX,   4503599627370497.0, 1e23,
                                      -0.0005};
        for (int power = -1074; power < 1024; ++power) {
            // ldexp gives the exact power of two. nextafter towards 0 and towards DBL_MAX gives
            // the doubles on either side of it.
            const double v = std::ldexp(1.0, power);
            values.insert(values.end(), {v, std::nextafter(v, 0.0), std::nextafter(v, DBL_MAX)});
        }
        std::mt19937_64 random(23);
        while (values.size() < 300000) {
            // Random 64-bit patterns can be NaN or infinite, and such values are filtered out
            // below, as is zero.
            const double v = std::bit_cast<double>(random());
            const double near = (v - std::trunc(v)) * std::pow(10.0, double(random() % 16));
            for (double x : {v, near})
                if (std::isfinite(x) && x != 0)
                    values.push_back(x);
        }
        for (double v : values) {
            // "d.ddde+XX" as mantissa and exponent, without trailing zeros.
            char text[40];
            // to_chars with scientific format and no precision writes the shortest text that reads
            // back as the same double. For example, 9813.7818 gives "9.8137818e+03": digits
            // 98137818 and exponent 3 - 7 = -4.
            const auto written =
                std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
            const std::string_view shortest(text, written.ptr);
            const size_t e = shortest.find('e');
            const size_t point = shortest.find('.');
            std::string digits;
            // Every character before the 'e' except the point is copied, so a minus sign stays in
            // the digit string. For -0.0005 the string is "-5", which matches std::to_string of a
            // negative mantissa.
            for (char c : shortest.substr(0, e))
                if (c != '.')
                    digits += c;
            int exponent = std::stoi(std::string(shortest.substr(e + 1))) -
                           (point == std::string_view::npos ? 0 : int(e - point - 1));
            // Both sides are reduced to a mantissa with no trailing zeros, moving each removed
            // zero into the exponent, so they compare as plain strings and integers.
            while (digits.size() > 1 && digits.back() == '0') {
                digits.pop_back();
                ++exponent;
            }
            // The mantissa of storedDecimal is normalised the same way, by dividing out factors of
            // ten while it stays nonzero.
            StoredDecimal d = storedDecimal(v);
            for (; d.mantissa != 0 && d.mantissa % 10 == 0; d.mantissa /= 10)
                ++d.exponent;
            if (std::to_string(d.mantissa) != digits || d.exponent != exponent)
                QFAIL(qPrintable(QString("%1 gives %2e%3")
                                     .arg(QString::fromStdString(std::string(shortest)))
                                     .arg(d.mantissa)
                                     .arg(d.exponent)));
        }
    }

    // A term taken out leaves the sum exactly as it was, whatever the
    // magnitudes and however many terms lie between.
    void decimalSumTakesTermsBackExactly()
    {
        // 0.1 enters as the decimal 0.1, so 0.1×3 is exactly 0.3. Adding 7e300 and 1e-300 gives
        // 601 digits. The exponent is the power of ten of the first digit: "7" at 10^300, "3" at
        // 10^-1 and the final "1" at 10^-300.
        DecimalSum sum;
        sum.addProduct(0.1, 3);
        const std::vector<std::pair<double, double>> wide = {{1e300, 7}, {1e-300, 1}};
        for (const auto &[a, b] : wide)
            sum.addProduct(a, b);
        const DecimalDigits d = sum.digits();
        QCOMPARE(d.digits, "7" + std::string(300, '0') + "3" + std::string(298, '0') + "1");
        QCOMPARE(d.exponent, 300);
        QVERIFY(!d.negative);

        // These terms span huge, repeating, negative and subnormal values, including the product
        // of the two smallest subnormals, plus 70,000 small ones. They are added after the wide
        // pair and later taken out in the reverse order, so removal does not mirror insertion.
        std::vector<std::pair<double, double>> terms = {
            {999999999999999, 1000}, {100.0 / 3, 1.5}, {-0.0005, 1}, {5e-324, 5e-324}};
        for (int i = 0; i < 70000; ++i)
            terms.emplace_back(0.1 * (i % 7) - 0.3, i % 3 + 0.5);
        for (const auto &[a, b] : terms)
            sum.addProduct(a, b);
        for (const auto &[a, b] : wide)
            sum.subtractProduct(a, b);
        for (auto t = terms.rbegin(); t != terms.rend(); ++t)
            sum.subtractProduct(t->first, t->second);
        // With every term removed, the sum is back to exactly the single digit 3 at 10^-1, which
        // is 0.3.
        QCOMPARE(sum.digits().digits, std::string("3"));
        QCOMPARE(sum.digits().exponent, -1);
        QCOMPARE(sum.value(), 0.3);

        // 0.3 - 0.4 gives exactly -0.1, and the sign flag follows it.
        sum.subtract(0.4);
        QCOMPARE(sum.value(), -0.1);
        QVERIFY(sum.digits().negative);
        // While an infinity is in the sum its value is infinite. Taking the same infinity out
        // restores -0.1, so the finite part is kept throughout.
        sum.add(std::numeric_limits<double>::infinity());
        QCOMPARE(sum.value(), std::numeric_limits<double>::infinity());
        sum.subtract(std::numeric_limits<double>::infinity());
        QCOMPARE(sum.value(), -0.1);
    }

    // Item 1 has Qtde 12 and no price. Item 2 has Qtde 3, Valor 10 and a fourth value of 999 that
    // the total ignores, so the total is 3×10 = 30.
    void totalsChangeOnPostAndDeleteNotWhileTyping()
    {
        testsupport::Workspace ws;
        TablePair pair;
        load(ws, pair, {item("1", "12"), item("2", "3", "10", "999")});
        QCOMPARE(pair.total(), std::optional<double>(30));
        pair.items().first();
        // The assignment is not posted yet, so the total stays at 30.
        pair.items().setFloat(fields::Valor, 2.5);
        QCOMPARE(pair.total(), std::optional<double>(30));
        // After the post the total is 12×2.5 + 30 = 60.
        pair.items().post();
        QCOMPARE(pair.total(), std::optional<double>(60));
        pair.items().last();
        // Deleting item 2 removes its 30, leaving 30 and a quantity total of 12.
        pair.items().remove();
        QCOMPARE(pair.total(), std::optional<double>(30));
        QCOMPARE(pair.qtdeTotal(), std::optional<double>(12));
    }

    // Texts are trimmed at the end, cut to the field width (7 for NumeroEdital, 32 for Cidade),
    // and cut before trimming. "12345  89" cut to 7 is "12345  ", which trims to "12345".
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
        // The literal is split after \x01 because a hex escape would otherwise also take the
        // following c.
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
    // Loads a proposal with no items and works on the header alone. Even an empty result must be
    // stored as Bytes, never as null.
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

    // The file order is Item 3, empty, 1, 2. Walking puts the null Item first (shown as -1) and
    // then 1, 2, 3, while the stored rows keep file order. Position 1 of a stored row's values
    // holds Item.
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
        // The inserted row takes the cursor's position and the rows after it shift, so recNo stays
        // 1 and there are three rows.
        items.insert();
        QCOMPARE(items.recordCount(), 3);
        QCOMPARE(items.recNo(), 1);
        items.cancel();
        QCOMPARE(items.recordCount(), 2);
        QCOMPARE(itemOrder(items), (std::vector<int>{1, 2}));

        // An appended row numbered 0 walks first, but in storage it is added at the end with
        // status Inserted. It is the only change.
        items.append();
        items.setValue(fields::Item, Value::integer(0));
        items.post();
        QCOMPARE(itemOrder(items), (std::vector<int>{0, 1, 2}));
        QCOMPARE(pair.data().records[0].items.back().status, RowStatus::Inserted);
        QCOMPARE(items.changeCount(), 1);
    }

    // The onValidate hook gets the new value before it is stored. A throw refuses the value and
    // leaves the previous one, so Valor still reads 7 after 101 is rejected.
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

    // Mode 0 derives ValorTotal = Valor × Qtde and mode 1 derives Valor = ValorTotal ÷ Qtde. For
    // example, 100 ÷ 3 is stored as 33.33333333333334. A negative typed price is kept while the
    // derived one becomes 0. Nothing is derived when Qtde is zero or empty, when the typed field
    // does not match the mode, or under mode -1.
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
        // The mode comes from a callable rather than a fixed value. Here the callable returns the
        // row's mode cast to ValueMode.
        attachPricingRules(pair, [mode] { return static_cast<ValueMode>(mode); });
        pair.items().setFloat(field.toStdString(), typed);
        // Shows "-" for a null field and asString otherwise, which writes a plain point decimal
        // such as "2.5", unlike displayText.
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
        // Display text uses dot thousands and a comma decimal. Valor defaults to three decimals,
        // so 1234.5678 shows as 1.234,568.
        QCOMPARE(items.displayText(fields::Qtde), std::string("1.234,4"));
        QCOMPARE(items.displayText(fields::Valor), std::string("1.234,568"));
        items.props(fields::Valor).displayFormat = "###,###,##0.00";
        // A displayFormat with two decimals rounds the same value to 1.234,57.
        QCOMPARE(items.displayText(fields::Valor), std::string("1.234,57"));
        QCOMPARE(items.displayText(fields::ValorTotal), std::string());
        h.setText(fields::CEP, "12345678");
        // CEP is shown through a mask, so eight digits appear as 12345-678.
        QCOMPARE(h.displayText(fields::CEP), std::string("12345-678"));
        items.props(fields::DescProd).onGetText = [](const Value &) {
            return std::string("whole text");
        };
        // onGetText replaces the display text entirely.
        QCOMPARE(items.displayText(fields::DescProd), std::string("whole text"));
    }

    // Two empty proposals give two header records. The hook is set before the open, so the open's
    // own positioning counts as one call.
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
        // The first next reaches the last record and counts. The second cannot move, adds no call
        // and leaves eof set.
        pair.header().next();
        pair.header().next(); // already last: no move
        QCOMPARE(calls, 4);
        QVERIFY(pair.header().eof());
    }

    // The item fields are found by position once per open: a reopened pair
    // with another field list reads its own positions, a missing field is
    // absent, and the first of two fields of one name is the one used.
    void itemFieldsFollowTheFieldListOfEachOpen()
    {
        // Builds the content in memory, without a file: an integer Id header field, the Itens
        // nested field and item fields in the given order. Marca is Text and every other field is
        // Float, with one record holding one item.
        auto content = [](std::vector<std::string> names, std::vector<Value> values) {
            ProposalContent c;
            FieldDef id;
            id.name = "Id";
            id.type = FieldType::Integer;
            c.headerFields.push_back(id);
            c.nestedFieldName = fields::Itens;
            for (const std::string &name : names) {
                FieldDef &def = c.itemFields.emplace_back();
                def.name = name;
                def.type = name == fields::Marca ? FieldType::Text : FieldType::Float;
            }
            ProposalRecord &r = c.records.emplace_back();
            r.values = {Value::integer(1)};
            r.items.emplace_back().values = std::move(values);
            return c;
        };
        TablePair pair;
        // Qtde appears twice. The first position (1) is used, so the total is 2×3 = 6 and the
        // second Qtde value 7 is ignored.
        pair.open(
            content({fields::Marca, fields::Qtde, fields::Valor, fields::Qtde},
                    {Value::bytes("X"), Value::number(2), Value::number(3), Value::number(7)}));
        // The same ItemFields reference is checked after each open and close, so each open updates
        // this object in place. The header table has no item positions.
        const ItemFields &f = pair.items().itemFields();
        QCOMPARE(f.marca, 0);
        QCOMPARE(f.qtde, 1);
        QCOMPARE(f.valor, 2);
        QCOMPARE(f.item, ItemFields::Absent);
        QCOMPARE(f[fields::Valor], 2);
        QCOMPARE(f["Outro"], ItemFields::Absent);
        QCOMPARE(pair.header().itemFields().valor, ItemFields::Absent);
        QCOMPARE(pair.total(), std::optional<double>(6));

        // In the new field list Valor is at 0 and Qtde at 2, giving 5×4 = 20. Marca is absent
        // because this list lacks it.
        pair.open(content({fields::Valor, fields::Item, fields::Qtde},
                          {Value::number(5), Value::number(1), Value::number(4)}));
        QCOMPARE(f.valor, 0);
        QCOMPARE(f.qtde, 2);
        QCOMPARE(f.marca, ItemFields::Absent);
        QCOMPARE(pair.total(), std::optional<double>(20));
        QCOMPARE(pair.qtdeTotal(), std::optional<double>(4));

        // Closing clears every position back to Absent.
        pair.close();
        QCOMPARE(f.valor, ItemFields::Absent);
        QCOMPARE(f.qtde, ItemFields::Absent);
    }

    // Two proposals with one item each. Moving the header while an item is being edited posts that
    // item first.
    void movingTheHeaderPostsTheItemBeingEdited()
    {
        testsupport::Workspace ws;
        ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml({item("1", "2")}) +
                                                   testsupport::propostaXml({item("5", "1")})));
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, 4);
        pair.header().next();
        // The items table now shows the second proposal's item, numbered 5.
        QCOMPARE(pair.items().value(fields::Item).asInteger(), 5);
        // Value index 6 of the first proposal's stored item holds the posted Valor of 4. The
        // change count still includes it although another proposal is current.
        QCOMPARE(pair.data().records[0].items[0].values[6].asFloat(), 4.0);
        QCOMPARE(pair.items().changeCount(), 1);
    }
};

// Generates a main without a QApplication that runs every slot. The moc include is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestTablePair)
#include "test_table_pair.moc"
