// What a screen reader announces in the three windows: every control has a
// name (the label linked to its box, its own text, or the hint of an image
// button), and the labels are linked to the boxes they name.
#include "app/main_form.h"
#include "printing/relatorio_form.h"
#include "supplier/fornecedor_form.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using windowsupport::child;

namespace {

// The roles of what a user reads, types into, chooses or presses.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTabList:
    case QAccessible::Grouping:
        return true;
    default:
        return false;
    }
}

QString accessibleName(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// The window's controls without a name. Its own controls carry their designed
// names; the parts Qt builds inside a control (a table's corner button, a
// combo box's list) are announced through that control, except the box typed
// into inside a combo box.
QStringList unnamedControls(QWidget &window)
{
    QList<QWidget *> controls;
    for (QWidget *w : window.findChildren<QWidget *>())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            controls << w;
    for (QComboBox *box : window.findChildren<QComboBox *>())
        if (box->lineEdit())
            controls << box->lineEdit();
    QStringList out;
    for (QWidget *w : controls) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (a && isControl(a->role()) && accessibleName(w).isEmpty())
            out << QString("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
    }
    return out;
}

// The three windows over the example proposal.
struct Windows
{
    windowsupport::AppFolder install;
    ScriptedDialogs dialogs;
    QString proposal = install.dir.path() + "/proposta.xml";
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TFornecedorForm> supplier;
    std::unique_ptr<TRelatorioForm> preview;

    Windows()
    {
        QFile::copy(QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml", proposal);
        main = std::make_unique<TMainForm>(install.env());
        windowsupport::load(*main, proposal);
        supplier = std::make_unique<TFornecedorForm>(*main, main.get());
        preview = std::make_unique<TRelatorioForm>();
        preview->ProposalFile = proposal;
        preview->setMappingDirectory(install.dir.path() + "/exe");
    }
    QWidget &window(const QString &name)
    {
        if (name == "main")
            return *main;
        if (name == "supplier")
            return *supplier;
        return *preview;
    }
};

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void everyControlHasAName_data();
    void everyControlHasAName();
    void boxesAreNamedByTheirLabels_data();
    void boxesAreNamedByTheirLabels();
    void theCpfCnpjBoxIsNamedAsItsLabelReadsNow();
    void pictureButtonsNameTheirKeys_data();
    void pictureButtonsNameTheirKeys();
    void totalsAreReadWithTheirCaptions();
    void headerFieldsSayTheyAreReadOnly();
};

void TestAccessibility::everyControlHasAName_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "main";
    QTest::newRow("supplier window") << "supplier";
    QTest::newRow("print preview") << "preview";
}

void TestAccessibility::everyControlHasAName()
{
    QFETCH(QString, window);
    Windows w;
    QCOMPARE(unnamedControls(w.window(window)), QStringList{});
}

void TestAccessibility::boxesAreNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("byLabel"); // a label linked to the control names it
    QTest::newRow("path box") << "main"
                              << "PropostaEdit"
                              << "Arquivo de Proposta" << true;
    QTest::newRow("validity") << "main"
                              << "DBEdit4"
                              << "Validade da Proposta" << true;
    QTest::newRow("item grid, below a label of another panel") << "main"
                                                               << "ItensGrid"
                                                               << "Produtos/Serviços" << false;
    QTest::newRow("image button: its hint") << "main"
                                            << "Imprimirbtn"
                                            << "Imprimir Proposta" << false;
    QTest::newRow("supplier's name") << "supplier"
                                     << "NomeEdit"
                                     << "Nome *" << true;
    QTest::newRow("contact's telephone") << "supplier"
                                         << "FoneContadorEdit"
                                         << "Telefone do Contato" << true;
    QTest::newRow("state") << "supplier"
                           << "DBComboBox1"
                           << "UF *" << true;
    QTest::newRow("image button in the supplier window") << "supplier"
                                                         << "SalvarBtn"
                                                         << "Salvar" << false;
    QTest::newRow("page number, without a label") << "preview"
                                                  << "txtPagina"
                                                  << "Página" << false;
    QTest::newRow("image button in the preview") << "preview"
                                                 << "btnProxima"
                                                 << "Próxima Página" << false;
}

void TestAccessibility::boxesAreNamedByTheirLabels()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(bool, byLabel);
    Windows w;
    QWidget *c = w.window(window).findChild<QWidget *>(control);
    QVERIFY(c);
    QCOMPARE(accessibleName(c), name);
    // A box named by a label is linked to it (Alt and the label's key lead there).
    bool linked = false;
    for (QLabel *label : w.window(window).findChildren<QLabel *>())
        linked = linked || (label->buddy() == c && QString(label->text()).remove('&') == name);
    QCOMPARE(linked, byLabel);
}

