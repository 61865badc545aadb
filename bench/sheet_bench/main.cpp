// orcavix-sheet-bench: new prices for every item of a large proposal, once
// through a price sheet as the tool's import applies it and once as a column
// pasted into the window's grid; prints each time and whether it meets the
// 2 s goal. Usage: orcavix-sheet-bench [ITEMS] (default 100000). Run it
// without a display with QT_QPA_PLATFORM=offscreen.
#include "app/items_grid.h"
#include "app/main_form.h"
#include "bench/proposal_generator.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/rules/pricing.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/field_names.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace {

constexpr double GoalMs = 2000;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double timed(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return msSince(start);
}

void check(bool ok, const std::string &what)
{
    if (!ok)
        throw std::runtime_error("benchmark check failed: " + what);
}

// The price each item gets: distinct per item, two decimals.
std::string priceText(int item)
{
    return std::to_string(item % 9000 + 1) + "," + std::to_string(10 + item % 90);
}

double priceOf(int item)
{
    return item % 9000 + 1 + (10 + item % 90) / 100.0;
}

// Every message box is answered with its default button and counted, so
// that a refusal shows in the result instead of waiting for a click.
class CountedDialogs : public dialogs::Provider
{
public:
    CountedDialogs() { dialogs::install(this); }
    ~CountedDialogs() override { dialogs::install(nullptr); }
    CountedDialogs(const CountedDialogs &) = delete;
    CountedDialogs &operator=(const CountedDialogs &) = delete;

    int shown = 0;
    QString last;

    dialogs::Button message(QWidget *, const dialogs::Message &m) override
    {
        ++shown;
        last = m.text;
        return m.defaultButton;
    }
    QString openFile(QWidget *, const dialogs::FileRequest &) override { return {}; }
    QString saveFile(QWidget *, const dialogs::FileRequest &) override { return {}; }
    int choose(QWidget *, const dialogs::Choice &) override { return -1; }
    bool print(QWidget *, QPrinter *, int, int) override { return false; }
};

// Item numbers in grid order.
std::vector<int> itemNumbers(const orcavix::Table &items)
{
    const int field = items.fieldIndex(orcavix::fields::Item);
    std::vector<int> out;
    for (int r = 0; r < items.recordCount(); ++r)
        out.push_back(items.rowValues(r)[field].asInteger());
    return out;
}

// Whether every item holds its new price (as the tables hold it).
bool everyItemRepriced(const orcavix::Table &items)
{
    const int item = items.fieldIndex(orcavix::fields::Item);
    const int valor = items.fieldIndex(orcavix::fields::Valor);
    for (int r = 0; r < items.recordCount(); ++r) {
        const auto &row = items.rowValues(r);
        if (row[valor].asNumber() != priceOf(row[item].asInteger()))
            return false;
    }
    return true;
}

struct Result
{
    const char *what;
    double ms;
};

// The tool's import: read the sheet, plan it against the items, apply it.
Result applySheet(const QString &dir, const QString &proposal)
{
    orcavix::XMLTransformProvider provider;
    provider.configure(dir.toStdString(), proposal.toStdString());
    orcavix::TablePair pair;
    provider.open(pair);
    orcavix::attachPricingRules(pair, [] { return orcavix::ValueMode::Unit; });
    std::string sheet = "\xEF\xBB\xBFItem;Valor Unitário\r\n";
    for (int n : itemNumbers(pair.items()))
        sheet += std::to_string(n) + ";" + priceText(n) + "\r\n";

    int changed = 0;
    const double ms = timed([&] {
        const orcavix::PriceSheet read = orcavix::readPriceSheet(sheet);
        const orcavix::ImportPlan plan =
            orcavix::planPriceImport(pair.items(), read, orcavix::ValueMode::Unit);
        check(!plan.hasProblems(), "the sheet's plan has problems");
        changed = orcavix::applyImportPlan(pair.items(), plan);
    });
    check(changed == pair.items().recordCount(), "the sheet did not change every item");
    check(everyItemRepriced(pair.items()), "an item lacks the sheet's price");
    return {"price sheet applied (read, plan, apply)", ms};
}

// The window: a column of prices pasted with Ctrl+V on the first price cell.
Result pasteColumn(const QString &dir, const QString &proposal)
{
    std::ofstream(QString(dir + "/orcavix.ini").toStdString()) << "[Proposta]\nTipoValor=0\n";
    MainFormEnvironment env(dir, dir + "/orcavix.ini");
    TMainForm form(env);
    form.show();
    QApplication::setActiveWindow(&form);
    form.findChild<QLineEdit *>("PropostaEdit")->setText(proposal);
    form.LoadProposal();
    orcavix::Table &items = form.cdsItens();
    check(items.recordCount() > 0, "the window did not load the proposal");

    QString clipboard;
    for (int n : itemNumbers(items))
        clipboard += QString::fromStdString(priceText(n)) + "\r\n";
    QGuiApplication::clipboard()->setText(clipboard);
    ItemsGrid *grid = form.itemsGrid();
    grid->setFocus();
    grid->setCurrentIndex(
        form.itemsModel()->index(0, form.itemsModel()->positionOf(orcavix::fields::Valor)));
    QApplication::processEvents();

    CountedDialogs dialogs;
    const double ms = timed([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(grid, &press);
        QApplication::processEvents();
    });
    check(dialogs.shown == 0, "the paste showed a message: " + dialogs.last.toStdString());
    check(everyItemRepriced(items), "an item lacks its pasted price");
    check(items.changeCount() == items.recordCount(), "the paste did not change every item");
    return {"column pasted into the grid (Ctrl+V)", ms};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The grid reads prices with the desktop's separators: a Brazilian desktop's.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const int count = argc > 1 ? std::stoi(argv[1]) : 100000;
    try {
        QTemporaryDir dir;
        check(dir.isValid(), "cannot create a temporary directory");
        orcavix::XMLTransformProvider::ensureMappingDocuments(dir.path().toStdString());
        const QString proposal = dir.path() + "/proposta.xml";
        {
            const std::string bytes = bench::generateProposalFile(count);
            std::ofstream out(proposal.toStdString(), std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            check(out.good(), "cannot write the proposal");
        }
        std::printf("%d items\n", count);
        bool met = true;
        for (const Result &r :
             {applySheet(dir.path(), proposal), pasteColumn(dir.path(), proposal)}) {
            const bool pass = r.ms <= GoalMs;
            met = met && pass;
            std::printf("%s %-42s %9.0f ms (goal <= %.0f ms)\n", pass ? "PASS" : "MISS", r.what,
                        r.ms, GoalMs);
        }
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
