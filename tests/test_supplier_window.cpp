// The supplier data window: person-type rules, required fields, check
// digits and the save flows.
#include "app/main_form.h"
#include "desktop/fonts.h"
#include "proposal/base/cp1252.h"
#include "proposal/rules/tax_ids.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "supplier/fornecedor_form.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"
#include "widgets/data_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace orcavix;
using testsupport::item;
using testsupport::proposalFile;
using testsupport::propostaXml;
using testsupport::readFile;
using windowsupport::child;
using windowsupport::load;

namespace {

// Adds to the app folder the proposal file the main window loads: path() names proposta.xml inside
// the folder's dir, and write() fills that file before any window is built.
struct Install : windowsupport::AppFolder
{
    std::string path() const { return (dir.path() + "/proposta.xml").toStdString(); }
    // A proposal whose supplier fields hold `values` (field name → text).
    void write(const std::map<std::string, std::string> &values) const
    {
        // Starts from the proposal text for one item, in which each supplier field to be filled is
        // expected as an empty element pair.
        std::string p = propostaXml({item("1")});
        for (const auto &[field, value] : values) {
            // Only an empty element is replaced, and only its first occurrence: {"Nome", "ACME"}
            // turns <Nome></Nome> into <Nome>ACME</Nome>. A field missing from the text, or
            // already holding text, is left as it is without any failure.
            const std::string empty = "<" + field + "></" + field + ">";
            const size_t at = p.find(empty);
            if (at != std::string::npos)
                p.replace(at, empty.size(), "<" + field + ">" + value + "</" + field + ">");
        }
        // proposalFile turns the filled text into the file's content, which then replaces whatever
        // path() held before.
        testsupport::writeFile(path(), proposalFile(p));
    }
};

// A proposal whose supplier fields hold `values`, loaded in the main window;
// the dialogs are answered from a script.
struct Session
{
    // Declared first, so the folder exists before the windows are built and is destroyed after
    // them, since members are destroyed in reverse order.
    Install install;
    // Tests push answers onto its queue before an action that asks a question, then read the
    // recorded messages through shown or texts().
    ScriptedDialogs dialogs;
    std::unique_ptr<TMainForm> main;
    // Declared after main, so the supplier window is destroyed before the main window it refers
    // to.
    std::unique_ptr<TFornecedorForm> window;

    // The file is written before the main window is built and loaded into it, so every window a
    // test opens starts from the given values.
    explicit Session(const std::map<std::string, std::string> &values)
    {
        install.write(values);
        main = std::make_unique<TMainForm>(install.env());
        load(*main, install.path());
    }
    // Opens a new supplier window over the main window; false when it does
    // not become active.
    bool open()
    {
        // The previous supplier window is destroyed before the next one is made, so two never
        // exist over the same main window at once.
        window.reset();
        // The main window is both the data source and the Qt parent of the supplier window.
        window = std::make_unique<TFornecedorForm>(*main, main.get());
        window->show();
        // Tests wrap this in QVERIFY, so a window that never becomes active fails the test instead
        // of letting keys go nowhere.
        return QTest::qWaitForWindowActive(window.get());
    }
    // Reads the file back, so a test can check what a save wrote.
    std::string file() const { return readFile(install.path()); }
};

// A supplier that passes every save check these tests reach: each field named in the
// required-field rows, a CEP, and Tipo J with the CNPJ that the check-digit rows accept.
std::map<std::string, std::string> complete()
{
    return {{"Nome", "ACME"},
            {"Microempresa", "V"},
            {"Endereco", "Rua A"},
            {"Numero", "10"},
            {"Cidade", "Recife"},
            {"Estado", "PE"},
            {"CNPJCPF", "11.222.333/0001-81"},
            {"CEP", "50000-000"},
            {"Tipo", "J"}};
}

// Types at the end of a box's text, as a user would after clicking there.
void typeInto(QWidget *box, const QString &text)
{
    // Focus comes first, so the key events below reach this box.
    box->setFocus();
    // End drops any selection made on entry and puts the caret after the text, so the typed text
    // is appended: " Ltda" typed into "ACME" gives "ACME Ltda".
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, text);
}

} // namespace