void TestAccessibility::theCpfCnpjBoxIsNamedAsItsLabelReadsNow()
{
    Windows w;
    auto *box = child<QWidget>(*w.supplier, "CnpjCpfEdit");
    auto *label = child<QLabel>(*w.supplier, "TipoLabel");
    QCOMPARE(label->buddy(), box);
    QCOMPARE(accessibleName(box), label->text());
    label->setText("CPF *"); // what choosing "Física" shows
    QCOMPARE(accessibleName(box), QString("CPF *"));
}

// A picture button has no caption to underline a letter in: its hint names
// its keys, and its Alt key presses it.
void TestAccessibility::pictureButtonsNameTheirKeys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("keys");
    QTest::newRow("main, Dados do Fornecedor") << "main"
                                               << "FornecedorBtn"
                                               << "Alt+F";
    QTest::newRow("main, Salvar") << "main"
                                  << "SalveBtn"
                                  << "Ctrl+S, Alt+S";
    QTest::newRow("main, Imprimir") << "main"
                                    << "Imprimirbtn"
                                    << "Ctrl+P, Alt+I";
    QTest::newRow("main, Fechar") << "main"
                                  << "ExitBtn"
                                  << "Alt+R";
    QTest::newRow("supplier, Fechar") << "supplier"
                                      << "ExitBtn"
                                      << "Alt+R";
}

void TestAccessibility::pictureButtonsNameTheirKeys()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QString, keys);
    Windows w;
    QWidget &shown = w.window(window);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QApplication::setActiveWindow(&shown);
    auto *target = shown.findChild<QToolButton *>(button);
    QVERIFY(target);
    QVERIFY2(target->toolTip().endsWith(" (" + keys + ")"), qPrintable(target->toolTip()));
    if (window == "main")
        QCOMPARE(target->accessibleDescription(), "Atalho: " + keys);
    // What the button does is the window tests' business: here, that the
    // last of its keys reaches it. The example has no supplier data yet, so
    // Salvar and Imprimir are not offered (the main window tests press them).
    if (!target->isVisibleTo(&shown) || !target->isEnabled())
        return;
    QObject::disconnect(target, &QAbstractButton::clicked, nullptr, nullptr);
    QSignalSpy clicked(target, &QAbstractButton::clicked);
    const QKeySequence alt(keys.split(", ").last());
    QTest::keySequence(&shown, alt);
    QTRY_COMPARE(clicked.size(), 1);
}

// A total alone ("7.602") says nothing: it is linked to its caption and named
// by it, also while it is empty.
void TestAccessibility::totalsAreReadWithTheirCaptions()
{
    Windows w;
    auto *quantity = child<QLabel>(*w.main, "DBText1");
    auto *total = child<QLabel>(*w.main, "DBText2");
    QCOMPARE(child<QLabel>(*w.main, "QtdeTotalLabel")->buddy(), quantity);
    QCOMPARE(child<QLabel>(*w.main, "ValorTotalLabel")->buddy(), total);
    QVERIFY(!quantity->text().isEmpty());
    QCOMPARE(accessibleName(quantity), "Quantidade Total: " + quantity->text());
    QCOMPARE(total->text(), QString()); // the example has no prices yet
    QCOMPARE(accessibleName(total), QString("Valor Total"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(total);
    const auto labels = a->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->object(), child<QLabel>(*w.main, "ValorTotalLabel"));
}

// The proposal's header is shown for reading: a screen reader must not
// announce it as a box to type into, but still read its text.
void TestAccessibility::headerFieldsSayTheyAreReadOnly()
{
    Windows w;
    for (const char *name : {"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "DBEdit6"}) {
        auto *box = child<QLineEdit>(*w.main, name);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(box);
        QVERIFY(a);
        QVERIFY2(a->state().readOnly && !a->state().editable, name);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QCOMPARE(a->text(QAccessible::Value), box->text());
        QVERIFY(a->textInterface());
        QCOMPARE(a->textInterface()->text(0, a->textInterface()->characterCount()), box->text());
        QVERIFY(!a->text(QAccessible::Name).isEmpty());
    }
    // A box the user types into stays editable.
    QAccessibleInterface *path =
        QAccessible::queryAccessibleInterface(child<QLineEdit>(*w.main, "PropostaEdit"));
    QVERIFY(path->state().editable && !path->state().readOnly);
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
