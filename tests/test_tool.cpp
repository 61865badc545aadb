// orcavix-tool end to end: the real binary run as a separate process on real
// files, the way integrators and scripts run it.
#include "tests/testsupport.h"
#include "tests/tool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using testsupport::ItemSpec;

namespace {

// Field names in field order.
const QStringList kHeaderFields =
    QString("Entidade Id NumeroEdital Modalidade ValidadeProposta PrazoProposta PrazoEntrega "
            "Nome Tipo Endereco Numero Complemento Bairro Cidade Estado CEP Email Telefone Fax "
            "Celular CNPJCPF IERG InscricaoMunicipal NomeContador TelefoneContador Banco "
            "Agencia BancoNome BancoCidade BancoUF Conta DataAbertura Microempresa")
        .split(' ');
// Item field names in the order the dump writes them. dumpsTheExampleProposal checks the raw dump
// text against this order and uses its length as the key count of each item.
const QStringList kItemFields =
    QString("IdItem Item IdProd DescProd Un Qtde Valor ValorTotal InformarMarca Marca").split(' ');

// The example proposal. initTestCase dumps it once, and every apply test works on a copy in a
// temporary directory, so this file itself is only ever read.
const QString kExample = ORCAVIX_EXAMPLES "/proposta_exemplo.xml";
// Directory holding the reference copies of the two mapping documents that the tool writes beside
// its own binary.
const QString kResources = ORCAVIX_EXAMPLES "/../resources";
// Stderr line the tool gives for each edit it does not save because the record changed meanwhile.
// applyReportsRecordsChangedMeanwhile counts how often it occurs.
const QByteArray kConflict = "registro não encontrado ou alterado por outro usuário";

using Run = testsupport::ToolRun;
using testsupport::copyInto;
using testsupport::englishWords;
using testsupport::readBytes;
using testsupport::runTool;
using testsupport::writeBytes;

// Turns item specs into the bytes of a whole proposal file, using the two testsupport builders, so
// tests can write it with writeBytes.
QByteArray fileOf(const std::vector<ItemSpec> &items)
{
    return QByteArray::fromStdString(testsupport::proposalFile(testsupport::propostaXml(items)));
}

// Runs apply on `file` with `edits` written to edits.json beside it.
Run applyEdits(const QString &file, const QByteArray &edits)
{
    // edits.json goes in the proposal's own directory, so QTemporaryDir removes it. Tests that
    // compare directory listings create an empty edits.json first; otherwise this write would add
    // an entry to the listing.
    const QString editsPath = QFileInfo(file).dir().filePath("edits.json");
    writeBytes(editsPath, edits);
    // Without a second argument runTool runs the default tool binary.
    return runTool({"apply", file, editsPath});
}

// Runs apply as the tool built for the tests does: just before the save,
// another program puts the bytes of `other` into `file`.
Run applyChangedMeanwhile(const QString &file, const QString &other, const QByteArray &edits)
{
    const QString editsPath = QFileInfo(file).dir().filePath("edits.json");
    writeBytes(editsPath, edits);
    // runTool's second argument picks the binary: the staging build. That build takes `other` as
    // an extra first argument, ahead of the usual apply arguments.
    return runTool({other, "apply", file, editsPath}, ORCAVIX_TOOL_STAGING);
}

// Dumps `file` into `json` (and the raw output into `raw`); fails the test on
// any error, so callers check QTest::currentTestFailed().
void dump(const QString &file, QJsonObject &json, QByteArray *raw = nullptr)
{
    // Exit code 0 and an empty stderr are both required. A dump that succeeds but prints warnings
    // also fails the test.
    const Run run = runTool({"dump", file});
    // QVERIFY2 returns only from dump itself, not from the calling test; that is why callers check
    // QTest::currentTestFailed() before using `json`.
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    // Zero-initialised so that errorString() gives a meaningful text even when parsing stops
    // early.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(run.out, &error);
    QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
    // JSON wants control characters escaped; Qt's reader lets them pass.
    const bool escaped = std::all_of(run.out.begin(), run.out.end(),
                                     [](char c) { return uchar(c) >= 0x20 || c == '\n'; });
    QVERIFY2(escaped, "unescaped control character in the dump");
    // `json` and `raw` are assigned only after every check has passed, so on failure the caller's
    // objects stay as they were.
    json = doc.object();
    if (raw)
        *raw = run.out;
}

// Wraps the value in a one-element array because QJsonDocument serialises only arrays and objects.
// A bare 2.5 prints as "[2.5]" and a null as "[null]".
QByteArray show(const QJsonValue &v)
{
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
}

// Compares JSON trees and names the first place where they differ.
void compareJson(const QJsonValue &actual, const QJsonValue &expected, const QString &where = "$")
{
    // Objects: compares the key lists first (QJsonObject returns them sorted), then recurses in
    // key order. It stops at the first failure, so the message names one path, such as
    // "$.proposals[0].Itens[2].Valor".
    if (actual.isObject() && expected.isObject()) {
        const QJsonObject a = actual.toObject(), e = expected.toObject();
        QVERIFY2(a.keys() == e.keys(), qPrintable(where + ": other keys"));
        for (const QString &key : e.keys()) {
            compareJson(a[key], e[key], where + "." + key);
            if (QTest::currentTestFailed())
                return;
        }
        return;
    }
    // Arrays: compares lengths first, then the elements by index. It stops at the first mismatch,
    // just as for objects.
    if (actual.isArray() && expected.isArray()) {
        const QJsonArray a = actual.toArray(), e = expected.toArray();
        QVERIFY2(a.size() == e.size(), qPrintable(where + ": other length"));
        for (qsizetype i = 0; i < e.size(); ++i) {
            compareJson(a[i], e[i], where + "[" + QString::number(i) + "]");
            if (QTest::currentTestFailed())
                return;
        }
        return;
    }
    // Leaves, and values of different kinds, are compared with ==. A Total of 12 where null was
    // expected reports "$.proposals[0].Total: [12], expected [null]".
    QVERIFY2(actual == expected,
             qPrintable(where + ": " + show(actual) + ", expected " + show(expected)));
}

// Proposal at index `proposal` of a dump, in the order the file holds them.
QJsonObject proposalOf(const QJsonObject &dump, int proposal)
{
    return dump["proposals"].toArray()[proposal].toObject();
}

// Item at a file position, not by item number. In the example, position 6 holds item 8.
QJsonObject itemAt(const QJsonObject &dump, int proposal, int position)
{
    return proposalOf(dump, proposal)["Itens"].toArray()[position].toObject();
}

// File position of the first item numbered `item`, -1 when none.
int positionOf(const QJsonObject &dump, int proposal, int item)
{
    // Linear scan in file order. It returns the first match, which matters in pricingFile, where
    // item 2 appears at positions 0 and 4.
    const QJsonArray items = proposalOf(dump, proposal)["Itens"].toArray();
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].toObject()["Item"].toInt() == item)
            return int(i);
    return -1;
}

// `dump` with one field of a proposal (position < 0) or of the item at a file
// position replaced.
QJsonObject withField(QJsonObject dump, int proposal, int position, const QString &field,
                      const QJsonValue &value)
{
    // `dump` is taken by value. The nested array and object are copied out, changed and written
    // back level by level, because toArray()/toObject() return copies; editing them alone would
    // leave `dump` unchanged.
    QJsonArray proposals = dump["proposals"].toArray();
    QJsonObject p = proposals[proposal].toObject();
    if (position < 0) {
        p[field] = value;
    } else {
        QJsonArray items = p["Itens"].toArray();
        QJsonObject item = items[position].toObject();
        item[field] = value;
        items[position] = item;
        p["Itens"] = items;
    }
    proposals[proposal] = p;
    dump["proposals"] = proposals;
    return dump;
}

// Converts the two numbers to decimal text. Prices default to empty text, and every other ItemSpec
// field keeps its default, so the built file leaves them unset.
ItemSpec itemSpec(int idItem, int item, const std::string &qtde, const std::string &valor = "",
                  const std::string &valorTotal = "")
{
    ItemSpec spec;
    spec.idItem = std::to_string(idItem);
    spec.item = std::to_string(item);
    spec.qtde = qtde;
    spec.valor = valor;
    spec.valorTotal = valorTotal;
    return spec;
}

