// The spreadsheet, check and remembered-supplier commands in the windows:
// export and import with their preview, the check dialog and where its lines
// lead, the warning before printing, "Guardar como padrão" and the offer to
// fill a new proposal's supplier data.
#include "app/import_preview_dialog.h"
#include "app/main_form.h"
#include "app/proposal_check_dialog.h"
#include "desktop/fonts.h"
#include "desktop/supplier_defaults.h"
#include "printing/relatorio_form.h"
#include "proposal/base/cp1252.h"
#include "proposal/sheets/price_sheet.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "supplier/fornecedor_form.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"
#include "tests/workbook_facts.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

using namespace orcavix;
using testsupport::readFile;
using windowsupport::child;

namespace {

// Acts on each modal window of type T once, as it shows.
template <class T> class OnModal : public QObject
{
public:
    // A modal dialog runs its own event loop, so the code that opened it cannot reach it until it
    // closes. This timer keeps firing inside that loop every 5 ms and hands the active modal
    // widget, if it is a T, to act. m_last makes sure each instance is handled once. QPointer
    // turns null when that widget is destroyed, so a later dialog at the same address still
    // counts. Destroying the OnModal stops its timer.
    explicit OnModal(std::function<void(T &)> act) : m_act(std::move(act))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!w || w == m_last)
                return;
            m_last = w;
            // The dialog is counted before act runs, so a dialog that act closes still counts.
            // Tests compare count to prove that a dialog showed, or did not.
            ++count;
            m_act(*w);
        });
        m_timer.start(5);
    }
    int count = 0;

private:
    std::function<void(T &)> m_act;
    QPointer<T> m_last;
    QTimer m_timer;
};

// Four items: 1 (UN, 12, asks for a brand), 2 (CX, 3, priced 5 / 15),
// 3 (RESMA, 400, asks for a brand), 4 (KG, 2.5); no supplier data.
std::string fixtureProposal()
{
    return readFile(testsupport::fixture("sheet/proposta.xml"));
}

// A proposal that passes the check: priced items, brand given, supplier
// data complete; `unpriced` leaves item 2 without a price.
std::string checkedProposal(bool unpriced = false)
{
    // Item 2's file price is read as 11,00 by the check test below. The numbers therefore follow
    // quantity, unit price and total: 2 × 10 = 20 and 3 × 11 = 33.
    testsupport::ItemSpec one = testsupport::item("1", "2", "10", "20");
    one.informarMarca = "V";
    one.marca = "Bic";
    testsupport::ItemSpec two =
        unpriced ? testsupport::item("2", "3") : testsupport::item("2", "3", "11", "33");
    std::string p = testsupport::propostaXml({one, two}, "Papelaria Central");
    // Each pair puts a value right after an empty opening tag. Each tag must occur in the XML:
    // find would return npos, and std::string::replace throws std::out_of_range for a position
    // past the end.
    const std::pair<std::string, std::string> fills[] = {
        {"<Tipo>", "<Tipo>J"},
        {"<Endereco>", "<Endereco>Rua A"},
        {"<Numero>", "<Numero>1"},
        {"<Cidade>", "<Cidade>Recife"},
        {"<Estado>", "<Estado>PE"},
        {"<CEP>", "<CEP>50000-000"},
        {"<CNPJCPF>", "<CNPJCPF>11.222.333/0001-81"},
        {"<Microempresa>", "<Microempresa>V"}};
    for (const auto &[from, to] : fills)
        p.replace(p.find(from), from.size(), to);
    return testsupport::proposalFile(p);
}

// A main window on a proposal file of its own folder, dialogs scripted.
struct Session
{
    // Holds the proposal file, and the window is built from its env(). supplierDefaultsPath points
    // inside it, so remembered supplier data stays within one test.
    windowsupport::AppFolder folder;
    // Records every message box shown and feeds the answers, files and picks a test queues. These
    // must be queued before the command that asks for them.
    ScriptedDialogs dialogs;
    // Members are destroyed in reverse order, so the window goes first and never outlives the
    // scripted dialogs or the folder holding its files.
    std::unique_ptr<TMainForm> main;

    // The proposal is written before the window exists. With load set to false the window starts
    // with no proposal, so a test can check behaviour before loading or place remembered supplier
    // data first.
    explicit Session(const std::string &proposal = fixtureProposal(), bool load = true)
    {
        testsupport::writeFile(path().toStdString(), proposal);
        main = std::make_unique<TMainForm>(folder.env());
        main->show();
        // A window that does not become active only produces a warning, so a keyboard-driven test
        // then fails on its own comparisons.
        if (!QTest::qWaitForWindowActive(main.get()))
            qWarning("the main window did not become active");
        if (load)
            windowsupport::load(*main, path());
    }
    // Every name resolves inside the session's folder, and the default is the proposal's own name.
    QString path(const QString &name = "proposta.xml") const { return folder.dir.filePath(name); }
    // Writes a file beside the proposal.
    QString file(const QString &name, const QByteArray &bytes) const
    {
        testsupport::writeFile(path(name).toStdString(), bytes.toStdString());
        return path(name);
    }
    std::string proposalBytes() const { return readFile(path().toStdString()); }
    // These are the window's item and proposal-header tables, which some tests edit directly
    // instead of going through the windows.
    Table &items() { return main->cdsItens(); }
    Table &header() { return main->cdsLicitacao(); }
    // Valor, ValorTotal and Marca of the item at grid row `row`.
    QVariantList row(int row)
    {
        // Values are read by grid row, not by item number.
        const std::vector<Value> &v = items().rowValues(row);
        auto number = [&](const char *field) -> QVariant {
            const Value &x = v[items().fieldIndex(field)];
            // A null number becomes an invalid QVariant, matching the QVariant() used in the
            // expectations.
            return x.isNull() ? QVariant() : QVariant(x.asFloat());
        };
        const Value &brand = v[items().fieldIndex(fields::Marca)];
        // The brand is held as Windows-1252 bytes and converted to UTF-8 for comparison. A null
        // brand gives a null QString.
        return {number(fields::Valor), number(fields::ValorTotal),
                brand.isNull() ? QString() : QString::fromStdString(cp1252ToUtf8(brand.asBytes()))};
    }
};

// A sheet as a spreadsheet in Brazil saves it: ";" between fields, ","
// decimals, "." grouping, quoted fields with ";" and doubled quotes inside.
// Item 1 changes price and brand, 2 stays as it is, 3 has no number, 99 is
// not in the proposal, 4 changes its price.
QByteArray brazilianSheet(bool utf8WithBom)
{
    const QString text = QString::fromUtf8("Item;Descrição;Valor Unitário;Valor Total;Marca\r\n"
                                           "1;\"Caneta \"\"azul\"\"; média\";\"R$ 1.234,50\";"
                                           "\"1.200,00\";\"Bic; Cristal\"\r\n"
                                           "2;Papel;5,00;15,00;\r\n"
                                           "3;Resma;abc;abc;\r\n"
                                           "99;Outro;10,00;10,00;\r\n"
                                           "4;Café;2,5;10;\r\n");
    // The same text comes either as UTF-8 behind a BOM or as Windows-1252 with no marker, so the
    // import must tell the two encodings apart.
    if (utf8WithBom)
        return "\xEF\xBB\xBF" + text.toUtf8();
    return QByteArray::fromStdString(utf8ToCp1252(text.toStdString()));
}

