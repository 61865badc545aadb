// Prices and brands pasted into the item grid, as copied from a spreadsheet,
// and the grid's menu from the keyboard while a cell is being edited.
#include "app/main_form.h"
#include "desktop/fonts.h"
#include "proposal/tables/field_names.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;
using windowsupport::child;
using windowsupport::load;

namespace {

// Column positions of the designed grid.
constexpr int QtdeColumn = 3, ValorColumn = 4, ValorTotalColumn = 5, MarcaColumn = 6;

enum How { Typed, PastedInEditor, CtrlV };

ItemSpec spec(const std::string &number, const std::string &qtde, const std::string &marca = "F",
              const std::string &valor = "")
{
    ItemSpec i = item(number, qtde, valor);
    i.informarMarca = marca;
    return i;
}

// The main window with a proposal loaded, in the value-entry mode given
// (0: unit price, 1: total price), the grid holding the focus.
struct Window
{
    windowsupport::AppFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> form;

    Window(const std::vector<ItemSpec> &items, int mode)
    {
        QDir().mkpath(folder.dir.path() + "/config");
        testsupport::writeFile(folder.settingsPath().toStdString(),
                               "[Proposta]\nTipoValor=" + std::to_string(mode) + "\n");
        form = std::make_unique<TMainForm>(folder.env());
        form->show();
        QApplication::setActiveWindow(form.get());
        const QString path = folder.dir.path() + "/proposta.xml";
        testsupport::writeFile(path.toStdString(), proposalFile(propostaXml(items)));
        load(*form, path);
        // A load long enough to show its progress window hands the keyboard
        // back when it ends.
        QApplication::setActiveWindow(form.get());
        (void)QTest::qWaitFor([this] { return form->isActiveWindow(); }, 5000);
    }
    ItemsGrid *grid() const { return form->itemsGrid(); }
    Table &items() const { return form->cdsItens(); }
    void focusCell(int row, int position) const
    {
        grid()->setFocus();
        grid()->setCurrentIndex(form->itemsModel()->index(row, position));
    }
    QString cell(int row, int position) const
    {
        return form->itemsModel()->index(row, position).data().toString();
    }
    QStringList column(int position) const
    {
        QStringList out;
        for (int row = 0; row < form->itemsModel()->rowCount(); ++row)
            out << cell(row, position);
        return out;
    }
    QString total() const { return child<QLabel>(*form, "DBText2")->text(); }
};

void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), k, mods);
}

void type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

void paste(const QString &clipboard)
{
    QGuiApplication::clipboard()->setText(clipboard);
    key(Qt::Key_V, Qt::ControlModifier);
}

QString notValid(const QString &text, const QString &label)
{
    return "'" + text + "' não é um valor válido para " + label +
           ": use vírgula para os centavos, por exemplo 1.234,56.";
}

} // namespace