// Items in file order 2, 1, 3, 4 and a second 2 that edits must leave
// alone; only item 1 is priced (Total 12).
QByteArray pricingFile()
{
    // File positions 0 to 4 hold items 2, 1, 3, 4 and 2. Only item 1 is priced: 3 × 4 = 12. An
    // edit naming item 2 must change position 0 and leave position 4 alone. Item 3 has quantity
    // "0" and item 4 has no quantity.
    return fileOf({itemSpec(20, 2, "12"), itemSpec(10, 1, "3", "4", "12"), itemSpec(30, 3, "0"),
                   itemSpec(40, 4, ""), itemSpec(21, 2, "1")});
}

// Items 1, 2 and 3 with quantities 2, 4 and 6, unpriced; `otherBrand` gives
// the brand "Outra" to the items at those positions.
QByteArray conflictFile(const QList<int> &otherBrand = {})
{
    // IdItem 100, 101, 102 and Item 1, 2, 3 with Qtde 2, 4, 6, each with InformarMarca "V". The
    // positions in `otherBrand` are 0-based.
    std::vector<ItemSpec> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(itemSpec(100 + i, i + 1, std::to_string(2 * (i + 1))));
        items.back().informarMarca = "V";
        if (otherBrand.contains(i))
            items.back().marca = "Outra";
    }
    return fileOf(items);
}

QStringList entriesOf(const QTemporaryDir &dir)
{
    // Lists files, hidden ones included, sorted by name. A before/after comparison therefore fails
    // if a run leaves any new or removed file in the directory.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Qt Test runs the private slots in declaration order. initTestCase runs first, and each _data
// slot feeds rows to the slot of the same name without the suffix.
class TestTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void dumpsTheExampleProposal();
    void dumpsTheExampleItemsInFileOrder_data();
    void dumpsTheExampleItemsInFileOrder();
    void dumpsSeveralProposalsWithTheirOwnTotals();
    void dumpsNoProposalsForAFileWithoutAny();
    void dumpsNumbersInTheirShortestForm_data();
    void dumpsNumbersInTheirShortestForm();
    void dumpsWindows1252BytesAsUnicode_data();
    void dumpsWindows1252BytesAsUnicode();
    void dumpFailsWithTheParseError_data();
    void dumpFailsWithTheParseError();
    void writesTheMappingDocumentsBesideItselfWhenMissing();

    void applyDerivesPricesByMode_data();
    void applyDerivesPricesByMode();
    void applyStoresTextInTheFileEncodingCutToWidth_data();
    void applyStoresTextInTheFileEncodingCutToWidth();
    void applyEditsTheNamedProposal();
    void applyFindsEachItemByItsNumberWhenTheEditIsMade();
    void applyRewritesTheExampleInItsEncodingAndFileOrder();
    void applyWithoutChangesLeavesTheFileByteIdentical_data();
    void applyWithoutChangesLeavesTheFileByteIdentical();
    void applyRefusesBadEditsBeforeWriting_data();
    void applyRefusesBadEditsBeforeWriting();
    void applyReportsRecordsChangedMeanwhile_data();
    void applyReportsRecordsChangedMeanwhile();
    void applyFailsOnExchangeErrorsWithoutWriting_data();
    void applyFailsOnExchangeErrorsWithoutWriting();
    void applyRefusesNumbersItCannotKeep_data();
    void applyRefusesNumbersItCannotKeep();
    void applyQuotesAtMostSixtyCharactersOfInput_data();
    void applyQuotesAtMostSixtyCharactersOfInput();

    void checkTellsErrorsFromWarnings_data();
    void checkTellsErrorsFromWarnings();

private:
    // Parsed dump of the example, made once in initTestCase. Tests read it as a baseline and build
    // expected trees from modified copies returned by withField.
    QJsonObject m_example;
    // Raw dump text of the example. Key order can be checked only here, because QJsonObject sorts
    // its keys.
    QByteArray m_exampleRaw;
};

void TestTool::initTestCase()
{
    // Stops the whole run early when the tool binary is missing or not executable; the message is
    // the expected path.
    QVERIFY2(QFileInfo(ORCAVIX_TOOL).isExecutable(), ORCAVIX_TOOL);
    // If this dump fails, initTestCase fails and Qt Test runs none of the other slots, so they can
    // rely on m_example.
    dump(kExample, m_example, &m_exampleRaw);
}

void TestTool::dumpsTheExampleProposal()
{
    // The dump's top level holds only "proposals".
    QCOMPARE(m_example.keys(), QStringList{"proposals"});
    const QJsonArray proposals = m_example["proposals"].toArray();
    QCOMPARE(proposals.size(), 1);
    const QJsonObject p = proposals[0].toObject();

    // Keys in field order: QJsonObject sorts them, so look at the raw text.
    QStringList order = kHeaderFields + QStringList{"Itens"} + kItemFields;
    // `at` carries over between names, so each key must appear after the previous one. The search
    // includes the closing quote and ": ", so "Id" does not match "IdItem".
    qsizetype at = 0;
    for (const QString &name : order) {
        at = m_exampleRaw.indexOf("\"" + name.toUtf8() + "\": ", at);
        QVERIFY2(at >= 0, qPrintable(name + " missing or out of order"));
    }
    // QtdeTotal comes after the last item's Marca, so the totals follow the item list.
    QVERIFY(m_exampleRaw.indexOf("\"QtdeTotal\": ") > m_exampleRaw.lastIndexOf("\"Marca\": "));
    // Header fields plus Itens, QtdeTotal and Total: three more than kHeaderFields.
    QCOMPARE(p.keys().size(), kHeaderFields.size() + 3);

    QCOMPARE(p["Entidade"].toString(),
             "Prefeitura Municipal de Santa Rita do Oeste - Secretaria de Administração");
    QCOMPARE(p["Modalidade"].toString(), "Pregão");
    QCOMPARE(p["PrazoProposta"].toString(), "15/01/2027 às 09:00");
    QCOMPARE(p["PrazoEntrega"].toString(), "10 dias após a emissão da AF");
    QCOMPARE(p["Nome"].toString(), "");
    // Checked in the raw text because toString() of a JSON number is empty. The trailing comma
    // shows the integer is written whole, with no decimal part.
    QVERIFY(m_exampleRaw.contains("\"Id\": 2026045,"));
    QVERIFY(m_exampleRaw.contains("\"ValidadeProposta\": 60,"));

    const QJsonArray items = p["Itens"].toArray();
    // The example holds 20 items, none of them priced.
    QCOMPARE(items.size(), 20);
    for (const QJsonValue &item : items) {
        QVERIFY(item["Valor"].isNull());
        QVERIFY(item["ValorTotal"].isNull());
        QCOMPARE(item.toObject().keys().size(), kItemFields.size());
    }
    // QtdeTotal sums every Qtde. Total stays null because no row has a price.
    QCOMPARE(p["QtdeTotal"].toDouble(), 7602.0);
    QVERIFY(p["Total"].isNull());
}

