// The bound controls: when they put the record into editing, what they hand
// over to the field and when, masked input, option groups and the combo box;
// and how text typed anywhere (the grid's brand cell too) is stored.
#include "app/items_grid.h"
#include "app/main_form.h"
#include "desktop/desktop_locale.h"
#include "desktop/stored_text.h"
#include "proposal/base/error.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "proposal/values/text_forms.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"
#include "widgets/data_controls.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <map>

using namespace orcavix;
using datacontrols::DBComboBox;
using datacontrols::DBEdit;
using datacontrols::DBMaskEdit;
using datacontrols::DBRadioGroup;

namespace {

// The rows below show '.' in every unfilled position of the edit text, and the mask's last part
// names that character; literal '.' and '-' sit between the digit positions.
const char *const Cpf = "000.000.000-00;1;.";
// Typed lower-case letters land as capitals in the letter positions, and the escaped slash shows
// as a literal, as the "cnpj letters in capitals" row checks.
const char *const CnpjAlphanumeric = ">AA.AAA.AAA\\/AAAA-00;1;.";
// Taken from the program's own masks, so these rows test the masks the fields really get.
const char *const Cep = masks::Cep;
const char *const Phone = masks::Phone;
// Exact text of the box shown on leaving a masked box with incomplete input;
// postHandsOverOrRefusesMaskedInput expects the thrown error to be this text without its final
// character.
const QString MaskRefused =
    QStringLiteral("Valor incompleto: complete o campo ou tecle Esc para desfazer.");

// A loaded proposal record and a window for the controls bound to it, with a
// box outside them to move the focus to.
using Values = std::map<std::string, std::string>;

// Members are built in declaration order, so window exists before the layout and the box that take
// it as parent, and it is destroyed before dialogs and pair, taking every control bound to the
// table with it.
struct Form
{
    // Writes the proposal file and gives the provider that opens it into pair.
    testsupport::Workspace ws;
    // Header and items tables of the loaded proposal; add() binds to the header, while number
    // boxes bind to items by hand.
    TablePair pair;
    // Records every message box the controls raise, so tests check its shown list and texts().
    ScriptedDialogs dialogs;
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // The focus target for leave(); it is added to the layout first, so it sits above every
    // control added later.
    QLineEdit *elsewhere = new QLineEdit(&window);

    // The supplier fields hold `values` (UTF-8, as in the file).
    explicit Form(const Values &values = {})
    {
        // A proposal with one item, "1", in which each supplier field starts as an empty element.
        std::string p = testsupport::propostaXml({testsupport::item("1")});
        // Each field must appear empty in the template: otherwise find() gives npos and replace()
        // throws std::out_of_range. For {Nome, "Ana"}, "<Nome></Nome>" becomes "<Nome>Ana</Nome>".
        for (const auto &[field, value] : values) {
            const std::string empty = "<" + field + "></" + field + ">";
            p.replace(p.find(empty), empty.size(), "<" + field + ">" + value + "</" + field + ">");
        }
        // The file is written before open(), which reads it.
        ws.writeProposal(testsupport::proposalFile(p));
        ws.provider.open(pair);
        layout->addWidget(elsewhere);
    }
    Table &table() { return pair.header(); }

    // Creates the control in the window, appends it below the earlier ones and binds it to `field`
    // of the header record.
    template <class Control> Control *add(const char *field)
    {
        auto *c = new Control(&window);
        layout->addWidget(c);
        c->bind(table(), field);
        return c;
    }
    // Tests QVERIFY the result before sending keys, since QTest key events go to the focus of the
    // active window.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    // Moves the focus out of the controls; a refusal takes it back at once.
    void leave()
    {
        elsewhere->setFocus();
        // Lets the focus-out handling run, handing the input over or refusing it, before the
        // caller reads the stored value or the dialogs.
        QCoreApplication::processEvents();
    }
    // Raw bytes of the field as the table holds them, compared against byte literals in
    // Windows-1252.
    QByteArray stored(const char *field)
    {
        return QByteArray::fromStdString(table().asString(field));
    }
};

// Types keys into a widget: characters, and {BS} {DEL} {LEFT} {RIGHT} {HOME}
// {END} {ESC} {ENTER} for those keys.
void play(QWidget *w, const QString &keys)
{
    // at() throws std::out_of_range for a name not listed here.
    static const std::map<QString, Qt::Key> named = {
        {"BS", Qt::Key_Backspace}, {"DEL", Qt::Key_Delete},  {"LEFT", Qt::Key_Left},
        {"RIGHT", Qt::Key_Right},  {"HOME", Qt::Key_Home},   {"END", Qt::Key_End},
        {"ESC", Qt::Key_Escape},   {"ENTER", Qt::Key_Return}};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == u'{') {
            // The name is the text between the braces; i jumps to the closing brace and the loop's
            // ++i steps past it. For "{BS}7", close is 3, the name is "BS", and the next character
            // read is '7'.
            const qsizetype close = keys.indexOf(u'}', i);
            QTest::keyClick(w, named.at(keys.mid(i + 1, close - i - 1)));
            i = close;
        } else if (keys[i].unicode() < 0x80) {
            // Plain ASCII characters go through keyClick(char), which derives the key and its
            // text.
            QTest::keyClick(w, keys[i].toLatin1());
        } else {
            // Qt's key codes of the Latin-1 letters are their capitals' code points.
            const auto code = Qt::Key(keys[i].toUpper().unicode());
            // The event's text is the character itself, not its capital, so case is kept: 'ç' goes
            // as key code 0xC7 with text "ç".
            QTest::sendKeyEvent(QTest::Click, w, code, QString(keys[i]), Qt::NoModifier);
        }
    }
}