class TestGridPaste : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        fonts::installSubstitutions();
    }

    // A price in the forms a spreadsheet or a document gives it is read as
    // the price-sheet import reads it, typed, pasted into the open editor or
    // pasted on the cell with Ctrl+V; the other price follows the mode.
    void aPriceIsReadAsTheSheetImportReadsIt_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("valor");      // the cells after storing
        QTest::addColumn<QString>("valorTotal"); //
        QTest::addColumn<QString>("message");    // the refusal; empty when stored
        struct Case
        {
            const char *name;
            int mode;
            QString text;
            QString valor, valorTotal, message;
            bool typeable = true; // letters and odd blanks never reach a number editor
        };
        const QString tooMany = "O número R$ 1.234.567.890.123,456 tem 16 algarismos "
                                "significativos; o programa guarda exatamente até 15.";
        const Case cases[] = {
            {"money form", 0, "R$ 1.234,56", "1.234,56", "2.469,12", {}},
            {"blanks around", 0, " 1.234,56 ", "1.234,56", "2.469,12", {}},
            {"ungrouped", 0, "1234,56", "1.234,56", "2.469,12", {}},
            {"grouped", 0, "1.234,56", "1.234,56", "2.469,12", {}},
            {"no blank after R$", 0, "R$1.234,56", "1.234,56", "2.469,12", {}},
            {"parentheses are negative", 0, "(5,00)", "-5,00", "0,00", {}},
            {"a cell copied with its line break",
             0,
             "1.234,56\r\n",
             "1.234,56",
             "2.469,12",
             {},
             false},
            {"a spreadsheet's blanks", 0, "R$\u00a01.234,56\t", "1.234,56", "2.469,12", {}, false},
            {"total in money form", 1, "R$ 100,00", "50,00", "100,00", {}},
            {"dot decimal", 1, "2.5", "", "", notValid("2.5", "Valor Total")},
            {"money form with a dot decimal", 0, "R$ 2.5", "", "", notValid("R$ 2.5", "Valor")},
            {"letters", 0, "R$ abc", "", "", notValid("R$ abc", "Valor"), false},
            {"too many digits", 1, "R$ 1.234.567.890.123,456", "", "", tooMany},
        };
        for (const Case &c : cases)
            for (int how : {Typed, PastedInEditor, CtrlV}) {
                if (how == Typed && !c.typeable)
                    continue;
                const char *way = how == Typed            ? "typed"
                                  : how == PastedInEditor ? "pasted in the editor"
                                                          : "Ctrl+V";
                QTest::addRow("%s, %s", c.name, way)
                    << c.mode << c.text << how << c.valor << c.valorTotal << c.message;
            }
    }
    void aPriceIsReadAsTheSheetImportReadsIt()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(int, how);
        QFETCH(QString, valor);
        QFETCH(QString, valorTotal);
        QFETCH(QString, message);
        Window w({spec("1", "2")}, mode);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.focusCell(0, mode == 0 ? ValorColumn : ValorTotalColumn);
        if (how == Typed) {
            type(text);
        } else if (how == PastedInEditor) {
            key(Qt::Key_F2);
            QGuiApplication::clipboard()->setText(text);
            key(Qt::Key_V, Qt::ControlModifier);
        } else {
            paste(text);
            QVERIFY(!w.grid()->isEditing());
        }
        if (how != CtrlV)
            key(Qt::Key_Return);
        if (!message.isEmpty()) {
            QCOMPARE(w.dialogs.texts(), QStringList{message});
            QCOMPARE(w.dialogs.shown[0].icon, dialogs::Icon::Error);
            // A refused text waits in its editor; a refused paste leaves the cell.
            QCOMPARE(w.grid()->isEditing(), how != CtrlV);
        } else {
            QVERIFY2(w.dialogs.shown.isEmpty(), qPrintable(w.dialogs.texts().join("|")));
        }
        w.items().checkBrowseMode();
        QCOMPARE(w.cell(0, ValorColumn), valor);
        QCOMPARE(w.cell(0, ValorTotalColumn), valorTotal);
    }

    // Ctrl+V with no editor open stores as typing does: the row waits in
    // editing, brands only where the row asks for one, and a read-only cell
    // says why it takes nothing.
    void ctrlVWithTheEditorClosedStoresAsTyping()
    {
        Window w({spec("1", "2", "V"), spec("2", "4", "F")}, 0);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.focusCell(0, ValorColumn);
        paste("3,50\r\n"); // one cell copied from a spreadsheet
        QVERIFY(w.dialogs.shown.isEmpty());
        QVERIFY(w.items().isModified());
        QCOMPARE(w.cell(0, ValorTotalColumn), QString("7,00"));
        w.focusCell(0, MarcaColumn);
        paste("Acme");
        QCOMPARE(w.cell(0, MarcaColumn), QString("Acme"));
        QVERIFY(w.dialogs.shown.isEmpty());

        w.focusCell(1, MarcaColumn);
        paste("Outra");
        w.focusCell(1, QtdeColumn);
        paste("9");
        QCOMPARE(w.dialogs.texts(),
                 QStringList({"Não é possível colar no item 2: o órgão não pede marca.",
                              "Não é possível colar no item 2: a coluna Quantidade não pode ser "
                              "alterada."}));
        QCOMPARE(w.cell(1, MarcaColumn), QString());
        QCOMPARE(w.cell(1, QtdeColumn), QString("4"));
        QVERIFY(!w.grid()->isEditing());
        // The first row was posted on leaving it, as after typing.
        QCOMPARE(w.items().changeCount(), 1);
        QCOMPARE(w.total(), QString("7,000"));
    }

    // A column copied from a spreadsheet fills the rows downward through the
    // rules of typing; refused lines are listed in one box and leave their
    // rows as they were.
    void aColumnFillsTheRowsDownward_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("after");   // the pasted column's cells
        QTest::addColumn<QStringList>("other");   // the other price's cells
        QTest::addColumn<int>("endRow");          // the grid's row afterwards
        QTest::addColumn<QStringList>("message"); // the box's lines; none when empty
        QTest::addColumn<int>("changes");         // rows changed
        const QString notNumber = notValid("abc", "Valor");
        QTest::newRow("unit prices, a refused line in the middle")
            << 0 << ValorColumn << 0 << "R$ 1,00\r\n2,00\r\nabc\r\n4,00\r\n"
            << QStringList{"1,00", "2,00", "7,00", "4,00", ""}
            << QStringList{"2,00", "4,00", "", "8,00", ""} << 3
            << QStringList{"Estas linhas coladas foram recusadas, e seus itens ficaram como "
                           "estavam:",
                           "Item 3: " + notNumber}
            << 3;
        QTest::newRow("total prices from the second row, LF line ends")
            << 1 << ValorTotalColumn << 1 << "10,00\n20,00\n"
            << QStringList{"", "10,00", "20,00", "", ""} << QStringList{"", "5,00", "10,00", "", ""}
            << 2 << QStringList{} << 2;
        QTest::newRow("past the last row")
            << 0 << ValorColumn << 3 << "1\n2\n3\n4\n"
            << QStringList{"", "", "7,00", "1,00", "2,00"}
            << QStringList{"", "", "", "2,00", "4,00"} << 4
            << QStringList{"2 valores passaram do último item e não foram colados."} << 2;
        QTest::newRow("an empty cell clears, as typing nothing does")
            << 0 << ValorColumn << 1 << "1\n\n3\n"
            << QStringList{"", "1,00", "", "3,00", ""}
            << QStringList{"", "2,00", "0,00", "6,00", ""} << 3 << QStringList{} << 3;
        QTest::newRow("brands only where asked")
            << 0 << MarcaColumn << 0 << "Acme\r\nBeta\r\nGama\r\n"
            << QStringList{"Acme", "Beta", "", "", ""} << QStringList{"", "", "", "", ""} << 1
            << QStringList{"Estas linhas coladas foram recusadas, e seus itens ficaram como "
                           "estavam:",
                           "Item 3: o órgão não pede marca."}
            << 2;
        QTest::newRow("empty cells at the lines' end")
            << 0 << ValorColumn << 0 << "1\t\r\n2\t\r\n"
            << QStringList{"1,00", "2,00", "7,00", "", ""}
            << QStringList{"2,00", "4,00", "", "", ""} << 1 << QStringList{} << 2;
        QTest::newRow("several columns are refused whole")
            << 0 << ValorColumn << 0 << "1\t2\r\n3\t4\r\n"
            << QStringList{"", "", "7,00", "", ""} << QStringList{"", "", "", "", ""} << 0
            << QStringList{"A área copiada tem mais de uma coluna: copie uma coluna só, de "
                           "valores ou de marcas, e cole de novo."}
            << 0;
        QTest::newRow("a read-only column is refused whole")
            << 0 << ValorTotalColumn << 0 << "1\n2\n"
            << QStringList{"", "", "", "", ""} << QStringList{"", "", "7,00", "", ""} << 0
            << QStringList{"Não é possível colar: a coluna Valor Total não pode ser alterada."}
            << 0;
    }
    void aColumnFillsTheRowsDownward()
    {
        QFETCH(int, mode);
        QFETCH(int, position);
        QFETCH(int, startRow);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, after);
        QFETCH(QStringList, other);
        QFETCH(int, endRow);
        QFETCH(QStringList, message);
        QFETCH(int, changes);
        // Item 3 has a price already (7 in the unit mode's column).
        std::vector<ItemSpec> items{spec("1", "2", "V"), spec("2", "2", "V"), spec("3", "2", "F"),
                                    spec("4", "2", "V"), spec("5", "2", "F")};
        if (mode == 0)
            items[2].valor = "7";
        else
            items[2].valorTotal = "7";
        Window w(items, mode);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.focusCell(startRow, position);
        paste(clipboard);
        QCOMPARE(w.dialogs.texts(),
                 message.isEmpty() ? QStringList{} : QStringList{message.join("\n")});
        QCOMPARE(w.column(position), after);
        const int otherPosition = position == ValorColumn ? ValorTotalColumn : ValorColumn;
        if (position != MarcaColumn)
            QCOMPARE(w.column(otherPosition), other);
        QCOMPARE(w.grid()->currentIndex().row(), endRow);
        QCOMPARE(w.grid()->currentIndex().column(), position);
        QVERIFY(!w.grid()->isEditing());
        // Every accepted line is a posted change, pending until a save.
        QCOMPARE(w.items().changeCount(), changes);
        QCOMPARE(w.items().isEditing(), false);
        QCOMPARE(w.form->tables().hasPendingChanges(), changes > 0);
    }

    // A column pasted into an open cell editor goes down the rows in place
    // of the text being typed.
    void aColumnPastedIntoTheEditorGoesDownTheRows()
    {
        Window w({spec("1", "2"), spec("2", "3"), spec("3", "4")}, 0);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.focusCell(0, ValorColumn);
        type("9");
        QVERIFY(w.grid()->isEditing());
        paste("1,00\r\n2,00\r\n");
        QVERIFY2(w.dialogs.shown.isEmpty(), qPrintable(w.dialogs.texts().join("|")));
        QVERIFY(!w.grid()->isEditing());
        QCOMPARE(w.column(ValorColumn), QStringList({"1,00", "2,00", ""}));
        QCOMPARE(w.column(ValorTotalColumn), QStringList({"2,00", "6,00", ""}));
        QCOMPARE(w.grid()->currentIndex().row(), 1);
    }

    // The rows changed by a paste are posted without a redraw or totals
    // refresh each: thousands of rows take well under a second.
    void aLongColumnIsPastedWhole()
    {
        const int rows = 20000;
        std::vector<ItemSpec> items;
        QString clipboard;
        for (int i = 1; i <= rows; ++i) {
            items.push_back(spec(std::to_string(i), "1"));
            clipboard += QString("%1,00\r\n").arg(i);
        }
        Window w(items, 0);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.focusCell(0, ValorColumn);
        QVERIFY(QApplication::focusWidget());
        paste(clipboard);
        QVERIFY(w.dialogs.shown.isEmpty());
        QCOMPARE(w.cell(rows - 1, ValorTotalColumn), QString("20.000,00"));
        QCOMPARE(w.total(), QString("200.010.000,000"));
        QCOMPARE(w.grid()->currentIndex().row(), rows - 1);
    }

    // Shift+F10 opens the grid's menu with the cell editor open too.
    void shiftF10OpensTheGridMenuWhileEditing()
    {
        Window w({spec("1", "2")}, 0);
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        w.focusCell(0, ValorColumn);
        key(Qt::Key_F2);
        QVERIFY(w.grid()->isEditing());
        QStringList shown;
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions())
                    shown << a->text();
                menu->close();
            }
        });
        key(Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY2(shown.contains("&Conferir proposta"), qPrintable(shown.join("|")));
    }
};

QTEST_MAIN(TestGridPaste)
#include "test_grid_paste.moc"