// `position` is the index in file order and `item` the number the row carries. The two differ from
// row 6 on, where item 8 stands before item 7.
void TestTool::dumpsTheExampleItemsInFileOrder_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("idItem");
    QTest::addColumn<QString>("un");
    QTest::addColumn<double>("qtde");
    QTest::addColumn<QString>("marca");
    QTest::addColumn<QString>("descStart");
    QTest::addColumn<QString>("descEnd");

    // The description checks use only a start and an end, so long texts need not be repeated in
    // full.
    QTest::newRow("first") << 0 << 1 << 3101 << "RESMA" << 400.0 << "V"
                           << "Papel sulfite A4 (210 x 297 mm), 75 g/m², alcalino"
                           << "pacote com 500 folhas.";
    QTest::newRow("item 8 stands before item 7")
        << 6 << 8 << 3108 << "GL 5L" << 90.0 << "F"
        << "Desinfetante concentrado para uso geral, fragrância lavanda"
        << "com registro na ANVISA.";
    QTest::newRow("item 7 after it") << 7 << 7 << 3107 << "GL 5L" << 120.0 << "F"
                                     << "Água sanitária (hipoclorito de sódio"
                                     << "de cloro ativo).";
    QTest::newRow("fractional quantity") << 14 << 15 << 3115 << "KG" << 1.5 << "F"
                                         << "Orégano desidratado,"
                                         << "embalagem de 100 g.";
    // In the file this description is Base64 broken into lines of 76; the dump must still give one
    // continuous text.
    QTest::newRow("Base64 in lines of 76")
        << 17 << 18 << 3118 << "HORA" << 120.0 << "F"
        << "Serviço de manutenção preventiva e corretiva de aparelhos de ar-condicionado tipo "
           "split (9.000 a 36.000 BTU/h) instalados nas unidades da Secretaria de Administração"
        << "de segunda a sexta-feira, das 8h às 17h.";
    QTest::newRow("description with CRLF lines")
        << 19 << 20 << 3120 << "SERV" << 2.0 << "F"
        << "Serviço de coffee break para evento de capacitação de servidores (50 pessoas), "
           "contendo:\r\n- 100 salgados assados sortidos"
        << "2 litros de leite;\r\n- copos, guardanapos, toalhas de mesa e mão de obra para "
           "montagem e recolhimento.";
}

// QTEST fetches the named column and compares it in one step; QFETCH is used where the value is
// needed more than once.
void TestTool::dumpsTheExampleItemsInFileOrder()
{
    QFETCH(int, position);
    QFETCH(int, item);
    const QJsonObject row = itemAt(m_example, 0, position);
    QCOMPARE(row["Item"].toInt(), item);
    QTEST(row["IdItem"].toInt(), "idItem");
    QTEST(row["Un"].toString(), "un");
    QTEST(row["Qtde"].toDouble(), "qtde");
    QTEST(row["InformarMarca"].toString(), "marca");
    // Every example row has an empty Marca.
    QCOMPARE(row["Marca"].toString(), "");
    const QString desc = row["DescProd"].toString();
    QFETCH(QString, descStart);
    QFETCH(QString, descEnd);
    QVERIFY2(desc.startsWith(descStart), qPrintable(desc));
    QVERIFY2(desc.endsWith(descEnd), qPrintable(desc));
}

void TestTool::dumpsSeveralProposalsWithTheirOwnTotals()
{
    QJsonObject json;
    // testsupport::fixture returns a std::string, which c_str() hands to dump's QString parameter.
    dump(testsupport::fixture("tool/three_proposals.xml").c_str(), json);
    if (QTest::currentTestFailed())
        return;
    const QJsonArray proposals = json["proposals"].toArray();
    QCOMPARE(proposals.size(), 3);

    const QJsonObject first = proposals[0].toObject();
    QCOMPARE(first["Entidade"].toString(), "Primeira");
    QCOMPARE(first["Nome"].toString(), "Fornecedor Um");
    QCOMPARE(first["Itens"].toArray().size(), 2);
    // Sum of the quantities of the two items.
    QCOMPARE(first["QtdeTotal"].toDouble(), 7.0);
    // Valor × Qtde of the priced row; ValorTotal counts for nothing.
    QCOMPARE(first["Total"], QJsonValue(10.0));

    // No Fornecedor, no Itens, missing attributes.
    const QJsonObject second = proposals[1].toObject();
    QCOMPARE(second["Entidade"].toString(), "Segunda");
    // Missing text attributes dump as "", missing numeric ones as null, and a proposal without
    // items gives an empty array and null totals.
    QCOMPARE(second["Nome"], QJsonValue(""));
    QCOMPARE(second["NumeroEdital"], QJsonValue(""));
    QVERIFY(second["ValidadeProposta"].isNull());
    QCOMPARE(second["Itens"], QJsonValue(QJsonArray()));
    QVERIFY(second["QtdeTotal"].isNull());
    QVERIFY(second["Total"].isNull());

    const QJsonObject third = proposals[2].toObject();
    QCOMPARE(third["Entidade"].toString(), "Terceira");
    QCOMPARE(third["Itens"].toArray().size(), 1);
    QCOMPARE(third["Itens"][0]["Item"].toInt(), 5);
    QCOMPARE(third["QtdeTotal"].toDouble(), 2.0);
    // A price of 0 counts: Total is 0, not null.
    QCOMPARE(third["Total"], QJsonValue(0.0));
}

// A root element without any Proposta still dumps, as an object with an empty proposals array.
void TestTool::dumpsNoProposalsForAFileWithoutAny()
{
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"),
                                    "<?xml version=\"1.0\"?>\n<Licitacao><Outro/></Licitacao>\n");
    QJsonObject json;
    dump(file, json);
    if (QTest::currentTestFailed())
        return;
    // Compares the whole tree, so no extra top-level key is allowed.
    compareJson(json, QJsonObject{{"proposals", QJsonArray()}});
}

void TestTool::dumpsNumbersInTheirShortestForm_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fileText");
    QTest::addColumn<QByteArray>("json");
    // Each row pairs the field, the text written in the file and the exact JSON text expected
    // after the key.
    auto row = [](const char *name, const char *field, const char *fileText, const char *json) {
        QTest::newRow(name) << QString(field) << QString(fileText) << QByteArray(json);
    };

    row("tenth", "Valor", "0.1", "0.1");
    row("trailing zero", "Valor", "2.50", "2.5");
    row("exponent", "Valor", "1e3", "1000");
    // This value needs 17 significant digits to read back as the same double; the dump keeps all
    // of them.
    row("needs 17 digits", "Valor", "0.30000000000000004", "0.30000000000000004");
    row("above its 16-digit form", "Valor", "37.035000000000004", "37.035000000000004");
    row("negative", "Valor", "-7.25", "-7.25");
    // Parsing stops at the comma and keeps "1", while text beginning with a letter gives no number
    // at all.
    row("comma stops the number", "Valor", "1,5", "1");
    row("letter first", "Valor", "R$ 5", "null");
    row("empty decimal", "Valor", "", "null");
    row("leading zeros", "IdProd", "007", "7");
    // Integer fields stop at the decimal point: "12.7" dumps as 12.
    row("integer stops at the point", "IdProd", "12.7", "12");
    row("negative integer", "IdProd", "-3", "-3");
    row("empty integer", "IdProd", "", "null");
}

void TestTool::dumpsNumbersInTheirShortestForm()
{
    QFETCH(QString, field);
    QFETCH(QString, fileText);
    QFETCH(QByteArray, json);
    ItemSpec item;
    (field == "Valor" ? item.valor : item.idProd) = fileText.toStdString();
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), fileOf({item}));
    QJsonObject parsed;
    QByteArray raw;
    dump(file, parsed, &raw);
    if (QTest::currentTestFailed())
        return;
    // The expected text runs from the key to the comma. The comma keeps "1" from matching the
    // start of "1.5" or "1000".
    const QByteArray expected = "\"" + field.toUtf8() + "\": " + json + ",";
    QVERIFY2(raw.contains(expected), raw.constData());
}

void TestTool::dumpsWindows1252BytesAsUnicode_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("text");

    // Bytes that Windows-1252 leaves undefined come back as the Unicode code points with the same
    // values.
    QTest::newRow("bytes Windows-1252 leaves undefined")
        << "DescProd" << QByteArray("\x81\x8d\x8f\x90\x9d")
        << QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d");
    QTest::newRow("the defined bytes around them")
        << "DescProd" << QByteArray("\x80\x8a\x8e\x93\x94\x99\x9f")
        << QString::fromUtf16(u"€Š\u017d“”™Ÿ");
    // In the upper half Windows-1252 and Latin-1 agree, so the bytes map one to one.
    QTest::newRow("Latin-1 upper half")
        << "DescProd" << QByteArray("\xa0\xe7\xff") << QString::fromUtf16(u"\u00a0çÿ");
    // Control characters and JSON specials must survive the round trip; dump() also rejects any
    // left unescaped.
    QTest::newRow("controls and JSON escapes") << "DescProd" << QByteArray("\x01\t\"\\/\x7f")
                                               << QString::fromUtf16(u"\u0001\t\"\\/\u007f");
    // A text field gets them from character references; U+0080 is not in
    // Windows-1252 (0x80 is the euro sign).
    QTest::newRow("undefined bytes in a text field")
        << "Marca" << QByteArray("&#x81;&#x9D;&#x20AC;&#x80;")
        << QString::fromUtf16(u"\u0081\u009d€?");
}