// A text control of one kind bound to `field`: "text box", "unmasked box"
// (a masked box whose field has no mask) or "combo box".
QLineEdit *addTextControl(Form &form, const QString &kind, const char *field)
{
    // Any kind other than the first two yields a combo box.
    if (kind == "text box")
        return form.add<DBEdit>(field);
    if (kind == "unmasked box")
        return form.add<DBMaskEdit>(field);
    auto *combo = form.add<DBComboBox>(field);
    // The combo gets two entries and hands back its line edit, so all three kinds are driven and
    // checked as a QLineEdit.
    combo->addItems({"", "PE"});
    return combo->lineEdit();
}

// The kinds addTextControl() makes, as a data table.
void addTextControlKinds()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"text box", "unmasked box", "combo box"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void paste(QWidget *w, const QString &text)
{
    // Goes through the clipboard and the standard paste shortcut, so the text takes the widget's
    // own paste path.
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(w, QKeySequence::Paste);
}

// Prefix of the warning; the tests append the replaced characters, separated by spaces.
const QString Replaced = QStringLiteral(
    "Caracteres substituídos por \"?\", pois não podem ser gravados no arquivo da proposta: ");

} // namespace

class TestDataControls : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the rows that its test of the same name fetches by column name.
    void maskedBoxTakesKeystrokes_data();
    void maskedBoxTakesKeystrokes();
    void postHandsOverOrRefusesMaskedInput_data();
    void postHandsOverOrRefusesMaskedInput();
    void maskedBoxEnteredIsReplacedByTyping_data();
    void maskedBoxEnteredIsReplacedByTyping();
    void maskedBoxPastesThroughTheMask();
    void maskedBoxTakesANewMaskAtRefresh();
    void textBoxHandsOverOnLeaving();
    void textBoxEnterStoresAndEscRestores();
    void assignmentsElsewhereSpareInputInProgress();
    void radioGroupStoresTheChoiceOnLeaving();
    void radioGroupShowsOnlyAnExactValue_data();
    void radioGroupShowsOnlyAnExactValue();
    void comboBoxCompletesIgnoringCase_data();
    void comboBoxCompletesIgnoringCase();
    void comboBoxStoresAChoiceFromTheList();
    void focusedLinkIsTheControlHoldingTheFocus();
    void textIsStoredComposedAndSingleLine_data();
    void textIsStoredComposedAndSingleLine();
    void textControlsTellOnceWhatBecameQuestionMarks_data();
    void textControlsTellOnceWhatBecameQuestionMarks();
    void pastedLineBreaksShowAsSpaces_data();
    void pastedLineBreaksShowAsSpaces();
    void gridBrandCellStoresComposedTextAndTells();
    void numberBoxesKeepFifteenDigitsOrRefuse_data();
    void numberBoxesKeepFifteenDigitsOrRefuse();
};

void TestDataControls::numberBoxesKeepFifteenDigitsOrRefuse_data()
{
    QTest::addColumn<QString>("text"); // "," and "." stand for the desktop's separators
    QTest::addColumn<bool>("viaPaste");
    QTest::addColumn<double>("stored"); // NaN: refused
    // Every row exists twice, typed and pasted, and the lambda prefixes its tag with how the text
    // went in.
    for (bool paste : {false, true}) {
        const char *how = paste ? "pasted " : "typed ";
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(how + QString(name)));
        };
        // Fifteen significant digits is the most kept.
        row("15 digits") << "123456789012345" << paste << 123456789012345.0;
        row("16 digits") << "1234567890123456" << paste << qQNaN();
        row("18 digits") << "123456789012345678" << paste << qQNaN();
        // Trailing zeros do not count as significant: with '.' as thousands and ',' as decimal
        // this is 1 followed by 18 zeros, 1e18, one significant digit, so it is accepted although
        // it has 19 integer digits.
        row("trailing zeros") << "1.000.000.000.000.000.000,00" << paste << 1e18;
    }
}

