/*
 * Tests the edit-mask engine behind the masked entry boxes. A mask string "pattern;save;blank" is
 * parsed into an EditMask, with optional date and time separators. The tests then check how a
 * stored value is fitted into the edit text, where unfilled positions show the blank character.
 * They check the display text, which shows spaces instead. MaskEditor is driven key by key through
 * play(); finish() then settles the text, reports completeness, and produces storedValue(). A last
 * table checks masks::phoneText, which regroups a stored telephone for showing.
 */
#include "proposal/tables/field_masks.h"
#include "proposal/values/edit_mask.h"

#include <QByteArray>
#include <QTest>

using orcavix::EditMask;
using orcavix::MaskEditor;

namespace {

// Each mask is "pattern;flag;blank". The parse table shows cpf as 14 positions with literals saved
// and '.' as the blank.
const QByteArray cpf = "000.000.000-00;1;.";
const QByteArray cnpj = "00.000.000/0000-00;1;.";
// '>' turns input to capitals. The escaped slash is a fixed '/' that the date separator never
// replaces, 'A' takes a letter or digit, and the closing 00 takes digits only.
const QByteArray cnpjAlphanumeric = ">AA.AAA.AAA\\/AAAA-00;1;.";
// A mask with an optional stretch end, and the masks the program gives CEP
// and the telephones.
const QByteArray cepOptional = "00000\\-999;1;.";
// This is the program's CEP mask, 9 positions with a '.' blank. Unlike cepOptional, five digits
// leave it incomplete.
const QByteArray cep = orcavix::masks::Cep;
// The leading '!' right-aligns blanks in a stretch (leadingBlanks), and the 99 area code is
// optional. The mask has 13 positions.
const QByteArray phone = "!\\(99\\)0000-0000;1;.";
// The program's telephone mask has 14 positions with leading blanks. An eight-digit number shows a
// blank in front of its first stretch.
const QByteArray phone9 = orcavix::masks::Phone;

// QByteArray gives QCOMPARE a readable failure message for the std::string results.
QByteArray bytes(const std::string &text)
{
    return QByteArray::fromStdString(text);
}

// Plays keys on an editor and returns the characters it refused. Plain
// characters are typed; {BS} Backspace, {DEL} Delete, {ESC} Esc, {LEFT} and
// {RIGHT} arrows, {POS n} a click before position n, {SEL s n} a selection of n
// characters from position s.
QByteArray play(MaskEditor &editor, const QByteArray &keys)
{
    QByteArray refused;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != '{') {
            // typeChar returns false for a refused character, and refusals are collected in typing
            // order. Under cpf, "12a345678909x0" gives "ax0": the letters, plus the last digit
            // that comes once every position is full.
            if (!editor.typeChar(keys[i]))
                refused += keys[i];
            continue;
        }
        const qsizetype close = keys.indexOf('}', i);
        const QList<QByteArray> words = keys.mid(i + 1, close - i - 1).split(' ');
        // Moving i onto the '}' lets the loop's ++i resume at the first character after the key.
        i = close;
        const QByteArray &key = words[0];
        if (key == "BS")
            editor.backspace();
        else if (key == "DEL")
            editor.deleteChar();
        else if (key == "ESC")
            editor.revert();
        else if (key == "LEFT")
            editor.cursorLeft();
        else if (key == "RIGHT")
            editor.cursorRight();
        else if (key == "POS")
            editor.setCursor(words[1].toInt());
        else if (key == "SEL")
            editor.setSelection(words[1].toInt(), words[2].toInt());
        else
            qFatal("unknown key %s", key.constData());
    }
    return refused;
}

} // namespace

class TestEditMask : public QObject
{
    Q_OBJECT

private slots:
    void parsesMaskParts_data();
    void parsesMaskParts();
    void fitsStoredValueIntoMask_data();
    void fitsStoredValueIntoMask();
    void showsStoredValueOutsideEditing_data();
    void showsStoredValueOutsideEditing();
    void editsByKeystrokes_data();
    void editsByKeystrokes();
    void phoneShowsTheGroupingOfItsDigits_data();
    void phoneShowsTheGroupingOfItsDigits();
};