void TestTool::dumpsWindows1252BytesAsUnicode()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, content);
    ItemSpec item;
    // DescProd is stored as Base64, so raw bytes go in encoded. Marca goes in as file text, where
    // the character references are resolved.
    if (field == "DescProd")
        item.descBase64 = content.toBase64().toStdString();
    else
        item.marca = content.toStdString();
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), fileOf({item}));
    QJsonObject json;
    dump(file, json);
    if (QTest::currentTestFailed())
        return;
    // QTEST compares the field of the only item with the "text" column.
    QTEST(itemAt(json, 0, 0)[field].toString(), "text");
}

void TestTool::dumpFailsWithTheParseError_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("detail");

    // Relative to an empty temporary directory, so the file does not exist; the error must name
    // it.
    QTest::newRow("missing file") << "missing.xml" << QByteArray("missing.xml");
    // The expected detail includes the "\n\r" pair that precedes the line and position in the
    // tool's message.
    QTest::newRow("not well-formed") << testsupport::fixture("broken/not_well_formed.xml").c_str()
                                     << QByteArray("\n\rErro na linha 31, posição ");
    QTest::newRow("empty") << testsupport::fixture("broken/empty.xml").c_str()
                           << QByteArray("Erro na linha 1");
    QTest::newRow("truncated") << testsupport::fixture("broken/truncated.xml").c_str()
                               << QByteArray("Erro na linha ");
}

void TestTool::dumpFailsWithTheParseError()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, detail);
    QTemporaryDir dir;
    // QDir::absoluteFilePath returns an absolute fixture path unchanged and resolves the bare
    // "missing.xml" inside the new, empty directory.
    const Run run = runTool({"dump", QDir(dir.path()).absoluteFilePath(file)});
    // Parse failures exit with 1, print nothing on stdout, and start stderr with the fixed "Erro
    // no XML" header.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith("Erro no XML:\n\rMotivo: "), run.err.constData());
    QVERIFY2(run.err.contains(detail), run.err.constData());
}

// The binary is copied into an empty bin directory, so that any mapping documents found there are
// the ones it writes itself.
void TestTool::writesTheMappingDocumentsBesideItselfWhenMissing()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("bin"));
    const QString tool = dir.filePath("bin/orcavix-tool");
    QVERIFY(QFile::copy(ORCAVIX_TOOL, tool));
    const QString readDoc = dir.filePath("bin/xml_to_datapacket2.xtr");
    const QString writeDoc = dir.filePath("bin/datapacket_to_xml2.xtr");
    // Reference copies. The non-empty check keeps the byte comparisons below from passing on two
    // empty files.
    const QByteArray readBytesOriginal = readBytes(kResources + "/xml_to_datapacket2.xtr");
    const QByteArray writeBytesOriginal = readBytes(kResources + "/datapacket_to_xml2.xtr");
    QVERIFY(!readBytesOriginal.isEmpty() && !writeBytesOriginal.isEmpty());
    // Position 0 gets brand "Outra". The dump then shows whether the Marca rule of the read
    // document is used.
    const QString file = writeBytes(dir.filePath("p.xml"), conflictFile({0}));

    // The copied binary is run instead of the built one.
    Run run = runTool({"dump", file}, tool);
    QCOMPARE(run.exitCode, 0);
    // Both documents are created beside the binary, byte for byte equal to the resources.
    QCOMPARE(readBytes(readDoc), readBytesOriginal);
    QCOMPARE(readBytes(writeDoc), writeBytesOriginal);

    // A document present is kept as it is, and used: without the rule for
    // Marca every brand dumps as null.
    QByteArray noBrand = readBytesOriginal;
    // Removes the Marca rule from the read document. The size check confirms the pattern was
    // found.
    noBrand.replace("<Select dest=\"@Marca\" from=\"\\prod\\Marca\"/>", "");
    QVERIFY(noBrand.size() < readBytesOriginal.size());
    writeBytes(readDoc, noBrand);
    // Deleting the write document while the altered read document stays checks both paths at once:
    // missing documents are written, present ones are left as they are.
    QVERIFY(QFile::remove(writeDoc));
    run = runTool({"dump", file}, tool);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(readBytes(readDoc), noBrand);
    QCOMPARE(readBytes(writeDoc), writeBytesOriginal);
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    // The file holds "Outra", but without the rule Marca dumps as null. InformarMarca is still
    // read.
    QVERIFY(itemAt(json, 0, 0)["Marca"].isNull());
    QCOMPARE(itemAt(json, 0, 0)["InformarMarca"].toString(), "V");
}

void TestTool::applyDerivesPricesByMode_data()
{
    QTest::addColumn<QByteArray>("edits");
    QTest::addColumn<int>("position"); // of the changed row in the file
    QTest::addColumn<QJsonValue>("valor");
    QTest::addColumn<QJsonValue>("valorTotal");
    QTest::addColumn<QJsonValue>("total");
    QTest::addColumn<QByteArray>("fileText");
    auto row = [](const char *name, const QByteArray &edits, int position, const QJsonValue &valor,
                  const QJsonValue &valorTotal, const QJsonValue &total, const char *fileText) {
        QTest::newRow(name) << edits << position << valor << valorTotal << total
                            << QByteArray(fileText);
    };
    // A default-constructed QJsonValue is JSON null, used for fields that are empty in the file.
    const QJsonValue null;

    // Item 2 resolves to position 0, with quantity 12. In unit mode 12 × 2.5 gives ValorTotal 30,
    // and Total = 12 + 30 = 42.
    const QByteArray unitPrice = R"([{"proposal": 0, "item": 2, "field": "Valor", "value": 2.5}])";
    row("unit: price sets the line total", R"({"mode": "unit", "edits": )" + unitPrice + "}", 0,
        2.5, 30, 42, "<Valor>2.5</Valor><ValorTotal>30<");
    row("a bare list means unit", unitPrice, 0, 2.5, 30, 42, "<Valor>2.5</Valor><ValorTotal>30<");
    row("no mode means unit", R"({"edits": )" + unitPrice + "}", 0, 2.5, 30, 42,
        "<Valor>2.5</Valor><ValorTotal>30<");
    // The dump reads the file back, so it sees the written 16-digit form.
    row("total: line total sets the unrounded price",
        R"({"mode": "total", "edits": [
               {"proposal": 0, "item": 1, "field": "ValorTotal", "value": 100}]})",
        1, 33.33333333333334, 100, 100.00000000000002, // 3 x 33.33333333333334, exactly
        "<Valor>33.33333333333334</Valor><ValorTotal>100<");
    // Zero is a price: ValorTotal becomes 0 and Total is 0, not null.
    row("unit: zero price zeroes the line total",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 0}])", 1, 0, 0, 0,
        "<Valor>0</Valor><ValorTotal>0<");
    // Total comes from Valor × Qtde of each priced row, so it is 3 × -2 = -6 even though
    // ValorTotal is stored as 0.
    row("unit: negative price is kept, line total zeroed",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": -2}])", 1, -2, 0, -6,
        "<Valor>-2</Valor><ValorTotal>0<");
    // With the only price cleared no row is priced, so Total turns null while ValorTotal is
    // written as 0.
    row("unit: cleared price zeroes the line total",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": null}])", 1, null, 0, null,
        "<Valor></Valor><ValorTotal>0<");
    // Total mode with line total 0: the price becomes 0 and so does Total.
    row("total: zero line total zeroes the price",
        R"({"mode": "total", "edits": [
               {"proposal": 0, "item": 1, "field": "ValorTotal", "value": 0}]})",
        1, 0, 0, 0, "<Valor>0</Valor><ValorTotal>0<");
    // Unit mode derives only from Valor. A new ValorTotal is stored as given and Total stays 12,
    // since only item 1 has a Valor.
    row("unit: a line total derives nothing",
        R"([{"proposal": 0, "item": 2, "field": "ValorTotal", "value": 50}])", 0, null, 50, 12,
        "<Valor></Valor><ValorTotal>50<");
    // Total mode derives only from ValorTotal. The price is stored, ValorTotal stays empty, and
    // Total = 12 + 12 × 2.5 = 42.
    row("total: a price derives nothing",
        R"({"mode": "total", "edits": [
               {"proposal": 0, "item": 2, "field": "Valor", "value": 2.5}]})",
        0, 2.5, null, 42, "<Valor>2.5</Valor><ValorTotal></ValorTotal>");
    // Quantity 0 (item 3, position 2) derives no line total. The row adds 9 × 0 to Total, which
    // stays 12.
    row("quantity 0 derives nothing",
        R"([{"proposal": 0, "item": 3, "field": "Valor", "value": 9}])", 2, 9, null, 12,
        "<Valor>9</Valor><ValorTotal></ValorTotal>");
    // An empty quantity (item 4, position 3) derives nothing either, and Total stays 12.
    row("no quantity derives nothing",
        R"([{"proposal": 0, "item": 4, "field": "Valor", "value": 9}])", 3, 9, null, 12,
        "<Valor>9</Valor><ValorTotal></ValorTotal>");
    // Both edits hit position 0. The second price wins: 12 × 3 = 36, Total 12 + 36 = 48.
    row("the last edit of a row wins",
        R"([{"proposal": 0, "item": 2, "field": "Valor", "value": 2.5},
            {"proposal": 0, "item": 2, "field": "Valor", "value": 3}])",
        0, 3, 36, 48, "<Valor>3</Valor><ValorTotal>36<");
}