// A box bound to a number field reads what is typed as the grid does: more
// than 15 significant digits are refused, and nothing is stored.
void TestDataControls::numberBoxesKeepFifteenDigitsOrRefuse()
{
    QFETCH(QString, text);
    QFETCH(bool, viaPaste);
    QFETCH(double, stored);
    // Placeholders become the desktop's separators, so the text is valid whatever the locale; on a
    // desktop using ',' for decimals and '.' for thousands it is unchanged.
    const NumberSeparators seps = desktoplocale::numberSeparators();
    QString typed;
    for (QChar c : text)
        typed += c == u','   ? QString::fromStdString(seps.decimal)
                 : c == u'.' ? QString::fromStdString(seps.thousands)
                             : QString(c);
    Form form;
    // Built by hand because add() binds to the header, while Qtde lives in the items table.
    auto *box = new DBEdit(&form.window);
    form.layout->addWidget(box);
    box->bind(form.pair.items(), fields::Qtde);
    QVERIFY(form.show());
    box->setFocus();
    // Selected first, so the typed or pasted text replaces the stored quantity.
    box->selectAll();
    if (viaPaste)
        paste(box, typed);
    else
        play(box, typed);
    form.leave();
    if (qIsNaN(stored)) {
        // The expected message carries the digit count computed from the typed text itself, e.g.
        // 16 for the "16 digits" row.
        QCOMPARE(form.dialogs.texts(),
                 QStringList{"O número " + typed + " tem " +
                             QString::number(significantDigits(typed.toStdString())) +
                             " algarismos significativos; o programa guarda exatamente até 15."});
        // Refused input leaves the quantity the generated item already held.
        QCOMPARE(form.pair.items().asFloat(fields::Qtde), 2.0);
    } else {
        QVERIFY2(form.dialogs.shown.isEmpty(), qPrintable(form.dialogs.texts().join("|")));
        QCOMPARE(form.pair.items().asFloat(fields::Qtde), stored);
    }
}

void TestDataControls::maskedBoxTakesKeystrokes_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown"); // the edit text before leaving
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("refused");

    QTest::newRow("cpf") << QByteArray(Cpf) << QByteArray() << "12345678909"
                         << "123.456.789-09" << QByteArray("123.456.789-09") << false;
    QTest::newRow("cpf typed with its literals, letters ignored")
        << QByteArray(Cpf) << QByteArray() << "123.x456.789-0a9"
        << "123.456.789-09" << QByteArray("123.456.789-09") << false;
    // The stored value shows whole; {RIGHT} passes its first digit and {DEL} blanks the next
    // position without pulling the rest left, so the input is incomplete.
    QTest::newRow("incomplete cpf refused")
        << QByteArray(Cpf) << QByteArray("111.222.333-44") << "{RIGHT}{DEL}"
        << "1.1.222.333-44" << QByteArray() << true;
    // Each backspace blanks a position and moves back, so '7' lands where '5' was and the place of
    // '6' stays blank.
    QTest::newRow("backspace blanks without shifting")
        << QByteArray(Cpf) << QByteArray() << "123456{BS}{BS}7"
        << "123.47.....-.." << QByteArray() << true;
    QTest::newRow("cnpj letters in capitals")
        << QByteArray(CnpjAlphanumeric) << QByteArray() << "12abc34501de35"
        << "12.ABC.345/01DE-35" << QByteArray("12.ABC.345/01DE-35") << false;
    QTest::newRow("cep of five digits refused") << QByteArray(Cep) << QByteArray() << "50030"
                                                << "50030-..." << QByteArray() << true;
    // From the end, three lefts pass 8, 7 and 6 and the fourth skips the '-' literal, so '0'
    // overwrites the 5: "12345-678" becomes "12340-678".
    QTest::newRow("left arrow skips the literal")
        << QByteArray(Cep) << QByteArray() << "12345678{LEFT}{LEFT}{LEFT}{LEFT}0"
        << "12340-678" << QByteArray("12340-678") << false;
    QTest::newRow("mobile phone") << QByteArray(Phone) << QByteArray() << "11987654321"
                                  << "(11)98765-4321" << QByteArray("(11)98765-4321") << false;
    // Ten digits fill the edit text in mobile layout, and on leaving the value is stored in the
    // landline layout.
    QTest::newRow("landline phone fitted on leaving")
        << QByteArray(Phone) << QByteArray() << "1134567890"
        << "(11)34567-890." << QByteArray("(11) 3456-7890") << false;
    QTest::newRow("incomplete phone refused") << QByteArray(Phone) << QByteArray() << "119876"
                                              << "(11)9876.-...." << QByteArray() << true;
    // Digits fill from the first position and are not moved to fit, so the first two become the
    // area code and the tail stays blank.
    QTest::newRow("mobile without area code refused, nothing moved")
        << QByteArray(Phone) << QByteArray() << "987654321"
        << "(98)76543-21.." << QByteArray() << true;
    QTest::newRow("pasted phone with its punctuation")
        << QByteArray(Phone) << QByteArray() << "(11) 98765-4321"
        << "(11)98765-4321" << QByteArray("(11)98765-4321") << false;
    // Entered by the program, the whole value is selected.
    QTest::newRow("optional phone emptied")
        << QByteArray(Phone) << QByteArray("(11)3456-7890") << "{DEL}"
        << "(..).....-...." << QByteArray() << false;
    QTest::newRow("esc restores the stored value")
        << QByteArray(Cep) << QByteArray("01310-100") << "99{DEL}{ESC}"
        << "01310-100" << QByteArray("01310-100") << false;
    // The stored "123" fails the mask, but no key here changes it ('x' is refused in a digit
    // position), so the record never enters editing and nothing is tested on leaving.
    QTest::newRow("untouched box is never tested")
        << QByteArray(Cpf) << QByteArray("123") << "{RIGHT}x{END}{HOME}"
        << "123........-.." << QByteArray("123") << false;
}