// The rows of the preview table, each as its cells joined by " | ".
QStringList previewRows(ImportPreviewDialog &d)
{
    // Cells are joined with " | ", so an empty cell shows as two spaces between bars in the
    // expected rows.
    auto *t = child<QTableWidget>(d, "PreviewTable");
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->item(r, c)->text();
        rows << cells.join(" | ");
    }
    return rows;
}

QStringList findingLines(ProposalCheckDialog &d)
{
    // Column 0 holds the severity and column 1 the finding's text.
    auto *list = child<QTreeWidget>(d, "FindingsList");
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        lines << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1);
    return lines;
}

// Puts the list's cursor on the line containing `text` and presses Enter.
void activateLine(ProposalCheckDialog &d, const QString &text)
{
    auto *list = child<QTreeWidget>(d, "FindingsList");
    list->setFocus();
    // Matches by substring in column 1. If nothing matches, the dialog is rejected, which ends its
    // modal loop so the test fails on its comparisons instead of hanging.
    const auto found = list->findItems(text, Qt::MatchContains, 1);
    if (found.isEmpty()) {
        qWarning("no line %s", qPrintable(text));
        d.reject();
        return;
    }
    // Setting the current item and pressing Enter follows the path a keyboard user takes.
    list->setCurrentItem(found.first());
    QTest::keyClick(list, Qt::Key_Return);
}

SupplierProfile storedProfile()
{
    // Nome comes first, and one test reads it back as storedProfile()[0]. The name is given in
    // Windows-1252 bytes.
    return {{fields::Nome, "Papelaria S\xE3o Jo\xE3o"},
            {fields::Microempresa, "V"},
            {fields::Endereco, "Rua da Aurora"},
            {fields::Numero, "120"},
            {fields::Cidade, "Recife"},
            {fields::Estado, "PE"},
            {fields::CEP, "50010-230"},
            {fields::Tipo, "J"},
            {fields::CNPJCPF, "11.222.333/0001-81"}};
}

} // namespace

class TestSheetWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set once, before any window is built. Every expected number string below uses "," for
        // decimals and "." for grouping.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        fonts::installSubstitutions();
    }

    void commandsAreOfferedWithAProposalOutsideTheDesignedControls()
    {
        // Built without loading, so the commands can first be seen absent.
        Session s(fixtureProposal(), false);
        TMainForm &f = *s.main;
        auto *sheet = child<QPushButton>(f, "PlanilhaBtn");
        auto *check = child<QPushButton>(f, "ConferirBtn");
        // Both buttons are hidden while there is no proposal. F7, which opens the check elsewhere
        // in these tests, does nothing either.
        QVERIFY(!sheet->isVisible() && !check->isVisible());
        // F7 does nothing without a proposal.
        QTest::keyClick(f.itemsGrid(), Qt::Key_F7);
        // ScriptedDialogs saw no message box, so F7 asked nothing.
        QVERIFY(s.dialogs.shown.isEmpty());

        windowsupport::load(f, s.path());
        QVERIFY(sheet->isVisible() && check->isVisible());
        // The menu and the grid's context menu hold the same commands.
        QStringList menu;
        for (QAction *a : sheet->menu()->actions())
            menu << a->text();
        QCOMPARE(menu, QStringList({"&Exportar planilha...", "&Importar planilha..."}));
        // With ActionsContextMenu the grid's own actions make up its context menu, so listing
        // those actions lists the menu.
        QCOMPARE(f.itemsGrid()->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList context;
        for (QAction *a : f.itemsGrid()->actions())
            if (!a->isSeparator())
                context << a->text();
        // The context menu holds the sheet menu's two actions and then the check, with separators
        // skipped.
        QCOMPARE(context, menu + QStringList{"&Conferir proposta"});

        // No designed control is covered: at the designed width whichever is
        // shown, in a narrower window those shown. The designed Tab order
        // keeps out the new buttons.
        const auto covered = [&](bool shownOnly) {
            // Lists each pair in which one of the two new buttons overlaps a sibling. With
            // shownOnly false, hidden siblings count too. With shownOnly true, only siblings on
            // screen count, as the narrower widths require.
            QStringList out;
            for (QPushButton *b : {sheet, check})
                for (QWidget *other : b->parentWidget()->findChildren<QWidget *>(
                         QString(), Qt::FindDirectChildrenOnly))
                    if (other != sheet && other != check && (!shownOnly || !other->isHidden()) &&
                        b->geometry().intersects(other->geometry()))
                        out << b->objectName() + " covers " + other->objectName();
            return out;
        };
        QCOMPARE(covered(false), QStringList());
        // Without a CNPJ and Microempresa one set of controls is shown, and with both filled
        // another. Neither set may be covered at any of the three widths.
        for (bool supplied : {false, true}) {
            // The warning label, or the save and print buttons.
            s.header().setText(fields::CNPJCPF, supplied ? "11.222.333/0001-81" : "");
            s.header().setText(fields::Microempresa, supplied ? "V" : "");
            f.UpdateActionButtons();
            for (int width : {905, 840, 800}) {
                f.resize(width, f.height());
                // A resize reaches the layout later, so the geometry check waits until Panel2 has
                // taken the new width.
                QTRY_COMPARE(child<QWidget>(f, "Panel2")->width(), width);
                QCOMPARE(covered(true), QStringList());
            }
        }
        // NoFocus keeps the new buttons out of the designed Tab order, so each one must carry an
        // accessible name of its own.
        for (QPushButton *b : {sheet, check}) {
            QVERIFY(!b->accessibleName().isEmpty());
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        }
        // The supplier window's keep button follows the same focus and naming rules and must not
        // overlap its save and exit buttons.
        TFornecedorForm supplier(f, &f);
        auto *keep = child<QPushButton>(supplier, "GuardarPadraoBtn");
        QCOMPARE(keep->focusPolicy(), Qt::NoFocus);
        QVERIFY(!keep->accessibleName().isEmpty());
        for (const char *name : {"SalvarBtn", "ExitBtn"})
            QVERIFY(!keep->geometry().intersects(child<QWidget>(supplier, name)->geometry()));
    }

    // ---------------------------------------------------------------- export

    void exportWritesTheGridsItemsToTheFileChosen_data()
    {
        // chosen is the name returned by the file dialog and written is the file expected on disk.
        // An empty chosen queues no file, which acts as a cancel.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow(".csv added") << "precos"
                                    << "precos.csv";
        // The extension check ignores case, so ".CSV" gets no second ".csv".
        QTest::newRow("name kept") << "Precos.CSV"
                                   << "Precos.CSV";
        QTest::newRow("cancelled") << ""
                                   << "";
    }
    void exportWritesTheGridsItemsToTheFileChosen()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        Session s;
        // A price still being typed in its cell counts.
        ItemsGrid *grid = s.main->itemsGrid();
        grid->setFocus();
        // Row 3, column 4 is item 4's unit price. 7,5 is typed but not committed, and the export
        // must still use it: 7,5 × 2,5 = 18,75.
        grid->setCurrentIndex(s.main->itemsModel()->index(3, 4));
        for (char c : std::string("7,5"))
            QTest::keyClick(QApplication::focusWidget(), c);
        QVERIFY(grid->isEditing());
        if (!chosen.isEmpty())
            s.dialogs.files << s.path(chosen);
        s.main->ExportarPlanilhaClick();

        // Exactly one file dialog is opened, offering both formats and starting from the
        // proposal's name with ".csv".
        QCOMPARE(s.dialogs.fileRequests.size(), 1);
        QCOMPARE(s.dialogs.fileRequests[0].filter,
                 QString("Planilhas CSV (*.csv);;Pastas de trabalho para preencher (*.xlsx)"));
        QCOMPARE(s.dialogs.fileRequests[0].directory, s.path("proposta.csv"));
        // When cancelled there is no file and no message.
        if (written.isEmpty()) {
            QVERIFY(s.dialogs.shown.isEmpty());
            return;
        }
        const QByteArray bytes = QByteArray::fromStdString(readFile(s.path(written).toStdString()));
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The lines are split on CRLF after the three BOM bytes, and the header must equal
        // PriceSheetHeader.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        QCOMPARE(lines.value(0), QString::fromUtf8(PriceSheetHeader));
        // Item 1's description holds a line break, so items are found by their start.
        QCOMPARE(lines.filter(QRegularExpression("^2;")),
                 QStringList{"2;Papel sulfite A4;CX;3;5;15;Não;"});
        QCOMPARE(lines.filter(QRegularExpression("^4;")),
                 QStringList{"4;Café em pó;KG;2,5;7,5;18,75;Não;"});
        QCOMPARE(s.dialogs.texts(),
                 QStringList{QString("4 itens exportados para \"%1\".")
                                 .arg(QDir::toNativeSeparators(s.path(written)))});
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Information);
        // Exporting writes nothing into the proposal.
        QCOMPARE(s.proposalBytes(), fixtureProposal());
    }

    // A name ending in ".xlsx" gets a workbook where the price the window's
    // value-entry mode types is the one left free.
    void exportWritesAWorkbookForTheWindowsMode_data()
    {
        // In mode 0 the unit price is typed in column E and F = D × E is derived. In mode 1 the
        // total is typed in F and E = F / D is derived. Only the typed column is left unlocked.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("other");
        QTest::newRow("unit price") << 0 << "E"
                                    << "=D3*E3";
        QTest::newRow("line total") << 1 << "F"
                                    << "=F3/D3";
    }
    void exportWritesAWorkbookForTheWindowsMode()
    {
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(QString, other);
        Session s;
        s.main->setValueChoice(mode);
        s.main->ApplyValueMode();
        // ".XLSX" in capitals still selects a workbook.
        s.dialogs.files << s.path("Precos.XLSX");
        s.main->ExportarPlanilhaClick();
        QCOMPARE(s.dialogs.texts(),
                 QStringList{QString("4 itens exportados para \"%1\".")
                                 .arg(QDir::toNativeSeparators(s.path("Precos.XLSX")))});
        // workbookFacts reads the file into JSON: its sheet names and, for each cell, whether it
        // is locked and what it holds.
        const QJsonObject facts = testsupport::workbookFacts(s.path("Precos.XLSX"));
        QCOMPARE(facts["sheets"].toArray(), QJsonArray{"Proposta"});
        const char typedCol = typed.at(0).toLatin1();
        // The locked column is whichever of E and F is not typed.
        const char otherCol = typedCol == 'E' ? 'F' : 'E';
        QVERIFY(!testsupport::workbookCell(facts, 3, typedCol)["locked"].toBool());
        QVERIFY(testsupport::workbookCell(facts, 3, otherCol)["locked"].toBool());
        QCOMPARE(testsupport::workbookCell(facts, 3, otherCol)["value"].toString(), other);
        QCOMPARE(s.proposalBytes(), fixtureProposal());
    }

    // "precos" gets ".csv" appended, and the check for an existing file runs on that longer name.
    // Answering No leaves the existing file as it was.
    void exportAsksBeforeReplacingTheFileWithCsvAdded()
    {
        Session s;
        const QString existing = s.file("precos.csv", "kept");
        s.dialogs.files << s.path("precos");
        s.dialogs.answers << dialogs::Button::No;
        s.main->ExportarPlanilhaClick();
        QCOMPARE(s.dialogs.texts(),
                 QStringList{QString("O arquivo \"%1\" já existe. Deseja substituí-lo?")
                                 .arg(QDir::toNativeSeparators(existing))});
        QCOMPARE(readFile(existing.toStdString()), std::string("kept"));
    }

    // A path through folders that do not exist ends in a single error box.
    void exportThatCannotWriteShowsTheErrorBox()
    {
        Session s;
        s.dialogs.files << s.path("no/such/folder/precos.csv");
        s.main->ExportarPlanilhaClick();
        QCOMPARE(s.dialogs.shown.size(), 1);
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Error);
        QVERIFY2(s.dialogs.shown[0].text.startsWith("Não foi possível gravar a planilha"),
                 qPrintable(s.dialogs.shown[0].text));
    }

    // A device chosen as the sheet is written straight, and its failure is
    // said in Portuguese instead of counted as an export.
    void exportToAFullDiskSaysSo()
    {
        Session s;
        const QString full = s.path("cheio.csv");
        // A link to /dev/full opens fine, but every write to it fails for lack of space. That
        // failure must be reported as a full disk, not counted as an export.
        QVERIFY(QFile::link("/dev/full", full));
        s.dialogs.files << full;
        s.main->ExportarPlanilhaClick();
        QCOMPARE(s.dialogs.texts(),
                 QStringList{QString("Não foi possível gravar a planilha \"%1\": o disco está "
                                     "cheio.")
                                 .arg(full)});
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Error);
    }

    // A write that fails half-way (the file size limit standing for a disk
    // filling up) leaves the old file, and nothing beside it.
    void exportCutShortLeavesTheOldFile()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows has no file size limit to stand for a full disk");