void TestTool::applyDerivesPricesByMode()
{
    QFETCH(QByteArray, edits);
    QFETCH(int, position);
    QFETCH(QJsonValue, valor);
    QFETCH(QJsonValue, valorTotal);
    QFETCH(QJsonValue, total);
    QFETCH(QByteArray, fileText);

    QTemporaryDir dir;
    // Each row starts from a fresh pricingFile.
    const QString file = writeBytes(dir.filePath("p.xml"), pricingFile());
    QJsonObject before;
    dump(file, before);
    if (QTest::currentTestFailed())
        return;
    // Confirms the starting Total before editing, so any later difference comes from the edit.
    QCOMPARE(proposalOf(before, 0).value("Total"), QJsonValue(12));

    const Run run = applyEdits(file, edits);
    // Stderr is compared before the exit code, so a failure shows the tool's message.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    QJsonObject after;
    dump(file, after);
    if (QTest::currentTestFailed())
        return;
    // Expected equals the dump before the run with three values replaced. compareJson then proves
    // nothing else moved, including the second item 2 at position 4.
    QJsonObject expected = withField(before, 0, position, "Valor", valor);
    expected = withField(expected, 0, position, "ValorTotal", valorTotal);
    expected = withField(expected, 0, -1, "Total", total);
    compareJson(after, expected);

    // Also checks the bytes, since the dump cannot show whether a field was written empty or as 0.
    const QByteArray written = readBytes(file);
    QVERIFY2(written.contains(fileText), written.constData());
    // Rows stay in file order.
    QVERIFY(written.indexOf("IdItem=\"20\"") < written.indexOf("IdItem=\"10\""));
}

void TestTool::applyStoresTextInTheFileEncodingCutToWidth_data()
{
    // Column `item` is 0 for a proposal field; otherwise it is the item number, not a position.
    QTest::addColumn<int>("item"); // 0: a field of the proposal
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("fileText"); // ISO-8859-1, as the example is declared
    auto row = [](const char *name, int item, const char *field, const QString &value,
                  const QString &stored, const QByteArray &fileText) {
        QTest::newRow(name) << item << QString(field) << value << stored << fileText;
    };

    row("accented supplier name", 0, "Nome", "José da Conceição", "José da Conceição",
        "<Nome>Jos\xe9 da Concei\xe7\xe3o</Nome>");
    // Markup characters are escaped as entities, and trailing spaces are dropped before storing.
    row("markup escaped, trailing spaces dropped", 0, "Nome", "Silva & Filhos <ME>   ",
        "Silva & Filhos <ME>", "<Nome>Silva &amp; Filhos &lt;ME&gt;</Nome>");
    // Inside an attribute, quotes are written as &quot;.
    row("quotes in an attribute", 0, "Entidade", "Prefeitura \"Nova\"", "Prefeitura \"Nova\"",
        "Entidade=\"Prefeitura &quot;Nova&quot;\"");
    // 100 characters are cut to Entidade's width of 78.
    row("Entidade cut to 78", 0, "Entidade", QString(100, 'e'), QString(78, 'e'),
        "Entidade=\"" + QByteArray(78, 'e') + "\"");
    // "123/2026" has 8 characters; NumeroEdital keeps 7.
    row("NumeroEdital cut to 7", 0, "NumeroEdital", "123/2026", "123/202",
        "NumeroEdital=\"123/202\"");
    row("emptied", 0, "PrazoEntrega", "", "", "PrazoEntrega=\"\"");
    // Item 7 sits at file position 7, after item 8; positionOf finds it for the expected tree.
    row("brand of item 7, stored after item 8", 7, "Marca", "Ypê Sanitária", "Ypê Sanitária",
        "<Marca>Yp\xea Sanit\xe1ria</Marca>");
    // Marca keeps 32 characters.
    row("brand cut to 32", 1, "Marca", "Marca comprida demais para caber no campo",
        "Marca comprida demais para caber", "<Marca>Marca comprida demais para caber</Marca>");
    row("leading spaces kept", 1, "Marca", "  Acme", "  Acme", "<Marca>  Acme</Marca>");
    // The euro sign is not in ISO-8859-1, so it goes into the file as a numeric character
    // reference and dumps back as "€".
    row("euro outside ISO-8859-1", 1, "Marca", "€ 10", "€ 10", "<Marca>&#8364; 10</Marca>");
    // A character outside Windows-1252 as well becomes "?", and the dump reads back "?".
    row("beyond Windows-1252", 1, "Marca", "Ωmega", "?mega", "<Marca>?mega</Marca>");
    row("Un cut to 7", 3, "Un", "UNIDADES", "UNIDADE", "<Un>UNIDADE</Un>");
    row("InformarMarca cut to 1", 2, "InformarMarca", "VF", "V",
        "<InformarMarca>V</InformarMarca>");
    // Expected DescProd: the new text as ISO-8859-1 bytes, with CRLF kept, then Base64-encoded.
    const QByteArray latin1("Nova descri\xe7\xe3o\r\nsegunda linha");
    row("description in Base64", 1, "DescProd", "Nova descrição\r\nsegunda linha",
        "Nova descrição\r\nsegunda linha", "<DescProd>" + latin1.toBase64() + "</DescProd>");
}

void TestTool::applyStoresTextInTheFileEncodingCutToWidth()
{
    QFETCH(int, item);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(QByteArray, fileText);

    QTemporaryDir dir;
    // Works on a copy of the example, whose ISO-8859-1 declaration the rewrite must keep.
    const QString file = copyInto(dir, kExample, "p.xml");
    QJsonObject edit{{"proposal", 0}, {"field", field}, {"value", value}};
    // The "item" key is present only for item fields; proposal fields are named without it.
    if (item)
        edit["item"] = item;
    const Run run = applyEdits(file, QJsonDocument(QJsonArray{edit}).toJson());
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    const QByteArray written = readBytes(file);
    // The rewrite keeps the declaration and the encoding of the original.
    QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    QVERIFY2(written.contains(fileText), written.constData());
    QJsonObject after;
    dump(file, after);
    if (QTest::currentTestFailed())
        return;
    // Only the edited field may differ from the example. For items the position comes from
    // positionOf, because numbers and positions differ.
    compareJson(after,
                withField(m_example, 0, item ? positionOf(m_example, 0, item) : -1, field, stored));
}