void TestEditMask::parsesMaskParts_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("saveLiterals");
    QTest::addColumn<char>("blank");
    QTest::addColumn<bool>("leadingBlanks");
    QTest::addColumn<bool>("empty");

    // Lengths count input and literal positions only. The ";1;." suffix sets save-literals and the
    // '.' blank.
    QTest::newRow("cpf") << cpf << 14 << true << '.' << false << false;
    QTest::newRow("cnpj") << cnpj << 18 << true << '.' << false << false;
    QTest::newRow("alphanumeric cnpj") << cnpjAlphanumeric << 18 << true << '.' << false << false;
    QTest::newRow("cep") << cep << 9 << true << '.' << false << false;
    QTest::newRow("phone") << phone << 13 << true << '.' << true << false;
    QTest::newRow("nine-digit phone") << phone9 << 14 << true << '.' << true << false;
    // Without ";flag;blank", the defaults are literals saved and '_' as the blank.
    QTest::newRow("pattern alone takes the defaults")
        << QByteArray("00000\\-999") << 9 << true << '_' << false << false;
    QTest::newRow("save flag 0") << QByteArray("000.000;0") << 7 << false << '_' << false << false;
    // The escaped ';' is a literal position, so the pattern "\;00" has 3 positions. The trailing
    // part " " makes a space the blank.
    QTest::newRow("escaped semicolon stays in the pattern, space blank")
        << QByteArray("\\;00;0; ") << 3 << false << ' ' << false << false;
    // The case directives '>', '<' and '<>' and the '!' take no position, so six 'L'/'l' letters
    // give length 6. The '!' alone sets leadingBlanks.
    QTest::newRow("directives take no position")
        << QByteArray(">LL<ll<>LL!") << 6 << true << '_' << true << false;
    // A backslash with nothing after it adds no position.
    QTest::newRow("lone backslash at the end")
        << QByteArray("00\\") << 2 << true << '_' << false << false;
    QTest::newRow("empty") << QByteArray() << 0 << true << '_' << false << true;
    // An empty pattern makes the mask empty even though the flag and blank parts are read.
    QTest::newRow("empty pattern with parts")
        << QByteArray(";0;x") << 0 << false << 'x' << false << true;
}

void TestEditMask::parsesMaskParts()
{
    QFETCH(QByteArray, mask);
    QFETCH(int, length);
    QFETCH(bool, saveLiterals);
    QFETCH(char, blank);
    QFETCH(bool, leadingBlanks);
    QFETCH(bool, empty);

    // With no separators given, parse uses its defaults. The fitting and display tests pass their
    // own.
    const EditMask parsed = EditMask::parse(mask.toStdString());
    QCOMPARE(parsed.length(), length);
    QCOMPARE(parsed.saveLiterals(), saveLiterals);
    QCOMPARE(parsed.blank(), blank);
    QCOMPARE(parsed.leadingBlanks(), leadingBlanks);
    QCOMPARE(parsed.isEmpty(), empty);
}