#else
        Session s;
        const QString existing = s.file("precos.csv", "kept");
        s.dialogs.files << existing;
        {
            // The limit holds only inside this block, so the assertions below run without it. 100
            // bytes is less than the sheet needs, so the write fails partway through.
            const windowsupport::FileSizeLimit limit(100);
            s.main->ExportarPlanilhaClick();
        }
        QCOMPARE(s.dialogs.shown.size(), 1);
        QVERIFY2(s.dialogs.shown[0].text.startsWith(
                     QString("Não foi possível gravar a planilha \"%1\": ").arg(existing)),
                 qPrintable(s.dialogs.shown[0].text));
        QCOMPARE(readFile(existing.toStdString()), std::string("kept"));
        // Hidden files are listed too, so a leftover file with "precos" in its name would show up
        // here.
        QCOMPARE(QDir(s.folder.dir.path()).entryList({"*precos*"}, QDir::Files | QDir::Hidden),
                 QStringList{"precos.csv"});
#endif
    }

    // ---------------------------------------------------------------- import

    void importPreviewShowsWhatWouldChangeAndCancelChangesNothing_data()
    {
        // item1 and item4 are the expected Valor and ValorTotal cells of the preview, shown as the
        // old value, an arrow and the new value.
        QTest::addColumn<bool>("utf8WithBom");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("item1");
        QTest::addColumn<QString>("item4");
        // Unit mode reads the Valor Unitário column: 1.234,50 × 12 = 14.814,00 for item 1, and
        // 2,50 × 2,5 = 6,25 for item 4.
        QTest::newRow("Windows-1252, unit price")
            << false << 0 << "(vazio) → 1.234,50 | (vazio) → 14.814,00"
            << "(vazio) → 2,50 | (vazio) → 6,25";
        // Total mode reads the Valor Total column: 1.200,00 / 12 = 100,00 for item 1, and 10,00 /
        // 2,5 = 4,00 for item 4.
        QTest::newRow("UTF-8 with BOM, line total")
            << true << 1 << "(vazio) → 100,00 | (vazio) → 1.200,00"
            << "(vazio) → 4,00 | (vazio) → 10,00";
    }
    void importPreviewShowsWhatWouldChangeAndCancelChangesNothing()
    {
        QFETCH(bool, utf8WithBom);
        QFETCH(int, mode);
        QFETCH(QString, item1);
        QFETCH(QString, item4);
        Session s;
        s.main->setValueChoice(mode);
        s.main->ApplyValueMode();
        s.dialogs.files << s.file("precos.csv", brazilianSheet(utf8WithBom));
        QStringList rows;
        QString summary;
        bool applyOffered = false;
        OnModal<ImportPreviewDialog> preview([&](ImportPreviewDialog &d) {
            rows = previewRows(d);
            summary = child<QLabel>(d, "SummaryLabel")->text();
            applyOffered = child<QPushButton>(d, "AplicarBtn")->isEnabled();
            child<QPushButton>(d, "CancelarBtn")->click();
        });
        s.main->ImportarPlanilhaClick();

        QCOMPARE(preview.count, 1);
        // The import's file dialog first offers all sheet formats together.
        QCOMPARE(s.dialogs.fileRequests.value(0).filter,
                 QString("Planilhas (*.csv *.xlsx *.ods);;Planilhas CSV (*.csv);;"
                         "Pastas de trabalho (*.xlsx *.ods);;Todos os arquivos (*)"));
        // In the sheet's order: what changes, and what is left out and why.
        QCOMPARE(rows, QStringList({
                           "2 | 1 | " + item1 + " | (vazia) → Bic; Cristal | Alterado",
                           "4 | 3 |  |  |  | Recusado: o valor \"abc\" não é um número",
                           "5 | 99 |  |  |  | Não encontrado: a proposta não tem o item 99",
                           "6 | 4 | " + item4 + " |  | Alterado",
                       }));
        QVERIFY2(summary.contains("2 itens serão alterados, 1 item fica como está, 1 item não "
                                  "encontrado na proposta, 1 linha recusada."),
                 qPrintable(summary));
        QVERIFY2(
            summary.contains(mode == 0 ? "coluna \"Valor Unitário\"" : "coluna \"Valor Total\""),
            qPrintable(summary));
        // Apply stays enabled even when some rows are refused or not found.
        QVERIFY(applyOffered);
        // Cancelled: the items are as loaded, nothing pending.
        QCOMPARE(s.row(0), QVariantList({QVariant(), QVariant(), QString()}));
        QCOMPARE(s.row(3), QVariantList({QVariant(), QVariant(), QString()}));
        // Cancel leaves nothing to save.
        QVERIFY(!s.main->tables().hasPendingChanges());
        QVERIFY(s.dialogs.shown.isEmpty());
    }

    void importConfirmedMakesPendingChangesInTheValueMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariantList>("item1");
        QTest::addColumn<QVariantList>("item4");
        QTest::addColumn<QString>("total");
        // DBText2 shows the sum of the line totals with three decimals: 14814 + 15 + 6,25 =
        // 14.835,250 here.
        QTest::newRow("unit") << 0 << QVariantList{1234.5, 14814.0, "Bic; Cristal"}
                              << QVariantList{2.5, 6.25, ""} << "14.835,250";
        // In total mode: 1200 + 15 + 10 = 1.225,000.
        QTest::newRow("total") << 1 << QVariantList{100.0, 1200.0, "Bic; Cristal"}
                               << QVariantList{4.0, 10.0, ""} << "1.225,000";
    }
    void importConfirmedMakesPendingChangesInTheValueMode()
    {
        QFETCH(int, mode);
        QFETCH(QVariantList, item1);
        QFETCH(QVariantList, item4);
        QFETCH(QString, total);
        Session s;
        s.main->setValueChoice(mode);
        s.main->ApplyValueMode();
        s.dialogs.files << s.file("precos.csv", brazilianSheet(false));
        // This time the preview is applied instead of cancelled.
        OnModal<ImportPreviewDialog> preview(
            [](ImportPreviewDialog &d) { child<QPushButton>(d, "AplicarBtn")->click(); });
        s.main->ImportarPlanilhaClick();

        QCOMPARE(preview.count, 1);
        QCOMPARE(s.row(0), item1);
        // Item 2 keeps its fixture prices, and item 3, whose row was refused, stays unpriced.
        QCOMPARE(s.row(1), QVariantList({5.0, 15.0, QString()}));
        QCOMPARE(s.row(2), QVariantList({QVariant(), QVariant(), QString()}));
        QCOMPARE(s.row(3), item4);
        QCOMPARE(child<QLabel>(*s.main, "DBText2")->text(), total);
        // Pending like typed prices: nothing is written until a save.
        QVERIFY(s.main->tables().hasPendingChanges());
        QCOMPARE(s.proposalBytes(), fixtureProposal());
        QVERIFY(s.dialogs.shown.isEmpty());
    }

    // A workbook Calc wrote, with two sheets holding an item column: the one
    // picked is previewed and applied, prices as stored rather than as shown.
    void importAsksWhichSheetOfAWorkbook_data()
    {
        // picks are the scripted answers to the sheet choice, given as indexes into its options.
        // An empty list answers nothing, which cancels.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<int>>("picks");
        QTest::addColumn<QString>("sheet"); // empty: cancelled
        QTest::newRow("xlsx, the first") << "pasta.xlsx" << QList<int>{0} << "Itens";
        QTest::newRow("ods, the second") << "pasta.ods" << QList<int>{1} << "Outra";
        QTest::newRow("cancelled") << "pasta.ods" << QList<int>{} << "";
    }
    // Only sheets with an item column are offered, so Capa, which the tool tests show has none, is
    // missing from the options.
    void importAsksWhichSheetOfAWorkbook()
    {
        QFETCH(QString, file);
        QFETCH(QList<int>, picks);
        QFETCH(QString, sheet);
        Session s;
        s.dialogs.files << s.file(file, QByteArray::fromStdString(readFile(
                                            testsupport::fixture("sheet/" + file.toStdString()))));
        s.dialogs.picks = picks;
        QString summary;
        OnModal<ImportPreviewDialog> preview([&](ImportPreviewDialog &d) {
            summary = child<QLabel>(d, "SummaryLabel")->text();
            child<QPushButton>(d, "AplicarBtn")->click();
        });
        s.main->ImportarPlanilhaClick();

        QCOMPARE(s.dialogs.choices.size(), 1);
        QCOMPARE(s.dialogs.choices[0].options, QStringList({"Itens", "Outra"}));
        QVERIFY(s.dialogs.shown.isEmpty());
        if (sheet.isEmpty()) {
            QCOMPARE(preview.count, 0);
            QVERIFY(!s.main->tables().hasPendingChanges());
            return;
        }
        QCOMPARE(preview.count, 1);
        // The summary names the workbook file and the chosen sheet together.
        QVERIFY2(summary.startsWith("Planilha \"" + file + ": " + sheet + "\""),
                 qPrintable(summary));
        if (sheet == "Itens") {
            // The value is the stored 1.23456789, not the figure the cell displays.
            QCOMPARE(s.row(0)[0], QVariant(1.23456789));
            QCOMPARE(s.row(0)[2], QVariant("Bic; Cristal"));
            QCOMPARE(s.row(3), QVariantList({0.3, 0.75, QString()}));
        } else {
            QCOMPARE(s.row(0), QVariantList({QVariant(), QVariant(), QString()}));
            // Outra touches only item 2: 6 × 3 = 18, while item 1 stays unpriced.
            QCOMPARE(s.row(1), QVariantList({6.0, 18.0, QString()}));
        }
    }

    void importThatCannotReadTheSheetShowsTheErrorBox_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no such file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QByteArray() << "Não foi possível ler a planilha";
        // The message only has to contain "Item".
        QTest::newRow("no Item column") << QByteArray("Produto;Valor\r\n1;2,00\r\n") << "Item";
        QTest::newRow("a damaged workbook")
            << QByteArray("PK\x03\x04 rest of a zip", 22) << "A pasta de trabalho está danificada";
    }
    // The preview must not appear, and its handler rejects it only so that a wrong outcome cannot
    // hang the test. The single box carries the application title and an error icon, and nothing
    // becomes pending.
    void importThatCannotReadTheSheetShowsTheErrorBox()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Session s;
        s.dialogs.files << (bytes.isEmpty() ? s.path("nada.csv") : s.file("precos.csv", bytes));
        OnModal<ImportPreviewDialog> preview([](ImportPreviewDialog &d) { d.reject(); });
        s.main->ImportarPlanilhaClick();
        QCOMPARE(preview.count, 0);
        QCOMPARE(s.dialogs.shown.size(), 1);
        QCOMPARE(s.dialogs.shown[0].caption, dialogs::applicationTitle());
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Error);
        QVERIFY2(s.dialogs.shown[0].text.contains(message), qPrintable(s.dialogs.shown[0].text));
        QVERIFY(!s.main->tables().hasPendingChanges());
    }

    // A pipe or a file beyond the sheets' limit is refused before anything
    // of it is read.
    void importRefusesWhatIsNoSheetFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("why");