void TestTool::applyEditsTheNamedProposal()
{
    QTemporaryDir dir;
    // Three proposals; from dumpsSeveralProposalsWithTheirOwnTotals, item 5 of the third has
    // quantity 2.
    const QString file =
        copyInto(dir, testsupport::fixture("tool/three_proposals.xml").c_str(), "p.xml");
    QJsonObject before;
    dump(file, before);
    if (QTest::currentTestFailed())
        return;

    // Edits for several proposals in mixed order; each edit changes only the proposal it names.
    const Run run = applyEdits(file, R"([
        {"proposal": 2, "item": 5, "field": "Valor", "value": 4},
        {"proposal": 1, "field": "Nome", "value": "Segundo"},
        {"proposal": 2, "field": "Nome", "value": "Terceiro"}])");
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    // Item 5 has quantity 2, so price 4 gives ValorTotal 8, and the third proposal's Total becomes
    // 8.
    QJsonObject expected = withField(before, 2, 0, "Valor", 4);
    expected = withField(expected, 2, 0, "ValorTotal", 8);
    expected = withField(expected, 2, -1, "Total", 8);
    expected = withField(expected, 2, -1, "Nome", "Terceiro");
    expected = withField(expected, 1, -1, "Nome", "Segundo");
    QJsonObject after;
    dump(file, after);
    if (QTest::currentTestFailed())
        return;
    compareJson(after, expected);
    // The rewrite still holds exactly three Proposta elements.
    QCOMPARE(readBytes(file).count("<Proposta "), 3);
}

void TestTool::applyFindsEachItemByItsNumberWhenTheEditIsMade()
{
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), conflictFile());
    QJsonObject before;
    dump(file, before);
    if (QTest::currentTestFailed())
        return;

    // Items 1, 2, 3 at file positions 0, 1, 2; renumbering moves rows.
    const Run run = applyEdits(file, R"([
        {"proposal": 0, "item": 1, "field": "Item", "value": 9},
        {"proposal": 0, "item": 2, "field": "Marca", "value": "B2"},
        {"proposal": 0, "item": 9, "field": "Valor", "value": 5},
        {"proposal": 0, "item": 3, "field": "Marca", "value": "B3"},
        {"proposal": 0, "item": 3, "field": "Item", "value": 1},
        {"proposal": 0, "item": 1, "field": "Valor", "value": 7}])");
    // An edit's item number is looked up when that edit runs, after the edits before it.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    // Trace: 1→9 at position 0; 9's price 5 × Qtde 2 = 10 at position 0; position 2 is renumbered
    // 3→1; "item 1" then hits position 2, where 7 × 6 = 42. Total 10 + 42 = 52.
    QJsonObject expected = withField(before, 0, 0, "Item", 9);
    expected = withField(expected, 0, 0, "Valor", 5);
    expected = withField(expected, 0, 0, "ValorTotal", 10);
    expected = withField(expected, 0, 1, "Marca", "B2");
    expected = withField(expected, 0, 2, "Marca", "B3");
    expected = withField(expected, 0, 2, "Item", 1);
    expected = withField(expected, 0, 2, "Valor", 7);
    expected = withField(expected, 0, 2, "ValorTotal", 42);
    expected = withField(expected, 0, -1, "Total", 52);
    QJsonObject after;
    dump(file, after);
    if (QTest::currentTestFailed())
        return;
    compareJson(after, expected);
}

void TestTool::applyRewritesTheExampleInItsEncodingAndFileOrder()
{
    QTemporaryDir dir;
    const QString file = copyInto(dir, kExample, "p.xml");
    // One edit forces a full rewrite, which the checks below compare with the original.
    const Run run = applyEdits(file, R"([{"proposal": 0, "item": 7, "field": "Valor",
                                          "value": 1.1}])");
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);

    // The original bytes are read from the unchanged example.
    const QByteArray original = readBytes(kExample);
    const QByteArray written = readBytes(file);
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    QVERIFY(written.startsWith(declaration));
    // Latin-1 bytes, not UTF-8.
    QVERIFY(written.contains("Secretaria de Administra\xe7\xe3o\" Id=\"2026045\""));
    // No white space left between the elements.
    const qsizetype root = written.indexOf("<Licitacao>");
    // The root element exists and is preceded by the declaration.
    QVERIFY(root > 0);
    // From the root on, the rewrite holds no line breaks, Base64 and CRLF descriptions included.
    QVERIFY(!written.mid(root).trimmed().contains('\n'));
    // IdItem 3108 (item 8) still precedes 3107 (item 7): the rewrite keeps file order.
    QVERIFY(written.indexOf("IdItem=\"3108\"") < written.indexOf("IdItem=\"3107\""));
    // The Base64 written in lines comes back in one line.
    const qsizetype from = original.indexOf("<DescProd>U2VydmnnbyBkZSBtYW51");
    // The text from the opening DescProd tag up to its closing tag, Base64 line breaks included.
    const QByteArray lines = original.mid(from, original.indexOf("</DescProd>", from) - from);
    // Confirms that the example really breaks this Base64 into lines, so the next check tests
    // something.
    QVERIFY(lines.contains('\n'));
    // The same Base64 without its newlines, followed directly by the closing tag.
    QVERIFY(written.contains(QByteArray(lines).replace("\n", "") + "</DescProd>"));
    // An untouched fractional quantity keeps its short form.
    QVERIFY(written.contains("<Qtde>1.5</Qtde>"));
    QVERIFY(written.contains("<Valor>1.1</Valor>"));
}

void TestTool::applyWithoutChangesLeavesTheFileByteIdentical_data()
{
    QTest::addColumn<QByteArray>("edits");
    // An empty list in either form is an apply that changes nothing.
    QTest::newRow("empty list") << QByteArray("[]");
    QTest::newRow("empty wrapper") << QByteArray(R"({"mode": "total", "edits": []})");
}

void TestTool::applyWithoutChangesLeavesTheFileByteIdentical()
{
    QFETCH(QByteArray, edits);
    QTemporaryDir dir;
    const QString file = copyInto(dir, kExample, "p.xml");
    const Run run = applyEdits(file, edits);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    // With no edits the file is not rewritten at all. A rewrite would drop the white space and
    // Base64 line breaks, as the previous test shows.
    QCOMPARE(readBytes(file), readBytes(kExample));
}

