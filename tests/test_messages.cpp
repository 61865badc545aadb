// The refusals of the item table, of a number typed into a price or item
// cell and of a masked box left incomplete: what reaches a message box is
// Portuguese, naming the value and the field as the user knows them.
#include "proposal/base/error.h"
#include "proposal/tables/field_masks.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/table_pair.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/tool_run.h"
#include "widgets/data_controls.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <map>

using namespace orcavix;

namespace {

using Trigger = std::function<void(TablePair &)>;

// Checks that errors thrown by the item table and by typed-number parsing, and the dialog a masked
// edit raises on losing focus, read as the expected Portuguese text with no English words left in
// them. The data function pairs each case name with its expected message. The test looks up the
// same name in cases(), loads a proposal with that many items unless the count is -1, runs the
// trigger and compares the caught Error's text. The masked-box test collects dialog texts through
// ScriptedDialogs instead. The dot and comma here are the separators both typed-number cases parse
// with.
const NumberSeparators Brazilian{".", ","};

// What each case does to a pair loaded with `items` (none: left closed).
struct Case
{
    // With 0 the pair is opened on an empty item list, which is what the "delete from no items"
    // case needs. With -1 it stays default-constructed, which is what "edit a closed table" needs.
    int items; // -1: the pair is never opened
    // Expected to throw Error. If it returns normally, the caught text stays empty and the
    // comparison fails.
    Trigger trigger;
};

// Built once as a function-local static. Keys must match the data rows' names exactly, since at()
// throws on a missing key.
const std::map<QString, Case> &cases()
{
    static const std::map<QString, Case> all{
        {"post outside editing", {1, [](TablePair &p) { p.items().post(); }}},
        {"edit a closed table", {-1, [](TablePair &p) { p.items().edit(); }}},
        {"delete from no items", {0, [](TablePair &p) { p.items().remove(); }}},
        {"unknown field", {1, [](TablePair &p) { p.items().asFloat("Nada"); }}},
        {"text into a number",
         {1, [](TablePair &p) { p.items().setValue(fields::Valor, Value::bytes("x")); }}},
        {"fraction into an integer",
         {1, [](TablePair &p) { p.items().setValue(fields::Item, Value::number(1.5)); }}},
        {"typed price with a dot",
         {1,
          [](TablePair &p) {
              // requireField gives the field's index into fields(), so def is the ValorTotal
              // definition whose label appears in the message.
              const FieldDef &def = p.items().fields()[p.items().requireField(fields::ValorTotal)];
              datacontrols::typedNumber("2.5", def, Brazilian, p.items().displayLabel(def.name));
          }}},
        {"typed item number with a comma",
         {1,
          [](TablePair &p) {
              // Item is an integer field, so "1,5" is refused even though the comma is the
              // accepted decimal separator.
              const FieldDef &def = p.items().fields()[p.items().requireField(fields::Item)];
              datacontrols::typedNumber("1,5", def, Brazilian, p.items().displayLabel(def.name));
          }}},
    };
    return all;
}

// The tool tests' list, with the words of the table's own refusals.
QStringList englishWords(const QString &text)
{
    // Word boundaries keep these from matching inside Portuguese words; matching ignores case.
    static const QRegularExpression more("\\b(field|fields|record|dataset|takes|value|delete|"
                                         "number|integer|found|index)\\b",
                                         QRegularExpression::CaseInsensitiveOption);
    // The shared check works on UTF-8 bytes, so the text is converted before the extra words are
    // appended.
    QStringList found = testsupport::englishWords(text.toUtf8());
    for (auto it = more.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void tableAndNumberRefusalsArePortuguese_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("message");
        // The row name doubles as the trigger key, so the test can find its Case.
        auto row = [](const char *name, const char *message) {
            QTest::newRow(name) << QString(name) << QString::fromUtf8(message);
        };
        row("post outside editing", "Itens: a tabela não está em edição");
        row("edit a closed table", "Itens: a tabela está fechada");
        row("delete from no items", "Itens: a tabela está vazia");
        row("unknown field", "Itens: o campo \"Nada\" não existe");
        row("text into a number", "Itens: o campo Valor recebe um número");
        row("fraction into an integer", "'1.5' não é um número inteiro válido para Item");
        row("typed price with a dot", "'2.5' não é um valor válido para Valor Total: use vírgula "
                                      "para os centavos, por exemplo 1.234,56");
        row("typed item number with a comma", "'1,5' não é um número inteiro válido para Item");
    }

    void tableAndNumberRefusalsArePortuguese()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, message);
        const Case &c = cases().at(trigger);
        testsupport::Workspace ws;
        TablePair pair;
        // Only opened pairs get a proposal and the standard field properties. The closed case
        // reaches its trigger with a bare TablePair.
        if (c.items >= 0) {
            std::vector<testsupport::ItemSpec> items;
            // Items are numbered "1" up to the count, e.g. "1" alone for the one-item cases.
            for (int i = 1; i <= c.items; ++i)
                items.push_back(testsupport::item(std::to_string(i)));
            ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml(items)));
            ws.provider.open(pair);
            pair.applyStandardFieldProps();
        }
        QString thrown;
        // Only Error is caught. Any other exception escapes and fails the row.
        try {
            c.trigger(pair);
        } catch (const Error &e) {
            thrown = QString::fromUtf8(e.what());
        }
        QCOMPARE(thrown, message);
        // An empty list means neither the shared word list nor the table's own words turned up.
        QCOMPARE(englishWords(thrown), QStringList());
    }

    // A masked box left incomplete refuses the post, and says so in the
    // box the user sees when the focus leaves it.
    void incompleteMaskedBoxIsPortuguese()
    {
        testsupport::Workspace ws;
        TablePair pair;
        // An empty item list: only the header table is used here.
        ws.writeProposal(testsupport::proposalFile(testsupport::propostaXml({})));
        ws.provider.open(pair);
        // The mask is set on the field's properties before the box is bound to it.
        pair.header().props(fields::CEP).editMask = masks::Cep;
        ScriptedDialogs dialogs;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new datacontrols::DBMaskEdit(&window);
        auto *elsewhere = new QLineEdit(&window);
        layout->addWidget(box);
        layout->addWidget(elsewhere);
        box->bind(pair.header(), fields::CEP);
        window.show();
        window.activateWindow();
        // Focus changes only take effect in an active window, so the test waits for activation
        // before typing.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        // Three digits leave the mask unfilled.
        QTest::keyClicks(box, "123");
        // Moving focus away is what makes the box check its value and refuse.
        elsewhere->setFocus();
        // Lets the focus-out events be delivered before the collected texts are read.
        QCoreApplication::processEvents();
        const QString expected =
            QStringLiteral("Valor incompleto: complete o campo ou tecle Esc para desfazer.");
        // Exactly one dialog, with exactly this text.
        QCOMPARE(dialogs.texts(), QStringList{expected});
    }
};

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