#ifndef Q_OS_WIN // Windows has no named pipes among its files
        QTest::newRow("a pipe") << true << "não é um arquivo comum";
#endif
        // 100 MB against a 64 MB limit, so the size alone decides the refusal.
        QTest::newRow("too large") << false << "tem 100 MB, mais que o limite de 64 MB";
    }
    void importRefusesWhatIsNoSheetFile()
    {
        QFETCH(bool, pipe);
        QFETCH(QString, why);
        Session s;
        // A FIFO or an oversized file is placed at the path the file dialog returns.
        const QString sheet = s.path("precos.csv");
#ifndef Q_OS_WIN
        std::unique_ptr<windowsupport::Fifo> fifo;
        if (pipe) {
            fifo = std::make_unique<windowsupport::Fifo>(sheet);
            QVERIFY(fifo->made());
        } else
#endif
        {
            QVERIFY(windowsupport::makeSparseFile(sheet, 100 * 1024 * 1024));
        }
        s.dialogs.files << sheet;
        OnModal<ImportPreviewDialog> preview([](ImportPreviewDialog &d) { d.reject(); });
        s.main->ImportarPlanilhaClick();
#ifndef Q_OS_WIN
        // blockedAReader reports whether the program opened the pipe and waited on it. The file's
        // kind must be checked before any read.
        if (fifo)
            QVERIFY2(!fifo->blockedAReader(), "the program waited on the pipe");
#endif
        QCOMPARE(preview.count, 0);
        // The message gives the path, then the reason after a colon, and ends with a period.
        QCOMPARE(
            s.dialogs.texts(),
            QStringList{QString("Não foi possível ler a planilha \"%1\": %2.").arg(sheet, why)});
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Error);
        QVERIFY(!s.main->tables().hasPendingChanges());
    }

    // Thousands of rows left out are counted, and only the first ones listed;
    // a huge cell is quoted in part.
    void importPreviewListsTheFirstRowsLeftOutAndQuotesInPart()
    {
        Session s;
        QByteArray sheet = "Item;Valor Unit\xC3\xA1rio;Marca\r\n4;3,00;\r\n1;;";
        sheet += QByteArray(2 * 1024 * 1024, 'M') + "\r\n";
        for (int item = 1001; item <= 4000; ++item)
            sheet += QByteArray::number(item) + ";1,00;\r\n";
        s.dialogs.files << s.file("precos.csv", sheet);
        QStringList rows;
        QString summary;
        int longest = 0;
        OnModal<ImportPreviewDialog> preview([&](ImportPreviewDialog &d) {
            rows = previewRows(d);
            summary = child<QLabel>(d, "SummaryLabel")->text();
            // Tracks the longest text and tooltip of any cell, to show that the huge brand is
            // shortened in both.
            auto *t = child<QTableWidget>(d, "PreviewTable");
            for (int r = 0; r < t->rowCount(); ++r)
                for (int c = 0; c < t->columnCount(); ++c)
                    longest = std::max<int>({longest, int(t->item(r, c)->text().size()),
                                             int(t->item(r, c)->toolTip().size())});
            d.reject();
        });
        s.main->ImportarPlanilhaClick();
        QCOMPARE(preview.count, 1);
        QVERIFY2(summary.contains("3000 itens não encontrados na proposta"), qPrintable(summary));
        QVERIFY2(summary.contains("1 linha recusada"), qPrintable(summary));
        // The change, then the first 50 rows left out, then how many more.
        QCOMPARE(rows.size(), 52);
        QVERIFY2(rows[0].startsWith("2 | 4 | "), qPrintable(rows[0]));
        QVERIFY2(rows[1].startsWith("3 | 1 | "), qPrintable(rows[1].left(200)));
        QVERIFY2(rows[50].startsWith("52 | 1049 | "), qPrintable(rows[50]));
        QCOMPARE(rows[51], QString(" |  |  |  |  | e mais 2951 linhas"));
        QVERIFY2(longest < 400, qPrintable(QString::number(longest)));
        // The summary stays short despite the large counts.
        QVERIFY2(summary.size() < 1000, qPrintable(summary.left(300)));
    }

    // A price column the import does not read is named, and rows of totals
    // are listed as skipped, not refused.
    void importPreviewNamesUnreadColumnsAndSkippedRows()
    {
        Session s;
        // Valor Unit. is the recognised unit-price column and Preço Estimado is not. The last row,
        // with no item and "Total" in a cell, is a total row.
        s.dialogs.files << s.file("precos.csv",
                                  "Item;Descri\xC3\xA7\xC3\xA3o;Valor Unit.;Pre\xC3\xA7o Estimado;"
                                  "Marca\r\n"
                                  "1;Caneta;2,00;3,00;Bic\r\n"
                                  "4;Caf\xC3\xA9;1,00;1,50;\r\n"
                                  ";Total;3,00;4,50;\r\n");
        QStringList rows;
        QString summary;
        OnModal<ImportPreviewDialog> preview([&](ImportPreviewDialog &d) {
            rows = previewRows(d);
            summary = child<QLabel>(d, "SummaryLabel")->text();
            d.reject();
        });
        s.main->ImportarPlanilhaClick();
        QCOMPARE(preview.count, 1);
        // Prices come from column C: 2,00 × 12 = 24,00 and 1,00 × 2,5 = 2,50. Item 4's empty brand
        // cell shows no change.
        QCOMPARE(rows, QStringList({
                           "2 | 1 | (vazio) → 2,00 | (vazio) → 24,00 | (vazia) → Bic | Alterado",
                           "3 | 4 | (vazio) → 1,00 | (vazio) → 2,50 |  | Alterado",
                           "4 |  |  |  |  | Ignorada: linha de total (\"Total\")",
                       }));
        QVERIFY2(summary.contains("preços lidos da coluna \"Valor Unit.\" (C)"),
                 qPrintable(summary));
        QVERIFY2(summary.contains(
                     "Atenção: a coluna \"Preço Estimado\" (D) parece ser de preços, mas não "
                     "é reconhecida: dê a ela o título \"Valor Unitário\" ou \"Valor Total\", ou "
                     "retire-a da planilha. Os valores dessa coluna não são lidos."),
                 qPrintable(summary));
        QVERIFY2(summary.contains("2 itens serão alterados, 1 linha ignorada."),
                 qPrintable(summary));
        // Warnings stay in the summary; no message box opens.
        QVERIFY(s.dialogs.shown.isEmpty());
    }

    // ---------------------------------------------------------------- check

    void checkListsFindingsAndJumpsToTheItemsCell()
    {
        // F7 on the grid opens the check. In this fixture the supplier has no Nome, item 1 has no
        // price, and item 3 asks for a brand it lacks.
        Session s;
        QStringList lines;
        OnModal<ProposalCheckDialog> check([&](ProposalCheckDialog &d) {
            lines = findingLines(d);
            activateLine(d, "Item 3: falta a marca");
        });
        QTest::keyClick(s.main->itemsGrid(), Qt::Key_F7);
        QTRY_COMPARE(check.count, 1);

        QCOMPARE(lines.value(0), QString("Erro | Fornecedor: campo obrigatório \"Nome\" vazio"));
        QVERIFY2(lines.contains("Erro | Item 1: sem preço unitário"), qPrintable(lines.join('\n')));
        QVERIFY2(lines.contains("Erro | Item 3: falta a marca, que o órgão pede"),
                 qPrintable(lines.join('\n')));
        // The brand cell of item 3 is current, the grid has the focus.
        ItemsGrid *grid = s.main->itemsGrid();
        // Activating a finding must leave the grid focused on that item's cell: row 2 is item 3,
        // in the Marca column.
        QCOMPARE(s.main->focusWidget(), grid);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentIndex().column(), s.main->itemsModel()->positionOf(fields::Marca));
        // The items table's current record follows the grid to item 3.
        QCOMPARE(s.items().value(fields::Item).asInteger(), 3);
    }

    void checkLeadsToTheSupplierFieldInItsWindow()
    {
        Session s;
        // The CEP finding opens the supplier window, itself modal. The second OnModal notes which
        // box has focus and closes the window.
        OnModal<ProposalCheckDialog> check(
            [](ProposalCheckDialog &d) { activateLine(d, "\"CEP\" vazio"); });
        QString focused;
        OnModal<TFornecedorForm> supplier([&](TFornecedorForm &w) {
            if (QWidget *box = w.focusWidget())
                focused = box->objectName();
            w.close();
        });
        s.main->ConferirBtnClick();
        QCOMPARE(check.count, 1);
        QCOMPARE(supplier.count, 1);
        // The box expected to have focus after activating the CEP finding is the one named
        // DBEdit7.
        QCOMPARE(focused, QString("DBEdit7"));
    }

    // Thousands of findings: the first 50 are listed, then how many more;
    // that line leads nowhere.
    void checkListsTheFirstFindings()
    {
        // 300 unpriced items with quantity 2 produce more than 300 findings, so the expected
        // counts are computed with checkProposal on the same loaded tables.
        std::vector<testsupport::ItemSpec> items;
        for (int i = 1; i <= 300; ++i)
            items.push_back(testsupport::item(std::to_string(i), "2"));
        Session s(testsupport::proposalFile(testsupport::propostaXml(items)));
        const std::vector<Finding> findings = checkProposal(s.main->tables(), ValueMode::Unit);
        QVERIFY(findings.size() > 300);
        const auto errors = std::count_if(findings.begin(), findings.end(), [](const Finding &f) {
            return f.severity == Severity::Reject;
        });
        QStringList lines;
        QString summary;
        bool stayed = false;
        OnModal<ProposalCheckDialog> dialog([&](ProposalCheckDialog &d) {
            lines = findingLines(d);
            summary = child<QLabel>(d, "SummaryLabel")->text();
            auto *list = child<QTreeWidget>(d, "FindingsList");
            list->setFocus();
            // The last line is the "e mais" line, and Enter on it must not close the dialog.
            list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
            QTest::keyClick(list, Qt::Key_Return);
            stayed = d.isVisible();
            d.reject();
        });
        s.main->ConferirBtnClick();
        QCOMPARE(dialog.count, 1);
        QCOMPARE(lines.size(), 51);
        // 50 findings are listed and the rest only counted.
        QCOMPARE(lines.last(), QString(" | e mais %1 linhas").arg(findings.size() - 50));
        // The summary counts the Reject findings as errors.
        QVERIFY2(summary.contains(QString("%1 erros").arg(errors)), qPrintable(summary));
        QVERIFY(stayed);
    }

    // 11,00 typed as 1100: the price the file held when it was loaded tells,
    // the unit's median (too few items) cannot; saved meanwhile or not.
    void checkWarnsOfAPriceFarFromTheFilesOwn_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("typed") << false;
        QTest::newRow("typed and saved") << true;
    }
    void checkWarnsOfAPriceFarFromTheFilesOwn()
    {
        QFETCH(bool, saved);
        // Item 2 of the checked proposal is priced 11,00 in the file, and 1100 typed into its
        // Valor cell is 100 times that. With only two items no unit median can flag it, so the
        // warning rests on the price as loaded. Saving 1100 must not replace that reference.
        Session s(checkedProposal());
        ItemsGrid *grid = s.main->itemsGrid();
        grid->setFocus();
        grid->setCurrentIndex(
            s.main->itemsModel()->index(1, s.main->itemsModel()->positionOf(fields::Valor)));
        for (char c : std::string("1100"))
            QTest::keyClick(QApplication::focusWidget(), c);
        if (saved) {
            QVERIFY(grid->commitEdit());
            QVERIFY(s.main->SaveSequence());
            // The save did write the typed price.
            QVERIFY(s.proposalBytes().find("<Valor>1100</Valor>") != std::string::npos);
        }
        QStringList lines;
        OnModal<ProposalCheckDialog> check([&](ProposalCheckDialog &d) {
            lines = findingLines(d);
            d.reject();
        });
        child<QPushButton>(*s.main, "ConferirBtn")->click();
        QCOMPARE(check.count, 1);
        // This is the only finding, since the rest of the checked proposal is complete.
        QCOMPARE(lines, QStringList{"Aviso | Item 2: preço unitário 1.100,00 é 100 vezes maior "
                                    "que o preço que o arquivo tinha (11,00); confira se não "
                                    "houve erro de digitação"});
    }

    void checkWithNothingFoundSaysSo()
    {
        // With no findings the check opens no dialog and says so in a message box instead.
        Session s(checkedProposal());
        OnModal<ProposalCheckDialog> check([](ProposalCheckDialog &d) { d.reject(); });
        child<QPushButton>(*s.main, "ConferirBtn")->click();
        QCOMPARE(check.count, 0);
        QCOMPARE(s.dialogs.texts(),
                 QStringList{"A conferência não encontrou problemas na proposta."});
    }

    void printingWarnsOfFindingsAndCanGoOn_data()
    {
        QTest::addColumn<bool>("unpriced");
        QTest::addColumn<dialogs::Button>("answer");
        QTest::addColumn<bool>("previewed");
        QTest::addColumn<bool>("listed");
        // Yes prints, No stops, and Ok shows the findings instead. With nothing found no question
        // is asked and the preview opens straight away.
        QTest::newRow("printed anyway") << true << dialogs::Button::Yes << true << false;
        QTest::newRow("not printed") << true << dialogs::Button::No << false << false;
        QTest::newRow("the list instead") << true << dialogs::Button::Ok << false << true;
        QTest::newRow("nothing found: no question")
            << false << dialogs::Button::No << true << false;
    }
    void printingWarnsOfFindingsAndCanGoOn()
    {
        QFETCH(bool, unpriced);
        QFETCH(dialogs::Button, answer);
        QFETCH(bool, previewed);
        QFETCH(bool, listed);
        Session s(checkedProposal(unpriced));
        // One answer is queued, and in the last row no question uses it.
        s.dialogs.answers << answer;
        // Both windows are closed as soon as they show, so they are only counted.
        OnModal<TRelatorioForm> preview([](TRelatorioForm &w) { w.close(); });
        OnModal<ProposalCheckDialog> list([](ProposalCheckDialog &d) { d.reject(); });
        child<QToolButton>(*s.main, "Imprimirbtn")->click();
        QCOMPARE(preview.count, previewed ? 1 : 0);
        QCOMPARE(list.count, listed ? 1 : 0);
        if (!unpriced) {
            QVERIFY(s.dialogs.shown.isEmpty());
            return;
        }
        QCOMPARE(s.dialogs.shown.size(), 1);
        const dialogs::Message &m = s.dialogs.shown[0];
        // The one problem is item 2 without a price.
        QCOMPARE(m.text, QString("A conferência encontrou 1 problema. Imprimir assim mesmo?"));
        QCOMPARE(m.caption, QString("Confirme"));
        QCOMPARE(m.buttons, QList<dialogs::Button>(
                                {dialogs::Button::Yes, dialogs::Button::No, dialogs::Button::Ok}));
        // Ok carries the label of the list button.
        QCOMPARE(m.buttonTexts.value(dialogs::Button::Ok), QString("&Ver a lista"));
        // Esc does not print.
        QCOMPARE(dialogs::escapeAnswer(m), dialogs::Button::No);
    }

    void supplierWindowAndCheckRequireTheSameFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("required");
        // One row for each field in SupplierRequiredFields, plus Complemento, which is not
        // required.
        for (const char *field : SupplierRequiredFields)
            QTest::newRow(field) << field << true;
        QTest::newRow("Complemento") << fields::Complemento << false;
    }
    void supplierWindowAndCheckRequireTheSameFields()
    {
        QFETCH(QString, field);
        QFETCH(bool, required);
        Session s(checkedProposal());
        // Blanks and control characters count as empty for both.
        s.header().setText(field.toStdString(), " \t ");
        // The findings are taken before the window exists. The rest of checkedProposal is
        // complete, so any finding comes from this field and must come first.
        const std::vector<Finding> findings = checkProposal(s.main->tables());
        TFornecedorForm w(*s.main, s.main.get());
        const bool accepted = w.ValidateSupplier();
        QCOMPARE(accepted, !required);
        QCOMPARE(findings.empty(), !required);
        if (!required)
            return;
        // The window's refusal names the field in its message.
        QCOMPARE(s.dialogs.texts(), QStringList{"Campo Obrigatório (" + field + ")"});
        QCOMPARE(findings[0].kind, FindingKind::SupplierFieldMissing);
        QCOMPARE(QString::fromStdString(findings[0].field), field);
    }

    // ---------------------------------------------------------------- supplier data

    void guardarComoPadraoKeepsEveryFieldOfTheWindow()
    {
        // Every stored field except Cidade goes into the header first.
        Session s;
        for (const auto &[field, value] : storedProfile())
            if (field != fields::Cidade)
                s.header().setText(field, value);
        TFornecedorForm w(*s.main, s.main.get());
        w.show();
        w.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        // The city is still being typed: it is kept all the same.
        auto *city = child<QLineEdit>(w, "DBEdit6");
        city->setFocus();
        QTest::keyClicks(city, "Recife");
        // Alt+G, the button's mnemonic, is pressed while the city is still uncommitted in its box,
        // and the kept profile must still hold it.
        QTest::keyClick(city, Qt::Key_G, Qt::AltModifier);

        // A mnemonic presses its button a moment later.
        QTRY_COMPARE(s.dialogs.texts(), QStringList{"Dados do fornecedor guardados como padrão."});
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Information);
        const std::optional<SupplierProfile> kept =
            loadSupplierDefaults(s.folder.supplierDefaultsPath());
        QVERIFY(kept);
        // One entry per supplier window field, with each field of storedProfile holding its value.
        QCOMPARE(kept->size(), SupplierWindowFields.size());
        for (const auto &[field, value] : storedProfile()) {
            const auto it = std::find_if(kept->begin(), kept->end(),
                                         [&](const auto &e) { return e.first == field; });
            QVERIFY(it != kept->end());
            QCOMPARE(it->second, value);
        }
        // Keeping them saves nothing into the proposal.
        QCOMPARE(s.proposalBytes(), fixtureProposal());
        // The window stays open after keeping the data.
        QVERIFY(w.isVisible());
    }

    void guardarComoPadraoSaysWhatStoppedIt()
    {
        Session s;
        TFornecedorForm w(*s.main, s.main.get());
        auto *keep = child<QPushButton>(w, "GuardarPadraoBtn");
        // With the supplier data empty, keeping is refused with a request to fill it first, and no
        // file is created.
        keep->click();
        QCOMPARE(s.dialogs.texts(),
                 QStringList{"Preencha os dados do fornecedor antes de guardá-los como padrão."});
        QVERIFY(!QFile::exists(s.folder.supplierDefaultsPath()));

        // A file where the folder should be.
        QDir().mkpath(s.folder.dir.filePath("config"));
        // Nome alone is enough to get past the empty check, so this click reaches the write. The
        // write fails on the plain file in the folder's place, and the error names fornecedor.ini.
        testsupport::writeFile(s.folder.dir.filePath("config/orcavix").toStdString(), "x");
        s.header().setText(fields::Nome, "ACME");
        keep->click();
        QCOMPARE(s.dialogs.shown.size(), 2);
        QCOMPARE(s.dialogs.shown[1].icon, dialogs::Icon::Error);
        QVERIFY2(s.dialogs.shown[1].text.contains("fornecedor.ini"),
                 qPrintable(s.dialogs.shown[1].text));
    }

    // A mistyped CNPJ or CEP would fill every later proposal: asked first.
    void guardarComoPadraoAsksAboutDoubtfulNumbers_data()
    {
        QTest::addColumn<dialogs::Button>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Sim keeps") << dialogs::Button::Yes << true;
        QTest::newRow("Não keeps nothing") << dialogs::Button::No << false;
    }
    void guardarComoPadraoAsksAboutDoubtfulNumbers()
    {
        QFETCH(dialogs::Button, answer);
        QFETCH(bool, kept);
        Session s;
        for (const auto &[field, value] : storedProfile())
            s.header().setText(field, value);
        // The CNPJ differs from storedProfile's only in its last digit and fails its check digits,
        // and the CEP has seven digits. A single question names both problems.
        s.header().setText(fields::CNPJCPF, "11.222.333/0001-82");
        s.header().setText(fields::CEP, "50010-23");
        TFornecedorForm w(*s.main, s.main.get());
        s.dialogs.answers << answer;
        child<QPushButton>(w, "GuardarPadraoBtn")->click();
        QStringList expected{"O CNPJ informado não é válido. O CEP informado não tem oito "
                             "dígitos. Guardar assim mesmo?"};
        if (kept)
            expected << "Dados do fornecedor guardados como padrão.";
        QCOMPARE(s.dialogs.texts(), expected);
        QCOMPARE(s.dialogs.shown[0].caption, QString("Confirme"));
        const std::optional<SupplierProfile> stored =
            loadSupplierDefaults(s.folder.supplierDefaultsPath());
        // Yes keeps the data as typed, the short CEP included. No keeps nothing, not even a file.
        QCOMPARE(bool(stored), kept);
        if (stored)
            QVERIFY(std::count(stored->begin(), stored->end(),
                               std::pair<std::string, std::string>(fields::CEP, "50010-23")));
    }

    // Kept supplier data that is no regular file, or too large, is said
    // when a proposal would be offered it; nothing waits, nothing is filled.
    void keptSupplierDataThatCannotBeReadIsSaid_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("why");