void TestTool::applyRefusesBadEditsBeforeWriting_data()
{
    QTest::addColumn<QByteArray>("edits");
    QTest::addColumn<QByteArray>("message"); // names what is wrong
    auto row = [](const char *name, const char *edits, const char *message) {
        QTest::newRow(name) << QByteArray(edits) << QByteArray(message);
    };

    // The file built by conflictFile holds only proposal 0.
    row("unknown proposal", R"([{"proposal": 1, "item": 1, "field": "Valor", "value": 1}])",
        "a proposta 1");
    row("negative proposal", R"([{"proposal": -1, "item": 1, "field": "Valor", "value": 1}])",
        "\"proposal\" precisa ser um número inteiro");
    row("unknown item", R"([{"proposal": 0, "item": 9, "field": "Valor", "value": 1}])", "item 9");
    // Item numbers must be integers that fit in 32 bits; 1e20 does not.
    row("item beyond 32 bits", R"([{"proposal": 0, "item": 1e20, "field": "Valor", "value": 1}])",
        "\"item\" precisa ser um número inteiro");
    // -2147483649 is one below the smallest 32-bit signed integer.
    row("item below 32 bits",
        R"([{"proposal": 0, "item": -2147483649, "field": "Valor", "value": 1}])",
        "\"item\" precisa ser um número inteiro");
    row("fraction for an item", R"([{"proposal": 0, "item": 1.5, "field": "Valor", "value": 1}])",
        "\"item\" precisa ser um número inteiro");
    row("text for an item", R"([{"proposal": 0, "item": "1", "field": "Valor", "value": 1}])",
        "\"item\" precisa ser um número inteiro");
    // 4294967296 is 2^32.
    row("proposal beyond 32 bits",
        R"([{"proposal": 4294967296, "item": 1, "field": "Valor", "value": 1}])",
        "\"proposal\" precisa ser um número inteiro");
    row("unknown field", R"([{"proposal": 0, "item": 1, "field": "Preco", "value": 1}])", "Preco");
    // Proposal fields cannot take an item, and item fields need one; the message names the field.
    row("proposal field on an item",
        R"([{"proposal": 0, "item": 1, "field": "Nome", "value": "x"}])", "Nome");
    row("item field without an item", R"([{"proposal": 0, "field": "Valor", "value": 1}])",
        "Valor");
    row("the item list as a field", R"([{"proposal": 0, "field": "Itens", "value": "x"}])",
        "Itens");
    row("string for a number", R"([{"proposal": 0, "item": 1, "field": "Valor", "value": "2,50"}])",
        "Valor");
    row("number for text", R"([{"proposal": 0, "item": 1, "field": "Marca", "value": 5}])",
        "Marca");
    row("null for text", R"([{"proposal": 0, "item": 1, "field": "Marca", "value": null}])",
        "Marca");
    row("fraction for an integer",
        R"([{"proposal": 0, "item": 1, "field": "IdProd", "value": 1.5}])", "IdProd");
    row("boolean value", R"([{"proposal": 0, "item": 1, "field": "Valor", "value": true}])",
        "value");
    row("value missing", R"([{"proposal": 0, "item": 1, "field": "Valor"}])", "value");
    row("misspelled key", R"([{"proposal": 0, "item": 1, "fild": "Valor", "value": 1}])", "fild");
    // A good edit before a bad one writes nothing: every edit is checked before any writing.
    row("good edit before a bad one",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 1},
            {"proposal": 0, "item": 9, "field": "Valor", "value": 1}])",
        "item 9");
    // Once a test hook that copied any file over the proposal.
    row("reread key",
        R"({"reread": "o.xml", "edits": [
               {"proposal": 0, "item": 1, "field": "Valor", "value": 1}]})",
        "chave desconhecida \"reread\"");
    // Truncated JSON; the message mentions JSON.
    row("not JSON", R"([{"proposal": 0,)", "JSON");
    row("unknown mode", R"({"mode": "unitario", "edits": []})", "mode");
    row("edits not a list", R"({"mode": "unit", "edits": {}})", "edits");
}

void TestTool::applyRefusesBadEditsBeforeWriting()
{
    QFETCH(QByteArray, edits);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    // o.xml differs from p.xml, so a run that copied it over the proposal would show in the byte
    // comparison below.
    const QString file = writeBytes(dir.filePath("p.xml"), conflictFile());
    writeBytes(dir.filePath("o.xml"), conflictFile({0}));
    // Created empty before listing, so the later write by applyEdits adds no new name.
    writeBytes(dir.filePath("edits.json"), "");
    const QStringList entries = entriesOf(dir);

    const Run run = applyEdits(file, edits);
    // Bad edits exit with 2, print nothing on stdout, and leave the proposal and the directory
    // listing as they were.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(readBytes(file), conflictFile());
    QCOMPARE(entriesOf(dir), entries);
}

void TestTool::applyReportsRecordsChangedMeanwhile_data()
{
    // Positions whose Marca the other program sets to "Outra"; the edits touch positions 1 and 2.
    QTest::addColumn<QList<int>>("changedMeanwhile"); // positions whose Marca the other changed
    QTest::addColumn<QList<int>>("written");          // positions whose edit reaches the file

    // The edits price item 2 and item 3 (positions 1 and 2).
    QTest::newRow("an edited row was changed") << QList<int>{1} << QList<int>{2};
    // Only an unedited row changed, so both edits are saved.
    QTest::newRow("another row was changed") << QList<int>{0} << QList<int>{1, 2};
    // Both edited rows changed, so neither edit is saved and Total stays null.
    QTest::newRow("both edited rows were changed") << QList<int>{1, 2} << QList<int>{};
}

void TestTool::applyReportsRecordsChangedMeanwhile()
{
    QFETCH(QList<int>, changedMeanwhile);
    QFETCH(QList<int>, written);

    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), conflictFile());
    // The file the other program writes. Its dump is the base of `expected`, so the brands it set
    // stay in the result.
    const QString other = writeBytes(dir.filePath("other.xml"), conflictFile(changedMeanwhile));
    QJsonObject expected;
    dump(other, expected);
    if (QTest::currentTestFailed())
        return;

    const Run run = applyChangedMeanwhile(file, other, R"({"mode": "unit", "edits": [
        {"proposal": 0, "item": 2, "field": "Valor", "value": 5},
        {"proposal": 0, "item": 3, "field": "Valor", "value": 7}]})");
    // Conflicts still exit with 0. Stderr holds exactly one conflict line per edit not saved, and
    // testsupport's englishWords finds none in it.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err.count(kConflict), 2 - written.size());
    QCOMPARE(run.err.count('\n'), 2 - written.size());
    QCOMPARE(englishWords(run.err), QStringList());

    // Indexed by position. Quantities are 2 × (position + 1), so position 1 gives 5 × 4 = 20 and
    // position 2 gives 7 × 6 = 42; with both saved, Total = 62.
    const double prices[] = {0, 5, 7};
    QJsonValue total;
    for (int position : written) {
        const double lineTotal = prices[position] * 2 * (position + 1);
        expected = withField(expected, 0, position, "Valor", prices[position]);
        expected = withField(expected, 0, position, "ValorTotal", lineTotal);
        total = total.toDouble() + lineTotal;
    }
    expected = withField(expected, 0, -1, "Total", total);
    QJsonObject after;
    dump(file, after);
    if (QTest::currentTestFailed())
        return;
    compareJson(after, expected);
}

void TestTool::applyFailsOnExchangeErrorsWithoutWriting_data()
{
    QTest::addColumn<QString>("file"); // a fixture, or generated when empty
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("other"); // a fixture copied over the file before the save
    QTest::addColumn<QByteArray>("errorStart");

    const QString broken = testsupport::fixture("broken/not_well_formed.xml").c_str();
    const QByteArray parseError = "Erro no XML:\n\rMotivo: ";
    // An empty errorStart accepts any non-empty stderr, since every QByteArray starts with an
    // empty one.
    QTest::newRow("read-only file") << QString() << true << QString() << QByteArray();
    QTest::newRow("file not well-formed") << broken << false << QString() << parseError;
    QTest::newRow("file broken meanwhile") << QString() << false << broken << parseError;
}

void TestTool::applyFailsOnExchangeErrorsWithoutWriting()
{
    QFETCH(QString, file);
    QFETCH(bool, readOnly);
    QFETCH(QString, other);
    QFETCH(QByteArray, errorStart);

    QTemporaryDir dir;
    // `onDisk` is what the file must hold after the failed run.
    QByteArray onDisk = file.isEmpty() ? conflictFile() : readBytes(file);
    const QString path = writeBytes(dir.filePath("p.xml"), onDisk);
    const QByteArray edits = R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 5}])";
    QString otherPath;
    if (!other.isEmpty()) {
        // When another file is copied in before the save, the file must end with that file's
        // bytes, since the failing tool writes nothing.
        otherPath = copyInto(dir, other, "other.xml");
        onDisk = readBytes(other);
    }
    // Without write bits the file counts as read-only, even for root.
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ReadOther));
    // Created empty before listing, as in applyRefusesBadEditsBeforeWriting.
    writeBytes(dir.filePath("edits.json"), "");
    const QStringList entries = entriesOf(dir);

    // The staging tool runs only when a replacement file is given.
    const Run run = otherPath.isEmpty() ? applyEdits(path, edits)
                                        : applyChangedMeanwhile(path, otherPath, edits);
    // Exit 1 for errors reading or writing the proposal, unlike 2 for bad edits.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!run.err.isEmpty());
    QVERIFY2(run.err.startsWith(errorStart), run.err.constData());
    QCOMPARE(englishWords(run.err), QStringList());
    QCOMPARE(readBytes(path), onDisk);
    QCOMPARE(entriesOf(dir), entries);
}

