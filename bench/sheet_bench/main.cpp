// orcavix-sheet-bench: new prices for every item of a large proposal, once
// through a price sheet as the tool's import applies it and once as a column
// pasted into the window's grid; prints each time and whether it meets the
// 2 s goal. Usage: orcavix-sheet-bench [ITEMS] (default 100000). Run it
// without a display with QT_QPA_PLATFORM=offscreen.
#include "app/import_preview_dialog.h"
#include "app/items_grid.h"
#include "app/main_form.h"
#include "bench/proposal_generator.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/rules/pricing.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/field_names.h"
#include "tests/scripted_dialogs.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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

// A sheet of a new price for each item, as a spreadsheet saves it.
std::string sheetFor(const orcavix::Table &items)
{
    std::string sheet = "\xEF\xBB\xBFItem;Valor Unitário\r\n";
    for (int n : itemNumbers(items))
        sheet += std::to_string(n) + ";" + priceText(n) + "\r\n";
    return sheet;
}

// The tool's import: read the sheet, plan it against the items, apply it.
Result applySheet(const QString &dir, const QString &proposal)
{
    orcavix::XMLTransformProvider provider;
    provider.configure(dir.toStdString(), proposal.toStdString());
    orcavix::TablePair pair;
    provider.open(pair);
    orcavix::attachPricingRules(pair, [] { return orcavix::ValueMode::Unit; });
    const std::string sheet = sheetFor(pair.items());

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

// The main window with the proposal loaded, prices typed as unit prices.
std::unique_ptr<TMainForm> loadedWindow(const QString &dir, const QString &proposal)
{
    std::ofstream(QString(dir + "/orcavix.ini").toStdString()) << "[Proposta]\nTipoValor=0\n";
    auto form = std::make_unique<TMainForm>(MainFormEnvironment(dir, dir + "/orcavix.ini"));
    form->show();
    QApplication::setActiveWindow(form.get());
    form->findChild<QLineEdit *>("PropostaEdit")->setText(proposal);
    form->LoadProposal();
    check(form->cdsItens().recordCount() > 0, "the window did not load the proposal");
    QApplication::processEvents();
    return form;
}

void checkEveryItemChanged(const orcavix::Table &items, const ScriptedDialogs &dialogs)
{
    // Every message box is answered with its default button, so that a
    // refusal shows in the result instead of waiting for a click.
    check(dialogs.shown.isEmpty(),
          "a message was shown: " + dialogs.texts().value(0).toStdString());
    check(everyItemRepriced(items), "an item lacks its new price");
    check(items.changeCount() == items.recordCount(), "not every item was changed");
}

// The window: a column of prices pasted with Ctrl+V on the first price cell.
Result pasteColumn(const QString &dir, const QString &proposal)
{
    const std::unique_ptr<TMainForm> form = loadedWindow(dir, proposal);
    QString clipboard;
    for (int n : itemNumbers(form->cdsItens()))
        clipboard += QString::fromStdString(priceText(n)) + "\r\n";
    QGuiApplication::clipboard()->setText(clipboard);
    ItemsGrid *grid = form->itemsGrid();
    grid->setFocus();
    grid->setCurrentIndex(
        form->itemsModel()->index(0, form->itemsModel()->positionOf(orcavix::fields::Valor)));
    QApplication::processEvents();

    ScriptedDialogs dialogs;
    const double ms = timed([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(grid, &press);
        QApplication::processEvents();
    });
    checkEveryItemChanged(form->cdsItens(), dialogs);
    return {"column pasted into the grid (Ctrl+V)", ms};
}

// The window's "Planilha": the file read and planned up to its preview, then
// applied once the preview is accepted.
std::vector<Result> windowSheet(const QString &dir, const QString &proposal)
{
    const std::unique_ptr<TMainForm> form = loadedWindow(dir, proposal);
    const QString sheetPath = dir + "/planilha.csv";
    {
        const std::string sheet = sheetFor(form->cdsItens());
        std::ofstream out(sheetPath.toStdString(), std::ios::binary);
        out.write(sheet.data(), static_cast<std::streamsize>(sheet.size()));
        check(out.good(), "cannot write the sheet");
    }
    ScriptedDialogs dialogs;
    dialogs.files << sheetPath;
    const auto start = std::chrono::steady_clock::now();
    double previewMs = -1;
    std::chrono::steady_clock::time_point accepted;
    // "Aplicar" as soon as the preview shows.
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&] {
        if (auto *preview = qobject_cast<ImportPreviewDialog *>(QApplication::activeModalWidget());
            preview && previewMs < 0) {
            previewMs = msSince(start);
            accepted = std::chrono::steady_clock::now();
            preview->accept();
        }
    });
    accept.start(0);
    form->ImportarPlanilhaClick();
    QApplication::processEvents();
    const double appliedMs = msSince(accepted);
    accept.stop();
    check(previewMs >= 0, "the preview was not shown");
    checkEveryItemChanged(form->cdsItens(), dialogs);
    return {{"window's sheet: read and planned, preview shown", previewMs},
            {"window's sheet: applied after \"Aplicar\"", appliedMs}};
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
        std::vector<Result> results = {applySheet(dir.path(), proposal),
                                       pasteColumn(dir.path(), proposal)};
        for (const Result &r : windowSheet(dir.path(), proposal))
            results.push_back(r);
        bool met = true;
        for (const Result &r : results) {
            const bool pass = r.ms <= GoalMs;
            met = met && pass;
            std::printf("%s %-50s %7.0f ms (goal <= %.0f ms)\n", pass ? "PASS" : "MISS", r.what,
                        r.ms, GoalMs);
        }
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