void TestEditMask::fitsStoredValueIntoMask_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<char>("dateSeparator");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("editText");

    // editText places a stored value position by position. A gap shows the blank, a surplus past
    // the end is dropped, and an invalid character in the stored form leaves its position
    // unfilled.
    QTest::newRow("stored form shown as it is")
        << cpf << '/' << QByteArray("123.456.789-09") << QByteArray("123.456.789-09");
    QTest::newRow("digits alone take the literals")
        << cpf << '/' << QByteArray("12345678909") << QByteArray("123.456.789-09");
    QTest::newRow("short value leaves the end unfilled")
        << cpf << '/' << QByteArray("1234") << QByteArray("123.4......-..");
    QTest::newRow("too long value loses its tail")
        << cpf << '/' << QByteArray("123.456.789-0912") << QByteArray("123.456.789-09");
    QTest::newRow("invalid character in stored form is unfilled")
        << cpf << '/' << QByteArray("12a.456.789-09") << QByteArray("12..456.789-09");
    // An invalid character without literals around it is skipped, and the next character is tried
    // for the same position.
    QTest::newRow("invalid character dropped, next one tried")
        << cpf << '/' << QByteArray("12x345678909") << QByteArray("123.456.789-09");
    QTest::newRow("empty value") << cep << '/' << QByteArray() << QByteArray(".....-...");
    // A literal reached early closes the current stretch and leaves its remaining positions blank:
    // "123-45" under cep gives "123..-45.". The last input position, still unfilled, also shows
    // the blank.
    QTest::newRow("early literal ends a stretch, blanks at its end")
        << cep << '/' << QByteArray("123-45") << QByteArray("123..-45.");
    QTest::newRow("last stretch surplus dropped")
        << cep << '/' << QByteArray("12345-6789") << QByteArray("12345-678");
    // A stretch takes only as many digits as it has positions. In "(11)98765-4321", the 5 is
    // dropped while the reader moves on to the '-' literal.
    QTest::newRow("stretch surplus dropped up to its literal")
        << phone << '/' << QByteArray("(11)98765-4321") << QByteArray("(11)9876-4321");
    QTest::newRow("unpunctuated value flows across stretches")
        << phone << '/' << QByteArray("(11)34567890") << QByteArray("(11)3456-7890");
    // A missing literal is supplied by the mask, and the area code still lands in its own
    // positions.
    QTest::newRow("missing first literal")
        << phone << '/' << QByteArray("11)3456-7890") << QByteArray("(11)3456-7890");
    // Under phone, which has no ninth position, the stored space is dropped, not kept as a blank.
    QTest::newRow("nine-digit phone's leading blank dropped")
        << phone << '/' << QByteArray("(11) 3456-7890") << QByteArray("(11)3456-7890");
    // Under phone9, the four-digit stretch right-aligns in five positions, so the blank goes
    // first: "(11).3456-7890".
    QTest::newRow("eight-digit phone gets a leading blank")
        << phone9 << '/' << QByteArray("(11)3456-7890") << QByteArray("(11).3456-7890");
    // Blanks also go first in a short area code: "(1)" becomes "(.1)".
    QTest::newRow("early literals, blanks at the start")
        << phone9 << '/' << QByteArray("(1)3456-7890") << QByteArray("(.1).3456-7890");
    QTest::newRow("stored form keeps its blanks in place")
        << phone9 << '/' << QByteArray("(1 )98765-4321") << QByteArray("(1.)98765-4321");
    QTest::newRow("lower-case letters taken in capitals")
        << cnpjAlphanumeric << '/' << QByteArray("12.abc.345/de01-99")
        << QByteArray("12.ABC.345/DE01-99");
    // An unescaped '/' in the pattern is the date separator. A stored '/' is accepted there and
    // shown as the separator in use, here '.'.
    QTest::newRow("slash stored under another date separator")
        << cnpj << '.' << QByteArray("12.345.678/0001-95") << QByteArray("12.345.678.0001-95");
    QTest::newRow("escaped slash ignores the date separator")
        << cnpjAlphanumeric << '.' << QByteArray("12.ABC.345/DE01-99")
        << QByteArray("12.ABC.345/DE01-99");
    // Found by fuzzing: the blank character, once in capitals, was taken as input.
    QTest::newRow("blank character never taken, whatever the case conversion")
        << QByteArray(">ccc;1;o") << '/' << QByteArray("aob") << QByteArray("AoB");
    // With save flag 0 the stored value has no literals. Both the bare digits and the punctuated
    // form fit the same way.
    QTest::newRow("without literals: stored form")
        << QByteArray("000.000.000-00;0;.") << '/' << QByteArray("12345678909")
        << QByteArray("123.456.789-09");
    QTest::newRow("without literals: value with literals")
        << QByteArray("000.000.000-00;0;.") << '/' << QByteArray("123.456.789-09")
        << QByteArray("123.456.789-09");
}

void TestEditMask::fitsStoredValueIntoMask()
{
    QFETCH(QByteArray, mask);
    QFETCH(char, dateSeparator);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, editText);

    const EditMask parsed = EditMask::parse(mask.toStdString(), dateSeparator);
    QCOMPARE(bytes(parsed.editText(stored.toStdString())), editText);
}