void TestDataControls::maskedBoxTakesKeystrokes()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, stored);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(QByteArray, value);
    QFETCH(bool, refused);

    Form form(Values{{fields::CNPJCPF, stored.toStdString()}});
    // Set before binding, since a bound box takes a changed mask only at refresh, as
    // maskedBoxTakesANewMaskAtRefresh shows.
    form.table().props(fields::CNPJCPF).editMask = mask.toStdString();
    auto *box = form.add<DBMaskEdit>(fields::CNPJCPF);
    QVERIFY(form.show());
    box->setFocus();
    play(box, keys);
    // editText() is the masked text while focused; text() below is the display form shown outside
    // the box.
    QCOMPARE(box->editText(), shown);
    // Only an accepted change puts the record into editing.
    QCOMPARE(form.table().isEditing(),
             QTest::currentDataTag() != QByteArray("untouched box is never tested"));

    form.leave();
    if (refused) {
        QCOMPARE(form.dialogs.texts(), QStringList{MaskRefused});
        // A refusal keeps the focus and the input, and leaves the stored value as it was.
        QVERIFY(box->hasFocus());
        QVERIFY(box->isInputModified());
        QCOMPARE(form.stored(fields::CNPJCPF), stored);
        // Esc abandons the refused input; then the box can be left.
        QTest::keyClick(box, Qt::Key_Escape);
        form.leave();
        // After Esc, leaving raises no second box.
        QCOMPARE(form.dialogs.shown.size(), 1);
        QVERIFY(!box->hasFocus());
    } else {
        QCOMPARE(form.dialogs.texts(), QStringList());
        QVERIFY(!box->isInputModified());
        QCOMPARE(form.stored(fields::CNPJCPF), value);
        // Only a value that differs from the one loaded leaves the table with pending changes.
        QCOMPARE(form.pair.hasPendingChanges(), value != stored);
        // Outside the box the value shows with spaces for unfilled positions.
        QCOMPARE(box->text().toStdString(),
                 EditMask::parse(mask.toStdString()).displayText(value.toStdString()));
    }
}

void TestDataControls::postHandsOverOrRefusesMaskedInput_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("error");

    QTest::newRow("complete") << "12345678909" << QByteArray("123.456.789-09") << QString();
    // A post refusal throws the box's text without its final period.
    QTest::newRow("incomplete") << "1234" << QByteArray() << MaskRefused.chopped(1);
}