#ifndef Q_OS_WIN // Windows has no named pipes among its files
        QTest::newRow("a pipe") << true << "não é um arquivo comum";
#endif
        QTest::newRow("too large") << false << "tem 5 MB, mais que o limite de 4 MB";
    }
    void keptSupplierDataThatCannotBeReadIsSaid()
    {
        QFETCH(bool, pipe);
        QFETCH(QString, why);
        // The window starts without a proposal, so the kept data can be placed before loading.
        Session s(fixtureProposal(), false);
        const QString kept = s.folder.supplierDefaultsPath();
        // The kept data's folder must exist before a FIFO or file can be made in it.
        QDir().mkpath(QFileInfo(kept).absolutePath());
#ifndef Q_OS_WIN
        std::unique_ptr<windowsupport::Fifo> fifo;
        if (pipe) {
            fifo = std::make_unique<windowsupport::Fifo>(kept);
            QVERIFY(fifo->made());
        } else
#endif
        {
            QVERIFY(windowsupport::makeSparseFile(kept, 5 * 1024 * 1024));
        }
        windowsupport::load(*s.main, s.path());
#ifndef Q_OS_WIN
        if (fifo)
            QVERIFY2(!fifo->blockedAReader(), "the program waited on the pipe");
#endif
        // The error shows when the proposal loads, and the load still completes: four items,
        // nothing filled and nothing pending.
        QCOMPARE(s.dialogs.texts(),
                 QStringList{QString("Não foi possível ler os dados do fornecedor guardados "
                                     "\"%1\": %2.")
                                 .arg(kept, why)});
        QCOMPARE(s.dialogs.shown[0].icon, dialogs::Icon::Error);
        QCOMPARE(s.main->cdsItens().recordCount(), 4);
        QVERIFY(!s.main->tables().hasPendingChanges());
    }

    void loadingOffersOnceToFillAnEmptySupplier_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("supplierFilled");
        QTest::addColumn<dialogs::Button>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("filled");
        QTest::newRow("Sim fills") << true << false << dialogs::Button::Yes << true << true;
        QTest::newRow("Não leaves") << true << false << dialogs::Button::No << true << false;
        QTest::newRow("nothing kept") << false << false << dialogs::Button::Yes << false << false;
        QTest::newRow("supplier filled in")
            << true << true << dialogs::Button::Yes << false << false;
    }
    void loadingOffersOnceToFillAnEmptySupplier()
    {
        QFETCH(bool, kept);
        QFETCH(bool, supplierFilled);
        QFETCH(dialogs::Button, answer);
        QFETCH(bool, asked);
        QFETCH(bool, filled);
        // Filling Bairro, a field storedProfile lacks, is enough for the supplier to count as
        // filled. 17 is the length of "<Bairro></Bairro>".
        std::string proposal = fixtureProposal();
        if (supplierFilled)
            proposal.replace(proposal.find("<Bairro></Bairro>"), 17, "<Bairro>Centro</Bairro>");
        Session s(proposal, false);
        if (kept)
            saveSupplierDefaults(storedProfile(), s.folder.supplierDefaultsPath());
        // The defaults were saved directly, without the window. The answer is queued before
        // loading, since the offer comes during the load.
        s.dialogs.answers << answer;
        windowsupport::load(*s.main, s.path());

        // The offer is a single Confirme question. With Sim, Nome becomes the stored name and the
        // changes stay pending, not saved.
        const QStringList question{"Preencher com os dados do fornecedor guardados?"};
        QCOMPARE(s.dialogs.texts(), asked ? question : QStringList());
        if (asked)
            QCOMPARE(s.dialogs.shown[0].caption, QString("Confirme"));
        QCOMPARE(s.header().asString(fields::Nome),
                 filled ? storedProfile()[0].second : std::string());
        QCOMPARE(s.header().asString(fields::Bairro), std::string(supplierFilled ? "Centro" : ""));
        QCOMPARE(s.main->tables().hasPendingChanges(), filled);
        // The window follows: saving and printing offered, the CNPJ mask.
        QCOMPARE(child<QToolButton>(*s.main, "SalveBtn")->isVisible(), filled);
        QCOMPARE(child<QLabel>(*s.main, "lblAlerta")->isVisible(), !filled);
        // The CNPJCPF mask switches from the CPF mask to the CNPJ mask once the stored data fills
        // the header.
        QCOMPARE(s.header().props(fields::CNPJCPF).editMask,
                 std::string(filled ? masks::Cnpj : masks::Cpf));
        // Nothing is written until a save.
        QCOMPARE(s.proposalBytes(), proposal);
    }

    void supplierDataIsRememberedAcrossRuns()
    {
        // Both windows share one folder and one ScriptedDialogs, so texts() accumulates across
        // them, and index 1 is the second window's question.
        windowsupport::AppFolder folder;
        ScriptedDialogs dialogs;
        const QString first = folder.dir.filePath("primeira.xml");
        const QString second = folder.dir.filePath("segunda.xml");
        testsupport::writeFile(first.toStdString(), fixtureProposal());
        testsupport::writeFile(second.toStdString(), fixtureProposal());
        {
            // This window is destroyed at the end of the block, before the second is built, so
            // only the kept file links the two.
            TMainForm run(folder.env());
            windowsupport::load(run, first);
            for (const auto &[field, value] : storedProfile())
                run.cdsLicitacao().setText(field, value);
            TFornecedorForm w(run, &run);
            child<QPushButton>(w, "GuardarPadraoBtn")->click();
        }
        QCOMPARE(dialogs.texts(), QStringList{"Dados do fornecedor guardados como padrão."});

        TMainForm next(folder.env());
        // No answer is queued, yet the offer ends with the fields filled.
        windowsupport::load(next, second);
        QCOMPARE(dialogs.texts().value(1),
                 QString("Preencher com os dados do fornecedor guardados?"));
        // Every supplier window field ends up in the profile, and each stored value is among them.
        QCOMPARE(supplierProfileOf(next.cdsLicitacao()).size(), SupplierWindowFields.size());
        for (const auto &[field, value] : storedProfile())
            QCOMPARE(next.cdsLicitacao().asString(field), value);
        // The first file was never saved.
        QCOMPARE(readFile(first.toStdString()), fixtureProposal());
    }
};

// QTEST_MAIN gives the widgets a QApplication.
QTEST_MAIN(TestSheetWindow)
#include "test_sheet_window.moc"