void TestEditMask::showsStoredValueOutsideEditing_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("separators"); // date, then time
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("display");

    // displayText shows unfilled positions as spaces, not the blank character. The mask's literals
    // remain, even for an empty value.
    QTest::newRow("empty cpf") << cpf << QByteArray("/:") << QByteArray()
                               << QByteArray("   .   .   -  ");
    QTest::newRow("cnpj digits") << cnpj << QByteArray("/:") << QByteArray("12345678000195")
                                 << QByteArray("12.345.678/0001-95");
    // The unescaped '/' shows as the given date separator, here '-'.
    QTest::newRow("cnpj under another date separator")
        << cnpj << QByteArray("-:") << QByteArray("12345678000195")
        << QByteArray("12.345.678-0001-95");
    // The stored form is shown as far as it fits. The missing three digits become spaces.
    QTest::newRow("old five-digit cep shows as it is")
        << cep << QByteArray("/:") << QByteArray("50030-") << QByteArray("50030-   ");
    QTest::newRow("cep without its optional part")
        << cepOptional << QByteArray("/:") << QByteArray("12345") << QByteArray("12345-   ");
    // Eight digits under phone9 show the space for the unused ninth digit in front of the number.
    QTest::newRow("eight digits under the nine-digit phone")
        << phone9 << QByteArray("/:") << QByteArray("(11)3456-7890")
        << QByteArray("(11) 3456-7890");
    // ':' in the pattern is the time separator and shows as the second separator given, here 'h'.
    QTest::newRow("time separator")
        << QByteArray("00:00") << QByteArray("/h") << QByteArray("1230") << QByteArray("12h30");
    // Without saved literals, the 7 stored digits fill positions left to right and the missing one
    // becomes a trailing space.
    QTest::newRow("without literals, short value")
        << QByteArray("00000\\-999;0;.") << QByteArray("/:") << QByteArray("0131010")
        << QByteArray("01310-10 ");
    // An empty mask shows the stored value unchanged, trailing space included.
    QTest::newRow("empty mask shows the value")
        << QByteArray() << QByteArray("/:") << QByteArray("abc ") << QByteArray("abc ");
}

void TestEditMask::showsStoredValueOutsideEditing()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, separators);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, display);

    // separators[0] is the date separator and separators[1] the time separator.
    const EditMask parsed = EditMask::parse(mask.toStdString(), separators[0], separators[1]);
    QCOMPARE(bytes(parsed.displayText(stored.toStdString())), display);
}