void TestDataControls::postHandsOverOrRefusesMaskedInput()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, value);
    QFETCH(QString, error);

    Form form;
    form.table().props(fields::CNPJCPF).editMask = Cpf;
    auto *box = form.add<DBMaskEdit>(fields::CNPJCPF);
    QVERIFY(form.show());
    box->setFocus();
    QTest::keyClicks(box, keys);

    QString thrown;
    try {
        // Posted straight away with the focus still in the box, so the box hands over its input at
        // post time, not on leaving.
        form.table().post();
    } catch (const Error &e) {
        thrown = QString::fromStdString(e.what());
    }
    QCOMPARE(thrown, error);
    QCOMPARE(form.stored(fields::CNPJCPF), value);
    // A refused post leaves the record in editing with the input kept.
    QCOMPARE(form.table().isEditing(), !error.isEmpty());
    QCOMPARE(box->isInputModified(), !error.isEmpty());
    QVERIFY(form.dialogs.shown.isEmpty());
}

void TestDataControls::maskedBoxEnteredIsReplacedByTyping_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");

    // Entered by Tab or by the program, the whole value is selected, so the first digit replaces
    // it and leaves the rest blank.
    QTest::newRow("tab") << "tab"
                         << "9....-...";
    QTest::newRow("program") << "program"
                             << "9....-...";
    // A click near the left edge puts the cursor before the first position, and typing overwrites
    // just that digit of "01310-100".
    QTest::newRow("click overwrites at the cursor") << "click"
                                                    << "91310-100";
}

void TestDataControls::maskedBoxEnteredIsReplacedByTyping()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);

    Form form(Values{{fields::CEP, "01310-100"}});
    form.table().props(fields::CEP).editMask = Cep;
    auto *box = form.add<DBMaskEdit>(fields::CEP);
    QVERIFY(form.show());
    // The focus starts elsewhere, so each entry below is a real focus change into the box.
    form.elsewhere->setFocus();
    if (entry == "tab")
        QTest::keyClick(form.elsewhere, Qt::Key_Tab);
    else if (entry == "program")
        box->setFocus();
    else
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(1, box->height() / 2));
    QVERIFY(box->hasFocus());
    QTest::keyClick(box, '9');
    QCOMPARE(box->editText(), shown);
}

void TestDataControls::maskedBoxPastesThroughTheMask()
{
    Form form;
    form.table().props(fields::CNPJCPF).editMask = Cpf;
    auto *box = form.add<DBMaskEdit>(fields::CNPJCPF);
    QVERIFY(form.show());
    box->setFocus();
    // Punctuation from the clipboard lands on the literals and the stray 'x' is dropped, leaving
    // the eleven digits in place.
    QGuiApplication::clipboard()->setText(QStringLiteral("123.456.789-0x9"));
    QTest::keySequence(box, QKeySequence::Paste);
    QCOMPARE(box->editText(), QStringLiteral("123.456.789-09"));
    QVERIFY(form.table().isEditing());
}

void TestDataControls::maskedBoxTakesANewMaskAtRefresh()
{
    Form form;
    form.table().props(fields::CNPJCPF).editMask = Cpf;
    auto *box = form.add<DBMaskEdit>(fields::CNPJCPF);
    QVERIFY(form.show());
    // Blank positions of the first mask.
    QCOMPARE(box->editText(), QStringLiteral("...........-.."));

    // A changed mask reaches the box only through refresh(); the fourteen digits then fill the new
    // mask's layout.
    form.table().props(fields::CNPJCPF).editMask = "00.000.000/0000-00;1;.";
    box->refresh();
    box->setFocus();
    QCOMPARE(box->editText(), QStringLiteral("........../....-.."));
    QTest::keyClicks(box, "11222333000181");
    form.leave();
    QCOMPARE(form.stored(fields::CNPJCPF), QByteArray("11.222.333/0001-81"));
}

void TestDataControls::textBoxHandsOverOnLeaving()
{
    Form form(Values{{fields::Nome, "Açaí"}});
    auto *box = form.add<DBEdit>(fields::Nome);
    QVERIFY(form.show());
    QCOMPARE(box->text(), QStringLiteral("Açaí"));
    QCOMPARE(box->maxLength(), 32);

    box->setFocus();
    box->selectAll();
    // play() is used for the accented letters, which keyClicks cannot send as key codes.
    play(box, QStringLiteral("Conceição"));
    // Editing from the first keystroke, but nothing assigned yet.
    QVERIFY(form.table().isEditing());
    QVERIFY(!form.pair.hasPendingChanges());
    // While typing, the field still holds the loaded Windows-1252 bytes of "Açaí".
    QCOMPARE(form.stored(fields::Nome), QByteArray("A\xe7"
                                                   "a\xed"));

    form.leave();
    QCOMPARE(form.stored(fields::Nome), QByteArray("Concei\xe7\xe3o"));
    QVERIFY(form.pair.hasPendingChanges());
    QVERIFY(!box->isInputModified());
}