// Every test except the check-digit one builds its own Session, so no test sees another's windows,
// file or queued answers.
class TestSupplierWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any window is created, so every window built later starts from the Brazilian
        // Portuguese locale.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Installed once for the whole run, before the first window is laid out.
        fonts::installSubstitutions();
    }

    // Each row gives a number with its punctuation, which checker applies, and whether it must
    // pass.
    void checkDigitsOfCpfAndCnpj_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("cpf");
        QTest::addColumn<bool>("valid");
        QTest::newRow("CPF") << "123.456.789-09" << true << true;
        QTest::newRow("CPF wrong digit") << "123.456.789-08" << true << false;
        QTest::newRow("CPF equal digits") << "111.111.111-11" << true << false;
        QTest::newRow("CPF incomplete") << "123.456.789-" << true << false;
        QTest::newRow("CNPJ") << "11.222.333/0001-81" << false << true;
        QTest::newRow("CNPJ wrong digit") << "11.222.333/0001-80" << false << false;
        // Right check digits, but placeholders: no real number is one repeated digit.
        QTest::newRow("CNPJ of zeros") << "00.000.000/0000-00" << false << false;
        // Letters are accepted in the first twelve positions of a CNPJ, while the last row shows
        // that a letter in a check position is refused.
        QTest::newRow("CNPJ alphanumeric") << "12.ABC.345/01DE-35" << false << true;
        QTest::newRow("CNPJ alphanumeric wrong") << "12.ABC.345/01DE-53" << false << false;
        QTest::newRow("CNPJ letter in check digits") << "12.ABC.345/01DE-3A" << false << false;
    }
    void checkDigitsOfCpfAndCnpj()
    {
        QFETCH(QString, number);
        QFETCH(bool, cpf);
        QFETCH(bool, valid);
        const std::string n = number.toStdString();
        // The number goes in with its mask punctuation, so both checkers have to accept the masked
        // form.
        QCOMPARE(cpf ? isValidCpf(n) : isValidCnpj(n), valid);
    }

    // Each row gives the stored person type, the expected type label, whether the company-only
    // boxes are enabled, and the mask expected after the window opens.
    void personTypeSetsLabelsBoxesAndMask_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("mask");
        // An empty type gets the same label, boxes and mask as "J".
        QTest::newRow("no choice counts as Jurídica") << ""
                                                      << "CNPJ*" << true << masks::Cnpj;
        QTest::newRow("Física") << "F"
                                << "CPF*" << false << masks::Cpf;
        QTest::newRow("Jurídica") << "J"
                                  << "CNPJ*" << true << masks::Cnpj;
    }
    void personTypeSetsLabelsBoxesAndMask()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        QFETCH(QString, mask);
        Session s({{"Tipo", tipo.toStdString()}, {"IERG", "123"}});
        TMainForm &f = *s.main;
        // The main window uses the CPF mask unless the type is "J".
        QCOMPARE(QString::fromStdString(f.cdsLicitacao().props(fields::CNPJCPF).editMask),
                 QString(tipo == "J" ? masks::Cnpj : masks::Cpf));
        // Opening the window is what changes the mask: for an empty type the main window starts
        // with the CPF mask, yet the check below expects CNPJ.
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        QCOMPARE(child<QLabel>(w, "TipoLabel")->text(), label);
        QCOMPARE(child<QLabel>(w, "IECILabel")->text(),
                 QString(enabled ? "Inscrição Estadual" : "RG"));
        // The IM box and the contact phone box are enabled only when the type is Jurídica.
        QCOMPARE(child<QWidget>(w, "IMEdit")->isEnabled(), enabled);
        QCOMPARE(child<QWidget>(w, "FoneContadorEdit")->isEnabled(), enabled);
        QCOMPARE(QString::fromStdString(f.cdsLicitacao().props(fields::CNPJCPF).editMask), mask);
        // After opening, the focus starts in the name box.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "NomeEdit"));
    }

    // Rows follow the order in which save checks the fields; box names the control that must
    // receive the focus after the message.
    void requiredFieldsAreCheckedInOrder_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("box");
        QTest::newRow("Nome") << "Nome"
                              << "NomeEdit";
        QTest::newRow("Microempresa") << "Microempresa"
                                      << "MicroempresaGroup";
        QTest::newRow("Cidade") << "Cidade"
                                << "DBEdit6";
        // A missing Estado leaves the combo box on its empty entry.
        QTest::newRow("Estado, the empty entry") << "Estado"
                                                 << "DBComboBox1";
        QTest::newRow("CNPJCPF") << "CNPJCPF"
                                 << "CnpjCpfEdit";
        QTest::newRow("Tipo") << "Tipo"
                              << "TipoGroup";
    }
    void requiredFieldsAreCheckedInOrder()
    {
        QFETCH(QString, missing);
        QFETCH(QString, box);
        auto values = complete();
        values.erase(missing.toStdString());
        if (missing == "Nome")
            values.erase("Cidade"); // a later missing field is not reached
        Session s(values);
        ScriptedDialogs &dialogs = s.dialogs;
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        typeInto(child<QWidget>(w, "DBEdit4"), "Sala 2"); // a change, so there is something to save
        // Called directly instead of through a click, so the result depends only on the save
        // steps.
        w.SalvarBtnClick();
        // Exactly one message: checking stops at the first missing field, which the Nome row shows
        // by also leaving Cidade empty.
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].text, "Campo Obrigatório (" + missing + ")");
        QCOMPARE(dialogs.shown[0].caption, QString("ATENÇÃO"));
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::None);
        // A refused save leaves the window open.
        QVERIFY(w.isVisible());
        QWidget *focus = QApplication::focusWidget();
        // Either the box itself or one of its children may hold the focus, since option groups
        // pass it to one of their buttons.
        QVERIFY(focus == child<QWidget>(w, box.toLatin1()) ||
                child<QWidget>(w, box.toLatin1())->isAncestorOf(focus));
    }

    // Each row gives the type, the number, and the only message expected.
    void wrongCheckDigitsAreRefused_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("CPF") << "F"
                             << "123.456.789-08"
                             << "CPF inválido";
        QTest::newRow("CNPJ") << "J"
                              << "11.222.333/0001-80"
                              << "CNPJ inválido";
        // The number is a CPF the checker accepts, yet the message is the missing Tipo, so the
        // required-field check runs before any check-digit check.
        QTest::newRow("no type chosen checks a CNPJ") << ""
                                                      << "123.456.789-09"
                                                      << "Campo Obrigatório (Tipo)";
    }
    void wrongCheckDigitsAreRefused()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, number);
        QFETCH(QString, message);
        auto values = complete();
        values["Tipo"] = tipo.toStdString();
        values["CNPJCPF"] = number.toStdString();
        Session s(values);
        ScriptedDialogs &dialogs = s.dialogs;
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        typeInto(child<QWidget>(w, "DBEdit4"), "Sala 2");
        w.SalvarBtnClick();
        // The whole list is compared, so any extra message, such as a save confirmation, fails the
        // row.
        QCOMPARE(dialogs.texts(), QStringList{message});
        QVERIFY(w.isVisible());
    }

    // Each row is a flow through the save button.
    void saveFlows_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::newRow("nothing pending: nothing asked, stays open") << "nothing";
        QTest::newRow("No: stays open, pending") << "no";
        QTest::newRow("Yes: written, buttons offered, closed") << "yes";
        QTest::newRow("a name typed as the only change is saved") << "name";
    }
    void saveFlows()
    {
        QFETCH(QString, flow);
        auto values = complete();
        // Without Microempresa and CNPJCPF the loaded supplier is incomplete, and the "no" and
        // "yes" flows fill both in through the window.
        values.erase("Microempresa");
        values.erase("CNPJCPF");
        if (flow == "name")
            values = complete();
        Session s(values);
        TMainForm &f = *s.main;
        ScriptedDialogs &dialogs = s.dialogs;
        // The main window's save button is expected to be visible only with the complete supplier
        // of the "name" flow; the other flows load an incomplete one and expect it hidden.
        QCOMPARE(child<QAbstractButton>(f, "SalveBtn")->isVisibleTo(&f), flow == "name");
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        if (flow == "name") {
            typeInto(child<QWidget>(w, "NomeEdit"), " Ltda");
        } else if (flow != "nothing") {
            // "Sim" stored as "V" once the focus leaves the group.
            auto *micro = child<datacontrols::DBRadioGroup>(w, "MicroempresaGroup");
            // Focus goes to the option first, so the click selects it inside an already focused
            // group.
            micro->button(0)->setFocus();
            QTest::mouseClick(micro->button(0), Qt::LeftButton);
            QWidget *cnpj = child<QWidget>(w, "CnpjCpfEdit");
            cnpj->setFocus(); // entering a masked box selects it: typing replaces
            // Only digits are typed; the mask adds the punctuation, giving "11.222.333/0001-81" as
            // checked below.
            QTest::keyClicks(cnpj, "11222333000181");
            // Moving the focus to another box is what writes both the option group and the masked
            // box to the data set.
            child<QWidget>(w, "IERGEdit")->setFocus();
            QCOMPARE(f.cdsLicitacao().asString(fields::Microempresa), std::string("V"));
            QCOMPARE(f.cdsLicitacao().asString(fields::CNPJCPF), std::string("11.222.333/0001-81"));
        }
        // One answer is queued in every flow; in the "nothing" flow no question is asked, so it is
        // never read.
        dialogs.answers << (flow == "no" ? dialogs::Button::No : dialogs::Button::Yes);
        w.SalvarBtnClick();
        const bool saved = flow == "yes" || flow == "name";
        QCOMPARE(dialogs.texts(),
                 flow == "nothing" ? QStringList{} : QStringList{"Confirma a GRAVAÇÃO?"});
        // The window closes only when the save went through.
        QCOMPARE(w.isVisible(), !saved);
        // Changes stay pending only after "No": "Yes" writes them, and "nothing" never had any.
        QCOMPARE(f.tables().hasPendingChanges(), flow == "no");
        if (flow == "yes") {
            // After "Yes" the file holds the CNPJ as masked, and the main window shows its save
            // and print buttons, which were hidden before.
            QVERIFY(s.file().find("<CNPJCPF>11.222.333/0001-81</CNPJCPF>") != std::string::npos);
            QVERIFY(child<QAbstractButton>(f, "SalveBtn")->isVisibleTo(&f));
            QVERIFY(child<QAbstractButton>(f, "Imprimirbtn")->isVisibleTo(&f));
        }
        if (flow == "name")
            QVERIFY(s.file().find("<Nome>ACME Ltda</Nome>") != std::string::npos);
    }

    // Each row empties a masked box that starts with an old value; only CEP is required.
    void emptiedMaskedBoxStoresAnEmptyText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("old");
        QTest::newRow("Telefone") << "Telefone"
                                  << "DBEdit9"
                                  << "(81)3456-7890";
        QTest::newRow("Fax") << "Fax"
                             << "DBEdit10"
                             << "(81)3456-7890";
        QTest::newRow("Celular") << "Celular"
                                 << "DBEdit11"
                                 << "(81)98765-4321";
        QTest::newRow("Telefone do Contato") << "TelefoneContador"
                                             << "FoneContadorEdit"
                                             << "(81)3456-7890";
        QTest::newRow("CEP, required") << "CEP"
                                       << "DBEdit7"
                                       << "50000-000";
    }
    void emptiedMaskedBoxStoresAnEmptyText()
    {
        QFETCH(QString, field);
        QFETCH(QString, box);
        QFETCH(QString, old);
        auto values = complete();
        values[field.toStdString()] = old.toStdString();
        Session s(values);
        TMainForm &f = *s.main;
        ScriptedDialogs &dialogs = s.dialogs;
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        QWidget *b = child<QWidget>(w, box.toLatin1());
        b->setFocus();
        // Select all, delete and leave with Tab: leaving an emptied masked box must raise no
        // message and must store an empty text, not the mask's literals.
        QTest::keyClick(b, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(b, Qt::Key_Delete);
        QTest::keyClick(b, Qt::Key_Tab);
        QCOMPARE(dialogs.texts(), QStringList());
        QVERIFY(!b->hasFocus());
        QCOMPARE(f.cdsLicitacao().asString(field.toStdString()), std::string());

        w.SalvarBtnClick();
        // An empty CEP is refused as a missing field, while an emptied optional phone is saved,
        // and the old number's absence from the file shows the empty text was written.
        if (field == "CEP") {
            QCOMPARE(dialogs.texts(), QStringList{"Campo Obrigatório (CEP)"});
            QVERIFY(w.isVisible());
        } else {
            QCOMPARE(dialogs.texts(), QStringList{"Confirma a GRAVAÇÃO?"});
            QVERIFY(s.file().find(old.toStdString()) == std::string::npos);
        }
    }

    // Each row gives the stored text, what the box shows without focus, and what it shows once
    // entered.
    void storedPhonesShowTheGroupingOfTheirDigits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("edited"); // the text on entering; empty: not asked
        // Ten digits are shown grouped as a landline; the edit text differs from the shown text.
        QTest::newRow("Telefone, landline digits") << "Telefone"
                                                   << "DBEdit9"
                                                   << "1133335555"
                                                   << "(11)3333-5555"
                                                   << "(11).3333-5555";
        // Eleven digits are shown with a five-digit group.
        QTest::newRow("Fax, mobile digits") << "Fax"
                                            << "DBEdit10"
                                            << "11987654321"
                                            << "(11)98765-4321"
                                            << "(11)98765-4321";
        QTest::newRow("Celular, masked as it is") << "Celular"
                                                  << "DBEdit11"
                                                  << "(11)3333-5555"
                                                  << "(11)3333-5555"
                                                  << "(11).3333-5555";
        QTest::newRow("Telefone do Contato, landline digits") << "TelefoneContador"
                                                              << "FoneContadorEdit"
                                                              << "8134567890"
                                                              << "(81)3456-7890"
                                                              << "(81).3456-7890";
        // Eight digits match neither grouping and are shown as stored; the edit text is not
        // checked.
        QTest::newRow("eight digits as they are") << "Telefone"
                                                  << "DBEdit9"
                                                  << "33335555"
                                                  << "33335555"
                                                  << "";
        // No digit: as an empty box shows.
        QTest::newRow("the mask's literals alone") << "Fax"
                                                   << "DBEdit10"
                                                   << "(  )     -    "
                                                   << "(  )     -    "
                                                   << "";
    }
    void storedPhonesShowTheGroupingOfTheirDigits()
    {
        QFETCH(QString, field);
        QFETCH(QString, box);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, edited);
        auto values = complete();
        values[field.toStdString()] = stored.toStdString();
        Session s(values);
        QVERIFY(s.open());
        auto *b = child<datacontrols::DBMaskEdit>(*s.window, box.toLatin1());
        // The grouping is shown before the box ever has focus.
        QCOMPARE(b->text(), shown);
        b->setFocus();
        // The edit text is compared only when the row gives one.
        if (!edited.isEmpty())
            QCOMPARE(b->editText(), edited);
        // Looked at, not changed: nothing is stored.
        QTest::keyClick(b, Qt::Key_Tab);
        QVERIFY(!b->hasFocus());
        // Entering and leaving without typing leaves nothing pending, and the shown text comes
        // back unchanged.
        QVERIFY(!s.main->tables().hasPendingChanges());
        QCOMPARE(b->text(), shown);
    }

    // Each row gives the box, the text typed after entering it, the modifier for S, and the field
    // with the form the file must hold.
    void saveKeysRunTheSaveSteps_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        // Stored as int because QFETCH needs a column type it can register.
        QTest::addColumn<int>("modifier");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Ctrl+S in a text box") << "DBEdit8"
                                              << "a@b.com" << int(Qt::ControlModifier) << "Email"
                                              << "a@b.com";
        // The stored e-mail equals the typed one, so Alt+S saves without adding an s.
        QTest::newRow("Alt+S types no s") << "DBEdit8"
                                          << "a@b.com" << int(Qt::AltModifier) << "Email"
                                          << "a@b.com";
        // The ten typed digits are stored in the masked form given here.
        QTest::newRow("Ctrl+S in a masked box")
            << "DBEdit9"
            << "8134567890" << int(Qt::ControlModifier) << "Telefone"
            << "(81) 3456-7890";
        // Typing "sp" into the combo box stores "SP".
        QTest::newRow("Ctrl+S in the combo box") << "DBComboBox1"
                                                 << "sp" << int(Qt::ControlModifier) << "Estado"
                                                 << "SP";
    }
    void saveKeysRunTheSaveSteps()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(int, modifier);
        QFETCH(QString, field);
        QFETCH(QString, stored);
        Session s(complete());
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        QWidget *b = child<QWidget>(w, box.toLatin1());
        b->setFocus(Qt::TabFocusReason); // as the user enters it: typing replaces
        // Keys go to whatever holds the focus after entering, which is not always the box itself.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        // Answers the save confirmation that the key must raise.
        s.dialogs.answers << dialogs::Button::Yes;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::KeyboardModifiers(modifier));
        QCOMPARE(s.dialogs.texts(), QStringList{"Confirma a GRAVAÇÃO?"});
        QVERIFY(!w.isVisible());
        const std::string element = field.toStdString();
        QVERIFY(s.file().find("<" + element + ">" + stored.toStdString() + "</" + element + ">") !=
                std::string::npos);
        // The save button's tooltip names the shortcut.
        QVERIFY(child<QWidget>(w, "SalvarBtn")->toolTip().contains("Ctrl+S"));
    }

    // Each row gives the box, what is typed before two Esc presses (empty: nothing), and the value
    // expected afterwards.
    void escOnlyRestores_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text box, nothing to restore") << "NomeEdit"
                                                      << ""
                                                      << "ACME";
        QTest::newRow("text box, twice") << "NomeEdit"
                                         << "X"
                                         << "ACME";
        QTest::newRow("masked box, nothing to restore") << "DBEdit7"
                                                        << ""
                                                        << "50000-000";
        QTest::newRow("masked box, twice") << "DBEdit7"
                                           << "9"
                                           << "50000-000";
        QTest::newRow("combo box, nothing to restore") << "DBComboBox1"
                                                       << ""
                                                       << "PE";
        QTest::newRow("combo box, twice") << "DBComboBox1"
                                          << "x"
                                          << "PE";
        // "{LEFT}" stands for a Left key press instead of typing, which moves the choice within
        // the group.
        QTest::newRow("option group, twice") << "TipoGroup"
                                             << "{LEFT}"
                                             << "Jurídica";
    }
    void escOnlyRestores()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Session s(complete());
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        QWidget *b = child<QWidget>(w, box.toLatin1());
        auto *group = qobject_cast<datacontrols::DBRadioGroup *>(b);
        // For an option group its second button takes the focus, and the check at the end reads
        // the chosen button's text.
        if (group)
            b = group->button(1);
        b->setFocus();
        if (typed == "{LEFT}")
            QTest::keyClick(b, Qt::Key_Left);
        else
            QTest::keyClicks(b, typed);
        // The focus stays in the window (a closed window has none).
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(w.focusWidget(), Qt::Key_Escape);
        // Lets any deferred close or focus change run before the window is checked.
        QCoreApplication::processEvents();
        QVERIFY(w.isVisible());
        // For an option group the focus may rest on another of its buttons, so only other boxes
        // must keep it.
        QVERIFY(QApplication::focusWidget() == b || group);
        if (auto *line = qobject_cast<QLineEdit *>(b))
            QCOMPARE(line->text(), shown);
        else if (auto *combo = qobject_cast<QComboBox *>(b))
            QCOMPARE(combo->currentText(), shown);
        else
            QCOMPARE(group->button(group->chosenIndex())->text(), shown);
        // Esc restores the loaded value without leaving anything pending or showing a message.
        QVERIFY(!s.main->tables().hasPendingChanges());
        QVERIFY(s.dialogs.shown.isEmpty());
    }

    // An incomplete masked value raises a message when the focus leaves its box; the option
    // pressed to leave must not stay pressed or chosen.
    void maskMessageLeavesNoOptionDrawnPressed()
    {
        Session s(complete());
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        // As under a window manager, the window is given back its activation
        // only some time after the message box closes.
        struct TakingActivation : ScriptedDialogs
        {
            // A separate top-level window that takes activation away while the message is shown.
            QWidget elsewhere;
            dialogs::Button message(QWidget *parent, const dialogs::Message &m) override
            {
                elsewhere.show();
                elsewhere.activateWindow();
                if (!QTest::qWaitForWindowActive(&elsewhere))
                    qWarning("the other window did not become active");
                // Recording and answering are left to the base class once activation has moved.
                return ScriptedDialogs::message(parent, m);
            }
        } dialogs;
        // The messages checked below are read from the local dialogs object, not from s.dialogs.
        QWidget *cnpj = child<QWidget>(w, "CnpjCpfEdit");
        cnpj->setFocus();
        // Three digits leave the CNPJ mask incomplete.
        QTest::keyClicks(cnpj, "123");
        QAbstractButton *fisica = child<datacontrols::DBRadioGroup>(w, "TipoGroup")->button(0);
        // The press moves the focus, which shows the message; the release goes
        // to the message box.
        QTest::mousePress(fisica, Qt::LeftButton);
        // Delivers the focus change caused by the press, which is what shows the message.
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.texts(),
                 QStringList{"Valor incompleto: complete o campo ou tecle Esc para desfazer."});
        // The release never reaches the option, which must be drawn neither pressed nor chosen.
        QVERIFY(!fisica->isDown());
        QVERIFY(!fisica->isChecked());
        // Once activation comes back, the focus returns to the CNPJ box holding the refused value.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(cnpj->hasFocus());
    }

    void boxWithoutFocusShowsTheStartOfALongValue()
    {
        // Long enough to be wider than the box, and it contains a character outside ASCII.
        const QString value = QStringLiteral("Rodovia BR-232 km 14 galpão 3");
        auto values = complete();
        values["Numero"] = value.toStdString();
        Session s(values);
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        auto *numero = child<QLineEdit>(w, "DBEdit3");
        // Returns the character position at the left of the contents; 0 means the start of the
        // value is visible.
        auto firstShown = [numero] {
            numero->repaint(); // the line edit scrolls when it paints
            return numero->cursorPositionAt(
                QPoint(numero->contentsRect().left() + 4, numero->height() / 2));
        };
        // A precondition: if the value fitted, the checks below would prove nothing.
        QVERIFY(numero->fontMetrics().horizontalAdvance(value) > numero->width());
        QCOMPARE(firstShown(), 0);
        typeInto(numero, " B");
        QVERIFY(firstShown() > 0); // while typing, the end shows
        QTest::keyClick(numero, Qt::Key_Tab);
        QVERIFY(!numero->hasFocus());
        QCOMPARE(firstShown(), 0);
        // The stored text is converted from CP1252 before it is compared, since the value contains
        // ã.
        QCOMPARE(
            QString::fromStdString(cp1252ToUtf8(s.main->cdsLicitacao().asString(fields::Numero))),
            value + " B");
    }

    // Smaller than its design (a small screen at a large scale), the window
    // scrolls its fields, brings the box the Tab key reaches into view, and
    // keeps its buttons at their distance to the right edge.
    void aSmallWindowScrollsItsFields()
    {
        Session s(complete());
        QVERIFY(s.open());
        TFornecedorForm &w = *s.window;
        // Smaller than the window's design size in both directions.
        w.resize(500, 200);
        QCOMPARE(w.size(), QSize(500, 200));
        // The expected right edge is the width minus 18: 482 at 500 wide and 882 at 900, so the
        // gap to the window's right edge stays the same.
        QCOMPARE(child<QWidget>(w, "ExitBtn")->geometry().right(), 500 - 783 + 730 + 35);
        auto *fields = w.findChild<QScrollArea *>();
        QVERIFY(fields);
        QVERIFY(fields->horizontalScrollBar()->maximum() > 0);
        QVERIFY(fields->verticalScrollBar()->maximum() > 0);
        QWidget *viewport = fields->viewport();
        QSet<QWidget *> reached;
        // Each of 30 Tab presses must land on a box that at least partly overlaps the visible
        // viewport.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *box = QApplication::focusWidget();
            QVERIFY(box);
            reached.insert(box);
            const QRect onView(box->mapTo(viewport, QPoint(0, 0)), box->size());
            QVERIFY2(viewport->rect().intersects(onView), qPrintable(box->objectName()));
        }
        // Among the boxes reached is the IM box, which is enabled because the type is J.
        QVERIFY(reached.contains(child<QWidget>(w, "IMEdit")));
        w.resize(900, 400);
        QCOMPARE(w.size(), QSize(900, 400));
        // At 900 wide the fields fit across, so no horizontal scrolling is left.
        QCOMPARE(fields->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(child<QWidget>(w, "ExitBtn")->geometry().right(), 900 - 783 + 730 + 35);
    }

    // Exit keeps a completed text in the data set, drops an incomplete masked value, and shows no
    // message for either.
    void closingKeepsValidInputAndDropsRefusedInput()
    {
        Session s(complete());
        TMainForm &f = *s.main;
        ScriptedDialogs &dialogs = s.dialogs;
        {
            QVERIFY(s.open());
            TFornecedorForm &w = *s.window;
            // A plain text box, so the typed text is complete and is kept after Exit.
            typeInto(child<QWidget>(w, "DBEdit5"), "Boa Vista");
            w.ExitBtnClick();
        }
        QCOMPARE(f.cdsLicitacao().asString(fields::Bairro), std::string("Boa Vista"));
        {
            // Opening again destroys the first window and builds a new one over the same data set.
            QVERIFY(s.open());
            TFornecedorForm &w = *s.window;
            QWidget *cep = child<QWidget>(w, "DBEdit7");
            cep->setFocus();
            // An incomplete CEP, which Exit must drop, leaving the loaded value.
            QTest::keyClicks(cep, "123");
            w.ExitBtnClick();
        }
        QCOMPARE(f.cdsLicitacao().asString(fields::CEP), std::string("50000-000"));
        // Neither exit showed a message.
        QVERIFY(dialogs.shown.isEmpty());
    }
};

// Creates the QApplication and runs every private slot as a test.
QTEST_MAIN(TestSupplierWindow)
#include "test_supplier_window.moc"