void TestEditMask::editsByKeystrokes_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("keys");     // notation of play()
    QTest::addColumn<QByteArray>("editText"); // before leaving the box
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("complete"); // on leaving the box
    QTest::addColumn<QByteArray>("newValue");
    QTest::addColumn<QByteArray>("refused");

    const QByteArray none;

    // editText shows the box before finish(), blanks drawn with the blank character. newValue is
    // storedValue() after finish(), with blanks as spaces and literals only if the mask saves
    // them. modified is false when no key changed the text.
    QTest::newRow("cpf typed") << cpf << none << QByteArray("12345678909")
                               << QByteArray("123.456.789-09") << true << true
                               << QByteArray("123.456.789-09") << none;
    QTest::newRow("cpf typed with its punctuation")
        << cpf << none << QByteArray("123.456.789-09") << QByteArray("123.456.789-09") << true
        << true << QByteArray("123.456.789-09") << none;
    QTest::newRow("cpf refuses letters and keys past the end")
        << cpf << none << QByteArray("12a345678909x0") << QByteArray("123.456.789-09") << true
        << true << QByteArray("123.456.789-09") << QByteArray("ax0");
    QTest::newRow("cpf incomplete")
        << cpf << none << QByteArray("123456") << QByteArray("123.456....-..") << true << false
        << QByteArray("123.456.   -  ") << none;
    // A typed literal jumps the cursor past the rest of the current stretch. "1" then "." leaves
    // two blanks before the first '.', so the value is incomplete.
    QTest::newRow("cpf literal jumps over the rest of the stretch")
        << cpf << none << QByteArray("1.456") << QByteArray("1...456....-..") << true << false
        << QByteArray("1  .456.   -  ") << none;
    QTest::newRow("cpf stored without literals")
        << QByteArray("000.000.000-00;0;.") << none << QByteArray("12345678909")
        << QByteArray("123.456.789-09") << true << true << QByteArray("12345678909") << none;
    // A refused key changes nothing. The box stays unmodified, and an all-blank value stores as
    // empty and still counts as complete.
    QTest::newRow("only refused keys leave the box unmodified")
        << cpf << none << QByteArray("x") << QByteArray("...........-..") << false << true
        << QByteArray() << QByteArray("x");

    QTest::newRow("cnpj refuses letters")
        << cnpj << none << QByteArray("1a2b345678000195") << QByteArray("12.345.678/0001-95")
        << true << true << QByteArray("12.345.678/0001-95") << QByteArray("ab");
    // Letters typed in lower case are stored in capitals. The 'x' is refused because the last two
    // positions take only digits.
    QTest::newRow("alphanumeric cnpj takes letters in capitals, digits only at the end")
        << cnpjAlphanumeric << none << QByteArray("12abc345de01x99")
        << QByteArray("12.ABC.345/DE01-99") << true << true << QByteArray("12.ABC.345/DE01-99")
        << QByteArray("x");
    QTest::newRow("alphanumeric cnpj typed with its punctuation")
        << cnpjAlphanumeric << none << QByteArray("ab.cde.fgh/ijkl-00")
        << QByteArray("AB.CDE.FGH/IJKL-00") << true << true << QByteArray("AB.CDE.FGH/IJKL-00")
        << none;

    QTest::newRow("cep") << cep << none << QByteArray("01310100") << QByteArray("01310-100") << true
                         << true << QByteArray("01310-100") << none;
    // The program's cep requires all three digits after the hyphen, so five digits are incomplete
    // but still stored with spaces.
    QTest::newRow("cep of five digits refused")
        << cep << none << QByteArray("50030") << QByteArray("50030-...") << true << false
        << QByteArray("50030-   ") << none;
    QTest::newRow("cep without its optional part")
        << cepOptional << none << QByteArray("01310") << QByteArray("01310-...") << true << true
        << QByteArray("01310-   ") << none;
    // finish() never shifts digits to close a gap, so position 4 stays blank.
    QTest::newRow("cep missing a required digit, nothing moved")
        << cep << none << QByteArray("0131") << QByteArray("0131.-...") << true << false
        << QByteArray("0131 -   ") << none;

    QTest::newRow("phone straight")
        << phone << none << QByteArray("1134567890") << QByteArray("(11)3456-7890") << true << true
        << QByteArray("(11)3456-7890") << none;
    QTest::newRow("phone with hyphen")
        << phone << none << QByteArray("113456-7890") << QByteArray("(11)3456-7890") << true << true
        << QByteArray("(11)3456-7890") << none;
    QTest::newRow("phone with all its punctuation")
        << phone << none << QByteArray("(11)3456-7890") << QByteArray("(11)3456-7890") << true
        << true << QByteArray("(11)3456-7890") << none;
    // After "34567" the cursor is already in the last stretch, which has no literal to jump to, so
    // the '-' is refused.
    QTest::newRow("phone refuses a hyphen inside the last stretch")
        << phone << none << QByteArray("1134567-890") << QByteArray("(11)3456-7890") << true << true
        << QByteArray("(11)3456-7890") << QByteArray("-");
    // A ')' typed first jumps over the optional area code, which stays blank and still completes.
    QTest::newRow("phone without area code")
        << phone << none << QByteArray(")34567890") << QByteArray("(..)3456-7890") << true << true
        << QByteArray("(  )3456-7890") << none;
    QTest::newRow("phone incomplete stays as typed")
        << phone << none << QByteArray("1134567") << QByteArray("(11)3456-7...") << true << false
        << QByteArray("(11)3456-7   ") << none;
    // The cursor is set before position 3, the ')' literal, so the first digit goes to the next
    // input position, 4.
    QTest::newRow("phone clicked on a literal")
        << phone << none << QByteArray("{POS 3}3456") << QByteArray("(..)3456-....") << true
        << false << QByteArray("(  )3456-    ") << none;
    // The constructor fits a stored value that does not fit, as editText does. Without keystrokes
    // the box is unmodified, yet finish() stores the fitted form.
    QTest::newRow("phone untouched shows a value that does not fit, fitted")
        << phone << QByteArray("(11)98765-4321") << none << QByteArray("(11)9876-4321") << false
        << true << QByteArray("(11)9876-4321") << none;
    // Esc restores the stored value and clears the modified state, although a digit had been
    // typed.
    QTest::newRow("esc brings back the stored value")
        << phone << QByteArray("(11)3456-7890") << QByteArray("{POS 5}9{ESC}")
        << QByteArray("(11)3456-7890") << false << true << QByteArray("(11)3456-7890") << none;

    QTest::newRow("nine-digit phone, eleven digits")
        << phone9 << none << QByteArray("11987654321") << QByteArray("(11)98765-4321") << true
        << true << QByteArray("(11)98765-4321") << none;
    // Typing fills left to right, giving "(11)34567-890." while editing. finish() right-aligns the
    // stretch that is one digit short and stores "(11) 3456-7890".
    QTest::newRow("nine-digit phone, ten digits straight")
        << phone9 << none << QByteArray("1134567890") << QByteArray("(11)34567-890.") << true
        << true << QByteArray("(11) 3456-7890") << none;
    // The hyphen typed after four digits closes the stretch with a trailing blank. finish() moves
    // that blank to the front.
    QTest::newRow("nine-digit phone, ten digits with hyphen")
        << phone9 << none << QByteArray("113456-7890") << QByteArray("(11)3456.-7890") << true
        << true << QByteArray("(11) 3456-7890") << none;
    // The typed space is refused because no position takes it. Every other character lands, so the
    // number is still complete.
    QTest::newRow("nine-digit phone, typed with its punctuation")
        << phone9 << none << QByteArray("(11) 98765-4321") << QByteArray("(11)98765-4321") << true
        << true << QByteArray("(11)98765-4321") << QByteArray(" ");
    // A digit typed as part of the number never moves into the area code, and
    // a number without its whole area code is incomplete.
    QTest::newRow("nine-digit phone, mobile without area code refused")
        << phone9 << none << QByteArray("987654321") << QByteArray("(98)76543-21..") << true
        << false << QByteArray("(98)76543-21  ") << none;
    QTest::newRow("nine-digit phone, one digit short refused")
        << phone9 << none << QByteArray("113456789") << QByteArray("(11)34567-89..") << true
        << false << QByteArray("(11)34567-89  ") << none;
    QTest::newRow("nine-digit phone, short area code refused")
        << phone9 << none << QByteArray("1)345678901") << QByteArray("(1.)34567-8901") << true
        << false << QByteArray("(1 )34567-8901") << none;
    // Two area-code digits with an empty number are incomplete. The stored value keeps the
    // literals with spaces.
    QTest::newRow("nine-digit phone, area code alone refused")
        << phone9 << none << QByteArray("11") << QByteArray("(11).....-....") << true << false
        << QByteArray("(11)     -    ") << none;

    // Every position blank stores an empty text: an optional box can be
    // emptied (a required one is caught by the required-field check).
    QTest::newRow("phone emptied by delete")
        << phone9 << QByteArray("(11)3456-7890") << QByteArray("{SEL 0 14}{DEL}")
        << QByteArray("(..).....-....") << true << true << QByteArray() << none;
    QTest::newRow("cpf emptied by backspace")
        << cpf << QByteArray("123.456.789-09") << QByteArray("{SEL 0 14}{BS}")
        << QByteArray("...........-..") << true << true << QByteArray() << none;

    // Each Backspace blanks the input position before the cursor without shifting the rest. After
    // two, positions 4 and 3 are blank, and the 9 then fills position 3: "1239.-...".
    QTest::newRow("backspace blanks the input position before the cursor")
        << cep << none << QByteArray("12345{BS}{BS}9") << QByteArray("1239.-...") << true << false
        << QByteArray("1239 -   ") << none;
    QTest::newRow("backspace blanks a selection")
        << cep << QByteArray("01310-100") << QByteArray("{SEL 6 3}{BS}") << QByteArray("01310-...")
        << true << false << QByteArray("01310-   ") << none;
    // Delete blanks the position after the cursor in place. The '3' at position 2 becomes a blank,
    // and the later digits stay where they are.
    QTest::newRow("delete blanks without shifting")
        << cep << QByteArray("01310-100") << QByteArray("{POS 2}{DEL}") << QByteArray("01.10-100")
        << true << false << QByteArray("01 10-100") << none;
    // Deleting the selection 3..6 blanks its input positions but keeps the '-' literal inside it.
    QTest::newRow("delete blanks a selection")
        << cep << QByteArray("01310-100") << QByteArray("{SEL 3 4}{DEL}") << QByteArray("013..-.00")
        << true << false << QByteArray("013  - 00") << none;
    // A typed character first blanks the whole selection, then takes the first input position.
    QTest::newRow("typing replaces a selection")
        << cep << QByteArray("01310-100") << QByteArray("{SEL 0 9}9") << QByteArray("9....-...")
        << true << false << QByteArray("9    -   ") << none;
    // The refused 'x' leaves the selection in place, so Delete still blanks all of it and the
    // empty box stores as an empty value.
    QTest::newRow("refused key keeps the selection")
        << cep << QByteArray("01310-100") << QByteArray("{SEL 0 9}x{DEL}")
        << QByteArray(".....-...") << true << true << QByteArray() << QByteArray("x");
    // The cursor starts after the eighth digit at position 9. Four Left presses reach 8, 7 and 6,
    // then skip the '-' at 5 to land on 4. The 0 then replaces the 5.
    QTest::newRow("left arrow skips literals")
        << cep << none << QByteArray("12345678{LEFT}{LEFT}{LEFT}{LEFT}0") << QByteArray("12340-678")
        << true << true << QByteArray("12340-678") << none;
    // Four Right presses reach position 4. The fifth skips the '-' at 5 and lands on 6, where the
    // 9 goes.
    QTest::newRow("right arrow skips literals")
        << cep << none << QByteArray("{RIGHT}{RIGHT}{RIGHT}{RIGHT}{RIGHT}9")
        << QByteArray(".....-9..") << true << false << QByteArray("     -9  ") << none;

    // '#' takes a digit or a sign, so '+' is accepted and 'x' refused.
    QTest::newRow("digit or sign")
        << QByteArray("#99;1;_") << none << QByteArray("+1x2") << QByteArray("+12") << true << true
        << QByteArray("+12") << QByteArray("x");
    // '>' sets capitals, '<' sets lower case, and "<>" ends conversion. So "ab" becomes "AB", the
    // 1 is refused, "CD" becomes "cd", and "eF" stays as typed.
    QTest::newRow("letter case sections")
        << QByteArray(">LL<LL<>LL;1;_") << none << QByteArray("ab1CDeF") << QByteArray("ABcdeF")
        << true << true << QByteArray("ABcdeF") << QByteArray("1");
    // Lower-case 'l' positions are optional letters, so leaving them blank still completes.
    QTest::newRow("optional letters")
        << QByteArray("LLll;1;_") << none << QByteArray("ab") << QByteArray("ab__") << true << true
        << QByteArray("ab  ") << none;
    // 'C' and 'c' take any character except a space and the mask's own blank, so both " " and "_"
    // are refused.
    QTest::newRow("any character but space and the blank")
        << QByteArray("CCc;1;_") << none << QByteArray(" _-x") << QByteArray("-x_") << true << true
        << QByteArray("-x ") << QByteArray(" _");
    QTest::newRow("letter or digit refuses punctuation")
        << QByteArray("Aa;1;_") << none << QByteArray("?z9") << QByteArray("z9") << true << true
        << QByteArray("z9") << QByteArray("?");
    // Right-aligning blanks would move the 1 into the letter position, so finish() leaves it in
    // place and the value stays incomplete.
    QTest::newRow("leading blanks never move a character where it is invalid")
        << QByteArray("!9L;1;_") << none << QByteArray("1") << QByteArray("1_") << true << false
        << QByteArray("1 ") << none;
    // An empty mask refuses every key and leaves the stored value as it is.
    QTest::newRow("empty mask refuses keys, keeps the value")
        << QByteArray() << QByteArray("abc") << QByteArray("x") << QByteArray("abc") << false
        << true << QByteArray("abc") << QByteArray("x");
}