void TestDataControls::textBoxEnterStoresAndEscRestores()
{
    Form form(Values{{fields::Nome, "Ana"}});
    auto *box = form.add<DBEdit>(fields::Nome);
    QVERIFY(form.show());
    box->setFocus();

    // Esc throws away the input and shows the stored text again, leaving no modified input and no
    // pending change.
    play(box, "{END}xyz{ESC}");
    QCOMPARE(box->text(), QStringLiteral("Ana"));
    QVERIFY(!box->isInputModified());
    QVERIFY(!form.pair.hasPendingChanges());

    // The table keeps its storing rules: trailing spaces go.
    play(box, "{END} Maria  {ENTER}");
    QCOMPARE(form.stored(fields::Nome), QByteArray("Ana Maria"));
    QCOMPARE(box->text(), QStringLiteral("Ana Maria"));
    QVERIFY(box->hasFocus());
}

void TestDataControls::assignmentsElsewhereSpareInputInProgress()
{
    Form form(Values{{fields::Nome, "Ana"}});
    auto *typing = form.add<DBEdit>(fields::Nome);
    auto *showing = form.add<DBEdit>(fields::Nome);
    QVERIFY(form.show());
    typing->setFocus();
    QTest::keyClicks(typing, "x");

    // A setText from the program refreshes the idle box but spares the one holding typed input.
    form.table().setText(fields::Nome, "Bia");
    QCOMPARE(typing->text(), QStringLiteral("Anax"));
    QCOMPARE(showing->text(), QStringLiteral("Bia"));

    // Closing drops the input: it belonged to a record that is gone.
    form.pair.close();
    QCOMPARE(typing->text(), QString());
    QVERIFY(!typing->isInputModified());
    QVERIFY(typing->isReadOnly());
}

void TestDataControls::radioGroupStoresTheChoiceOnLeaving()
{
    Form form;
    auto *group = form.add<DBRadioGroup>(fields::Tipo);
    group->setEntries({"Física", "Jurídica"}, {"F", "J"}, 2);
    QSignalSpy exited(group, &DBRadioGroup::exited);
    QVERIFY(form.show());
    QCOMPARE(group->chosenIndex(), -1);

    // With nothing chosen yet, an arrow key chooses, as the keyboard user expects.
    group->button(0)->setFocus();
    QTest::keyClick(group->button(0), Qt::Key_Right);
    QCOMPARE(group->chosenIndex(), 1);
    QTest::mouseClick(group->button(0), Qt::LeftButton);
    QTest::keyClick(group->button(0), Qt::Key_Right);
    QCOMPARE(group->chosenIndex(), 1);
    // A click moves the choice only: editing, nothing assigned.
    QVERIFY(form.table().isEditing());
    QVERIFY(!form.pair.hasPendingChanges());
    QCOMPARE(exited.size(), 0);

    form.leave();
    QCOMPARE(form.stored(fields::Tipo), QByteArray("J"));
    QCOMPARE(exited.size(), 1);
}

void TestDataControls::radioGroupShowsOnlyAnExactValue_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("chosen");

    QTest::newRow("first") << QByteArray("F") << 0;
    QTest::newRow("second") << QByteArray("J") << 1;
    // Matching is exact and case-sensitive, so any value not equal to a listed one shows no
    // choice.
    QTest::newRow("case counts") << QByteArray("j") << -1;
    QTest::newRow("no entry") << QByteArray("X") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestDataControls::radioGroupShowsOnlyAnExactValue()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, chosen);

    Form form(Values{{fields::Tipo, stored.toStdString()}});
    auto *group = form.add<DBRadioGroup>(fields::Tipo);
    group->setEntries({"Física", "Jurídica"}, {"F", "J"}, 2);
    QSignalSpy exited(group, &DBRadioGroup::exited);
    QVERIFY(form.show());
    QCOMPARE(group->chosenIndex(), chosen);

    // A group never clicked writes nothing, on leaving or on posting.
    group->button(1)->setFocus();
    form.leave();
    QCOMPARE(exited.size(), 1);
    QVERIFY(!form.table().isEditing());
    // An explicit edit and post also leave the value untouched, unlisted ones included.
    form.table().edit();
    form.table().post();
    QCOMPARE(form.stored(fields::Tipo), stored);
    QVERIFY(!form.pair.hasPendingChanges());
}