void TestTool::applyRefusesNumbersItCannotKeep_data()
{
    QTest::addColumn<QByteArray>("edits");
    // An empty message means the edit is accepted.
    QTest::addColumn<QByteArray>("message"); // empty: taken
    auto row = [](const char *name, const char *edits, const char *message) {
        QTest::newRow(name) << QByteArray(edits) << QByteArray(message);
    };
    // Common end of every refusal message; the part before it gives the edit index, the number as
    // written and its count of significant digits.
    const char *const limit = " algarismos significativos; o programa guarda exatamente até 15";

    // 18 significant digits, more than a double holds exactly.
    row("18 digits, rounded by a double",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 123456789012345678}])",
        QByteArray("edição 0: o número 123456789012345678 tem 18").append(limit));
    // 17 digits that a double would read as exactly 1.
    row("a double reads it as 1",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 1.0000000000000001}])",
        QByteArray("edição 0: o número 1.0000000000000001 tem 17").append(limit));
    row("negative with an exponent",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": -1.2345678901234567e3}])",
        QByteArray("edição 0: o número -1.2345678901234567e3 tem 17").append(limit));
    // The edit index is 0-based, so the refused second edit reports 1. Its leading zero is not
    // counted: 1234567890123456 has 16 digits. The digits in Marca's text are not checked.
    row("in the second edit of the wrapper form",
        R"({"mode": "total", "edits": [
               {"proposal": 0, "item": 1, "field": "Marca", "value": "1234567890123456789"},
               {"proposal": 0, "item": 1, "field": "ValorTotal", "value": 0.1234567890123456}]})",
        QByteArray("edição 1: o número 0.1234567890123456 tem 16").append(limit));
    // The limit applies to item numbers as well.
    row("as an item number",
        R"([{"proposal": 0, "item": 10000000000000001, "field": "Valor", "value": 1}])",
        QByteArray("edição 0: o número 10000000000000001 tem 17").append(limit));
    // Exactly 15 significant digits are accepted.
    row("15 digits are kept",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 123456789012.345}])", "");
    // Trailing zeros are not counted: 12.5 has 3 digits.
    row("trailing zeros do not count",
        R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 12.50000000000000000000}])", "");
    row("digits in a text are text",
        R"([{"proposal": 0, "item": 1, "field": "Marca", "value": "123456789012345678"}])", "");
}

void TestTool::applyRefusesNumbersItCannotKeep()
{
    QFETCH(QByteArray, edits);
    QFETCH(QByteArray, message);
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), conflictFile());
    const Run run = applyEdits(file, edits);
    // An accepted edit must change the file, so this path also checks that something was written.
    if (message.isEmpty()) {
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(readBytes(file) != conflictFile());
        return;
    }
    QCOMPARE(run.exitCode, 2);
    // The whole stderr must be this one line. Comparing as QString shows the accented text
    // readably on failure.
    QCOMPARE(QString::fromUtf8(run.err), QString::fromUtf8(message + "\n"));
    QCOMPARE(readBytes(file), conflictFile());
}

void TestTool::applyQuotesAtMostSixtyCharactersOfInput_data()
{
    QTest::addColumn<QByteArray>("edits");
    // A 100000-character name that any message would have to quote.
    const QByteArray longName(100000, 'x');
    QTest::newRow("key of an edit")
        << R"([{"proposal": 0, ")" + longName + R"(": 1, "field": "Valor", "value": 1}])";
    QTest::newRow("key of the edits file") << R"({"edits": [], ")" + longName + R"(": 1})";
    QTest::newRow("field") << R"([{"proposal": 0, "item": 1, "field": ")" + longName +
                                  R"(", "value": 1}])";
}

void TestTool::applyQuotesAtMostSixtyCharactersOfInput()
{
    QFETCH(QByteArray, edits);
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), conflictFile());
    const Run run = applyEdits(file, edits);
    QCOMPARE(run.exitCode, 2);
    // Exactly 60 characters, then an ellipsis, inside quotes. The size limit shows that the rest
    // of the input is not echoed.
    QVERIFY2(run.err.contains("\"" + QByteArray(60, 'x') + "…\""), run.err.left(300));
    QVERIFY2(run.err.size() < 200, run.err.left(300));
}

// A script tells "will be rejected" (3) from "please look" (4) by the exit
// status, and each line by its first word.
void TestTool::checkTellsErrorsFromWarnings_data()
{
    // "from => to" changes are replaced in the proposal's text in order. "twice" saves the
    // proposal as it is so far as a first proposal, and the later changes apply to the second.
    QTest::addColumn<QStringList>("changes"); // "from => to" on a proposal in order; "twice": two
    QTest::addColumn<int>("status");          // proposals, the changes made to the second
    QTest::addColumn<QStringList>("lines");
    // 3 × 100,00 = 300,00, but the file says 301,00. Numbers are written with decimal commas.
    const QString mismatch = "Item 2: valor total 301,00 não confere com 3 × 100,00 = 300,00";
    const QString noBrand = "Item 1: falta a marca, que o órgão pede";
    // Exit 0 means nothing was found, 4 means warnings only, and 3 means at least one error.
    QTest::newRow("nothing found") << QStringList{} << 0 << QStringList{};
    QTest::newRow("warnings only") << QStringList{"<ValorTotal>300< => <ValorTotal>301<"} << 4
                                   << QStringList{"Aviso: " + mismatch};
    // Errors are listed before warnings, whatever order the changes were made in.
    QTest::newRow("an error and a warning")
        << QStringList{"<ValorTotal>300< => <ValorTotal>301<", "<Marca>Bic< => <Marca><"} << 3
        << QStringList{"Erro: " + noBrand, "Aviso: " + mismatch};
    QTest::newRow("a supplier error")
        << QStringList{"<CEP>13480-000< => <CEP>13480<"} << 3
        << QStringList{"Erro: Fornecedor: CEP incompleto (\"13480\")"};
    // The first proposal stays intact. Only the second loses its brand, and its line names
    // "proposta 1", the 0-based index; the status is the worst found, 3.
    QTest::newRow("the worst of several proposals")
        << QStringList{"twice", "<Marca>Bic< => <Marca><"} << 3
        << QStringList{"Erro: proposta 1: " + noBrand};
}

void TestTool::checkTellsErrorsFromWarnings()
{
    QFETCH(QStringList, changes);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    const QByteArray inOrder =
        readBytes(QString::fromStdString(testsupport::fixture("sheet/proposta_em_ordem.xml")));
    // Everything from the first Proposta up to the root's closing tag is the proposal text that
    // changes edit.
    const qsizetype from = inOrder.indexOf("<Proposta ");
    const qsizetype to = inOrder.indexOf("</Licitacao>");
    // `first` stays empty unless "twice" copies the proposal into it.
    QByteArray first, proposal = inOrder.mid(from, to - from);
    for (const QString &change : changes) {
        if (change == "twice") {
            first = proposal;
            continue;
        }
        const QStringList parts = change.split(" => ");
        // QByteArray::replace changes every occurrence of the "from" text.
        proposal.replace(parts[0].toUtf8(), parts[1].toUtf8());
    }
    QTemporaryDir dir;
    const QString file = dir.filePath("proposta.xml");
    // The file is rebuilt from the untouched prefix, the optional first proposal, the changed
    // proposal and the closing tag.
    writeBytes(file, inOrder.left(from) + first + proposal + inOrder.mid(to));
    const Run run = runTool({"check", file});
    QCOMPARE(run.err, QByteArray());
    // Empty lines are skipped, so a trailing newline does not count as a line.
    QCOMPARE(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), lines);
    QCOMPARE(run.exitCode, status);
}

// Runs the tests under a QCoreApplication, without GUI. The moc include after it is needed because
// TestTool declares Q_OBJECT in this .cpp.
QTEST_GUILESS_MAIN(TestTool)
#include "test_tool.moc"