void TestEditMask::editsByKeystrokes()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, editText);
    QFETCH(bool, modified);
    QFETCH(bool, complete);
    QFETCH(QByteArray, newValue);
    QFETCH(QByteArray, refused);

    // The editor starts from the stored value, fitted into the mask. play() then changes it before
    // any check.
    MaskEditor editor(EditMask::parse(mask.toStdString()), stored.toStdString());
    QCOMPARE(play(editor, keys), refused);
    QCOMPARE(bytes(editor.text()), editText);
    QCOMPARE(editor.isModified(), modified);
    // finish() reports whether every required position is filled, and it settles the text that
    // storedValue() returns.
    QCOMPARE(editor.finish(), complete);
    QCOMPARE(bytes(editor.storedValue()), newValue);
    // Leaving settles the text: leaving again changes nothing.
    const std::string settled = editor.text();
    QCOMPARE(editor.finish(), complete);
    QCOMPARE(bytes(editor.text()), bytes(settled));
}

// phoneText regroups only a value made of exactly ten or eleven digits, after surrounding blanks
// are trimmed. Ten digits become "(11)3333-5555" and eleven become "(11)98765-4321".
void TestEditMask::phoneShowsTheGroupingOfItsDigits_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("shown");

    QTest::newRow("landline digits") << QByteArray("1133335555") << QByteArray("(11)3333-5555");
    QTest::newRow("mobile digits") << QByteArray("11987654321") << QByteArray("(11)98765-4321");
    QTest::newRow("digits with blanks around")
        << QByteArray(" 8134567890 ") << QByteArray("(81)3456-7890");
    // Masked forms, the window's own included, are not regrouped.
    QTest::newRow("masked landline") << QByteArray("(11)3333-5555") << QByteArray("(11)3333-5555");
    QTest::newRow("landline as the window stores it")
        << QByteArray("(81) 3456-7890") << QByteArray("(81) 3456-7890");
    QTest::newRow("masked mobile") << QByteArray("(11)98765-4321") << QByteArray("(11)98765-4321");
    QTest::newRow("other punctuation") << QByteArray("11 3333-5555") << QByteArray("11 3333-5555");
    // Digits of another count have no one grouping: never regrouped.
    QTest::newRow("eight digits, no area code") << QByteArray("33335555") << QByteArray("33335555");
    QTest::newRow("nine digits, no area code")
        << QByteArray("987654321") << QByteArray("987654321");
    QTest::newRow("twelve digits, with country code")
        << QByteArray("551133335555") << QByteArray("551133335555");
    // This value has eleven digits, yet it starts with 0 and is left as stored.
    QTest::newRow("toll-free number starting with 0")
        << QByteArray("08001234567") << QByteArray("08001234567");
    QTest::newRow("words") << QByteArray("sem fax") << QByteArray("sem fax");
    // No digit at all: nothing, never a lone "( )" or "-".
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // Values made only of spaces and the mask's '(', ')' and '-' show nothing. Words such as "sem
    // fax" are kept.
    QTest::newRow("blanks") << QByteArray("   ") << QByteArray();
    QTest::newRow("the mask's literals alone") << QByteArray("(  )     -    ") << QByteArray();
    QTest::newRow("bare literals") << QByteArray("()-") << QByteArray();
}

void TestEditMask::phoneShowsTheGroupingOfItsDigits()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, shown);
    // phoneText works on the stored text alone, with no EditMask parsed.
    QCOMPARE(bytes(orcavix::masks::phoneText(stored.toStdString())), shown);
}

// The APPLESS variant is used because these tests need no QApplication, unlike the locale test.
QTEST_APPLESS_MAIN(TestEditMask)
#include "test_edit_mask.moc"