void TestDataControls::comboBoxCompletesIgnoringCase_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("proposed"); // the selected completion
    QTest::addColumn<QString>("stored");

    // The typed part keeps its case and the first matching entry's rest is proposed selected; on
    // leaving the listed form "RJ" is stored.
    QTest::newRow("lower case kept while typing") << "r"
                                                  << "rJ"
                                                  << "J"
                                                  << "RJ";
    QTest::newRow("upper case") << "R"
                                << "RJ"
                                << "J"
                                << "RJ";
    // 's' matches SC, SE and SP; the first in list order is proposed.
    QTest::newRow("first entry in list order") << "s"
                                               << "sC"
                                               << "C"
                                               << "SC";
    QTest::newRow("typed over the proposal") << "sp"
                                             << "sp"
                                             << ""
                                             << "SP";
    QTest::newRow("enter takes the proposal") << "r{ENTER}"
                                              << "rJ"
                                              << ""
                                              << "RJ";
    // Deleting the selected proposal leaves "s", which matches no entry, so it is stored as typed.
    QTest::newRow("proposal deleted") << "s{DEL}"
                                      << "s"
                                      << ""
                                      << "s";
    QTest::newRow("not in the list") << "xy"
                                     << "xy"
                                     << ""
                                     << "xy";
}

void TestDataControls::comboBoxCompletesIgnoringCase()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, proposed);
    QFETCH(QString, stored);

    Form form;
    auto *combo = new DBComboBox(&form.window);
    form.layout->addWidget(combo);
    // Entries are added before binding here, so the stored value is matched against the full list.
    combo->addItems({"", "AC", "RJ", "RN", "SC", "SE", "SP"});
    combo->bind(form.table(), fields::Estado);
    QVERIFY(form.show());
    combo->setFocus();
    play(combo, typed);
    QCOMPARE(combo->currentText(), shown);
    QCOMPARE(combo->lineEdit()->selectedText(), proposed);
    QVERIFY(form.table().isEditing());

    // A list entry the text matches, ignoring case, is stored as listed;
    // other text is stored as it is.
    form.leave();
    QCOMPARE(form.stored(fields::Estado), stored.toLatin1());
    QCOMPARE(combo->currentText(), stored);
}

void TestDataControls::comboBoxStoresAChoiceFromTheList()
{
    Form form(Values{{fields::Estado, "AC"}});
    auto *combo = form.add<DBComboBox>(fields::Estado);
    combo->addItems({"", "AC", "AL"});
    QVERIFY(form.show());
    QCOMPARE(combo->currentText(), QStringLiteral("AC"));

    combo->setFocus();
    // Up from "AC" moves to the empty entry before it, which stores nothing but counts as a
    // change.
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(combo->currentText(), QString());
    QVERIFY(form.table().isEditing());
    form.leave();
    QCOMPARE(form.stored(fields::Estado), QByteArray());
    QVERIFY(form.pair.hasPendingChanges());
}

void TestDataControls::focusedLinkIsTheControlHoldingTheFocus()
{
    Form form;
    auto *group = form.add<DBRadioGroup>(fields::Tipo);
    group->setEntries({"Física", "Jurídica"}, {"F", "J"}, 2);
    auto *combo = form.add<DBComboBox>(fields::Estado);
    QVERIFY(form.show());

    group->button(1)->setFocus();
    // A focused button inside the group counts as the group's link; a focus outside every bound
    // control gives null.
    QCOMPARE(datacontrols::focusedLink(), static_cast<datacontrols::FieldLink *>(group));
    combo->setFocus();
    QCOMPARE(datacontrols::focusedLink(), static_cast<datacontrols::FieldLink *>(combo));
    form.elsewhere->setFocus();
    QVERIFY(!datacontrols::focusedLink());
}

void TestDataControls::textIsStoredComposedAndSingleLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("stored"); // Windows-1252
    QTest::addColumn<QStringList>("replaced");

    QTest::newRow("decomposed accent composed")
        << QStringLiteral("Jose\u0301") << QByteArray("Jos\xe9") << QStringList();
    QTest::newRow("precomposed stays")
        << QStringLiteral("Conceição") << QByteArray("Concei\xe7\xe3o") << QStringList();
    QTest::newRow("line breaks and tabs, one space each")
        << QStringLiteral("Linha1\r\nLinha2\tTab\nFim\u2028.")
        << QByteArray("Linha1 Linha2 Tab Fim .") << QStringList();
    // "o" with a double acute composes to ő, which Windows-1252 lacks, so it becomes one '?' and
    // is listed once.
    QTest::newRow("composed form outside Windows-1252 is one question mark")
        << QStringLiteral("Szo\u030bke") << QByteArray("Sz?ke") << QStringList{"ő"};
    // Each unstorable character is listed once, in order of first appearance, though ✓ occurs
    // twice; € is storable as byte 0x80.
    QTest::newRow("each character told once, in order")
        << QStringLiteral("✓ a ✓ €😀") << QByteArray("? a ? \x80?")
        << QStringList{"✓", QStringLiteral("😀")};
    // A combining mark with no composed form after 'x' becomes '?' and is listed alone.
    QTest::newRow("a mark without a composed form")
        << QStringLiteral("x\u0301") << QByteArray("x?") << QStringList{"\u0301"};
    QTest::newRow("a typed question mark is no replacement")
        << QStringLiteral("Sim?") << QByteArray("Sim?") << QStringList();
}

void TestDataControls::textIsStoredComposedAndSingleLine()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, replaced);
    QCOMPARE(QByteArray::fromStdString(storedtext::fromQString(typed)), stored);
    QCOMPARE(storedtext::unstorable(typed), replaced);
}

void TestDataControls::textControlsTellOnceWhatBecameQuestionMarks_data()
{
    addTextControlKinds();
}

void TestDataControls::textControlsTellOnceWhatBecameQuestionMarks()
{
    QFETCH(QString, kind);
    Form form;
    QLineEdit *box = addTextControl(form, kind, fields::Complemento);
    QVERIFY(form.show());
    box->setFocus();
    // A decomposed é, two ✓ and an ő: é composes and is stored, the other three become '?'.
    paste(box, QStringLiteral("Jose\u0301 ✓ő✓"));
    QTest::keyClick(box, Qt::Key_Return);
    // Enter already stored the text, so leaving afterwards raises no second warning; one box lists
    // ✓ and ő once each.
    form.leave();
    QCOMPARE(form.stored(fields::Complemento), QByteArray("Jos\xe9 ???"));
    QCOMPARE(box->text(), QStringLiteral("José ???"));
    QCOMPARE(form.dialogs.texts(), QStringList{Replaced + "✓ ő"});
    QCOMPARE(form.dialogs.shown[0].icon, dialogs::Icon::Warning);

    // The stored text holds no such character any more: nothing to tell.
    box->setFocus();
    // Plain typing over text that now holds only '?' has nothing to replace, so the count stays at
    // one.
    QTest::keyClicks(box, "x");
    form.leave();
    QCOMPARE(form.dialogs.shown.size(), 1);
}

void TestDataControls::pastedLineBreaksShowAsSpaces_data()
{
    addTextControlKinds();
}

void TestDataControls::pastedLineBreaksShowAsSpaces()
{
    QFETCH(QString, kind);
    Form form;
    QLineEdit *box = addTextControl(form, kind, fields::Complemento);
    QVERIFY(form.show());
    box->setFocus();
    QTest::keyClicks(box, "A");
    // Line breaks and the tab become spaces in the box itself, before anything is stored, with the
    // typed A and Z around them.
    paste(box, QStringLiteral("Linha1\r\nLinha2\tTab"));
    QTest::keyClicks(box, "Z");
    QCOMPARE(box->text(), QStringLiteral("ALinha1 Linha2 TabZ"));
    form.leave();
    QCOMPARE(form.stored(fields::Complemento), QByteArray("ALinha1 Linha2 TabZ"));
}

void TestDataControls::gridBrandCellStoresComposedTextAndTells()
{
    windowsupport::AppFolder folder;
    testsupport::ItemSpec brand = testsupport::item("1");
    brand.informarMarca = "V";
    const QString path = folder.dir.path() + "/proposta.xml";
    testsupport::writeFile(path.toStdString(),
                           testsupport::proposalFile(testsupport::propostaXml({brand})));
    ScriptedDialogs dialogs;
    TMainForm f(folder.env());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    windowsupport::load(f, path);
    ItemsGrid *grid = f.itemsGrid();
    grid->setFocus();
    grid->setCurrentIndex(f.itemsModel()->index(0, 6));
    // F2 opens the cell editor, which takes the focus, so the focus widget is the editor.
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // A decomposed é, a tab and a ✓ in one insert.
    editor->insert(QStringLiteral("Jose\u0301\tMarca ✓")); // as a paste puts it in
    // true when the grid takes the edit; the stored brand has é composed, the tab as a space and ✓
    // as '?', and one warning names the ✓.
    QVERIFY(grid->commitEdit());
    QCOMPARE(f.cdsItens().asString(fields::Marca), std::string("Jos\xe9 Marca ?"));
    QCOMPARE(dialogs.texts(), QStringList{Replaced + "✓"});
}

QTEST_MAIN(TestDataControls)
#include "test_data_controls.moc"
