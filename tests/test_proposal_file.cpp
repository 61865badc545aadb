// The proposal file as other programs see it: what is read from where, the
// value forms in both directions, and what a save writes back.
#include "proposal/base/base64.h"
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/exchange/mapping_document.h"
#include "proposal/files/save_lock.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/table_pair.h"
#include "proposal/xml/xml_document.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;
using testsupport::readFile;

namespace {

// The declaration a save writes for UTF-8 content; saveWritesTheWholeFileInCanonicalForm expects
// it even when the loaded file also said standalone="yes".
const std::string Utf8Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Text form of a value, used for comparing. Null becomes "null"; floats get 17 significant digits,
// enough to tell any two doubles apart; bytes map one character per byte. 'g' drops trailing
// zeros, so 2.5 prints "2.5" and 1000 prints "1000".
QString valueText(const Value &v)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        return "null";
    case Value::Kind::Integer:
        return QString::number(v.asInteger());
    case Value::Kind::Float:
        return QString::number(v.asFloat(), 'g', 17);
    case Value::Kind::Bytes:
        return QString::fromLatin1(v.asBytes().data(), static_cast<int>(v.asBytes().size()));
    }
    return {};
}

// Loads `bytes`, changes Nome (UTF-8) of the first proposal (so that a save writes)
// and saves; returns the file as written.
std::string saveAfterNameChange(testsupport::Workspace &ws, const std::string &bytes,
                                const std::string &nome = "ACME")
{
    const std::string path = ws.writeProposal(bytes);
    TablePair pair;
    ws.provider.open(pair);
    // Tables hold Windows-1252, so the UTF-8 name is converted before it is set.
    pair.header().setText(fields::Nome, utf8ToCp1252(nome));
    pair.header().post();
    SaveResult r = ws.provider.applyUpdates(pair);
    // Throws instead of returning when nothing was written or any record failed, so no test
    // compares a file left unchanged.
    if (!r.written || !r.failures.empty())
        throw Error("save did not write cleanly");
    return readFile(path);
}

// A proposal in plain ASCII, which nearly every encoding holds as it is.
std::string asciiBody()
{
    std::string body = propostaXml({item("1")});
    // The two-byte UTF-8 sequence written by propostaXml becomes a decimal character reference.
    // Were it absent, find would give npos and replace would throw std::out_of_range.
    body.replace(body.find("\xc3\xa3"), 2, "&#227;");
    return body;
}

#ifdef _WIN32
// Encodings Windows converts, by their code pages: UTF-7, single-byte and
// double-byte ones, ASCII-compatible or not.
const std::pair<const char *, unsigned> CodePages[] = {
    {"UTF-7", 65000},      {"macintosh", 10000}, {"cp850", 850},         {"ISO-8859-15", 28605},
    {"ISO-8859-2", 28592}, {"KOI8-R", 20866},    {"windows-1251", 1251}, {"Shift_JIS", 932},
    {"GBK", 936},          {"Big5", 950},        {"IBM037", 37},         {"cp437", 437}};

// UTF-8 text in an encoding, by the system's code page; empty when it has
// none for the name.
std::string inEncoding(const std::string &utf8, const std::string &name)
{
    // Only names listed in CodePages convert; any other yields an empty string, which the caller
    // treats as having no own form.
    for (const auto &[known, codePage] : CodePages) {
        if (name != known)
            continue;
        const QString text = QString::fromStdString(utf8);
        // Takes QString's UTF-16 units as wchar_t, which on Windows is 16 bits wide.
        const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
        // With a null output buffer the call returns the size needed, and the second call fills a
        // buffer of that size. A failure returns 0, which gives an empty result.
        const int n = ::WideCharToMultiByte(codePage, 0, wide, int(text.size()), nullptr, 0,
                                            nullptr, nullptr);
        std::string out(size_t(n > 0 ? n : 0), '\0');
        ::WideCharToMultiByte(codePage, 0, wide, int(text.size()), out.data(), n, nullptr, nullptr);
        return out;
    }
    return {};
}
#else
// UTF-8 text in an encoding, by iconv; empty when iconv cannot convert it.
std::string inEncoding(const std::string &utf8, const std::string &name)
{
    // iconv_open takes the target encoding first. A name iconv does not know gives (iconv_t)-1 and
    // an empty result.
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Four output bytes per input byte plus some slack. If a conversion needs more, iconv fails
    // and the result is empty rather than cut short.
    std::string out(utf8.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(utf8.data());
    char *dst = out.data();
    size_t inLeft = utf8.size(), outLeft = out.size();
    // The second call, with no input, flushes any shift state a stateful encoding still holds, so
    // its closing bytes are written too.
    const bool ok = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &dst, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    // The unused tail of the buffer is cut off; on any failure nothing is kept.
    out.resize(ok ? out.size() - outLeft : 0);
    return out;
}
#endif

// "Field=value" for every value of the tables, text in UTF-8; item fields as
// "<position>.Field=value", items numbered from 1 in file order.
QStringList tableValues(const TablePair &pair)
{
    // Records come one after another, each with its header fields and then its items, with no
    // separator between records.
    const ProposalContent &d = pair.data();
    auto text = [](const Value &v) {
        // Byte values are read as Windows-1252 and turned into UTF-8, so expected lines can be
        // written as UTF-8 literals.
        return v.kind() == Value::Kind::Bytes ? QString::fromStdString(cp1252ToUtf8(v.asBytes()))
                                              : valueText(v);
    };
    QStringList out;
    for (const ProposalRecord &r : d.records) {
        for (size_t f = 0; f < d.headerFields.size(); ++f)
            out << QString::fromStdString(d.headerFields[f].name) + "=" + text(r.values[f]);
        for (size_t i = 0; i < r.items.size(); ++i)
            for (size_t f = 0; f < d.itemFields.size(); ++f)
                out << QString::number(i + 1) + "." + QString::fromStdString(d.itemFields[f].name) +
                           "=" + text(r.items[i].values[f]);
    }
    return out;
}

// Sets Complemento of the first proposal and saves; returns the file as written.
std::string saveComplemento(testsupport::Workspace &ws, TablePair &pair, const std::string &value)
{
    // first() makes the edit land on the first proposal wherever the pair's cursor was left.
    pair.header().first();
    pair.header().setText(fields::Complemento, value);
    pair.header().post();
    SaveResult r = ws.provider.applyUpdates(pair);
    // Like saveAfterNameChange, this throws unless the save wrote with no failures.
    if (!r.written || !r.failures.empty())
        throw Error("save did not write cleanly");
    return readFile(ws.provider.xmlDataFile);
}

} // namespace

// Every slot makes its own Workspace, so files and tables never carry over from one slot to the
// next.
class TestProposalFile : public QObject
{
    Q_OBJECT

private slots:
    // These rows set how the loader reads numbers. A decimal is read up to the first character
    // that cannot continue it ("1,5" gives 1, "1e3" gives 1000), and leading blanks are skipped.
    // Text with no leading number gives null, yet "#12" gives 0. Integers drop their fraction and
    // stop at letters, so "12.7" and "12abc" both give 12.
    void numbersAreReadByTheFileRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("decimal") << "Qtde"
                                 << "2.50"
                                 << "2.5";
        QTest::newRow("decimal exponent") << "Qtde"
                                          << "1e3"
                                          << "1000";
        QTest::newRow("decimal comma stops") << "Qtde"
                                             << "1,5"
                                             << "1";
        QTest::newRow("decimal leading point") << "Qtde"
                                               << ".5"
                                               << "0.5";
        QTest::newRow("decimal leading blank") << "Qtde"
                                               << "  7"
                                               << "7";
        QTest::newRow("decimal hash first") << "Qtde"
                                            << "#12"
                                            << "0";
        QTest::newRow("decimal empty") << "Qtde"
                                       << ""
                                       << "null";
        QTest::newRow("decimal letters first") << "Qtde"
                                               << "abc"
                                               << "null";
        QTest::newRow("decimal currency") << "Valor"
                                          << "R$ 5"
                                          << "null";
        QTest::newRow("decimal lone minus") << "Valor"
                                            << "-"
                                            << "null";
        QTest::newRow("decimal zero") << "Valor"
                                      << "0"
                                      << "0";
        QTest::newRow("integer truncated") << "Item"
                                           << "12.7"
                                           << "12";
        QTest::newRow("integer trailing letters") << "Item"
                                                  << "12abc"
                                                  << "12";
        QTest::newRow("integer negative") << "Item"
                                          << "-3"
                                          << "-3";
        QTest::newRow("integer hash first") << "Item"
                                            << "#12"
                                            << "0";
        QTest::newRow("integer leading zeros") << "Item"
                                               << "007"
                                               << "7";
        QTest::newRow("integer empty") << "Item"
                                       << ""
                                       << "null";
    }
    void numbersAreReadByTheFileRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, value);
        ItemSpec i = item("1");
        // The row's text goes into Qtde, Valor or, for any other field, Item; everything else
        // stays as item() makes it.
        if (field == "Qtde")
            i.qtde = text.toStdString();
        else if (field == "Valor")
            i.valor = text.toStdString();
        else
            i.item = text.toStdString();
        testsupport::Workspace ws;
        ws.writeProposal(proposalFile(propostaXml({i})));
        TablePair pair;
        ws.provider.open(pair);
        // Reads the only item row, where the cursor stands after opening.
        QCOMPARE(valueText(pair.items().value(field.toStdString())), value);
    }

    void readsEveryProposalWithItsItemsInFileOrder()
    {
        testsupport::Workspace ws;
        // An unrelated element sits between the first and second proposals; only Proposta elements
        // become records. The first proposal is empty, the second holds items 2 then 1, and the
        // third holds item 9.
        ws.writeProposal(proposalFile(propostaXml({}, "Primeiro") + "<Outro/>" +
                                      propostaXml({item("2"), item("1")}, "Segundo") +
                                      propostaXml({item("9")}, "Terceiro")));
        TablePair pair;
        ws.provider.open(pair);
        const ProposalContent &d = pair.data();
        QCOMPARE(d.records.size(), size_t(3));
        // Header position 7 holds the text given as propostaXml's second argument.
        QCOMPARE(d.records[1].values[7].asBytes(), std::string("Segundo"));
        QCOMPARE(d.records[0].items.size(), size_t(0));
        // Items keep file order, so item 2 stays first even though 1 is smaller.
        QCOMPARE(d.records[1].items[0].values[1].asInteger(), 2);
        QCOMPARE(d.records[2].items.size(), size_t(1));
        // The loaded record has no null text field, even for empty elements.
        for (size_t f = 0; f < d.headerFields.size(); ++f)
            if (d.headerFields[f].type == FieldType::Text)
                QVERIFY(!d.records[0].values[f].isNull());
    }

    // Proposals are found inside a Licitacao at any depth, with namespace prefixes ignored. An
    // empty Licitacao yields no record. A Proposta without a Fornecedor still yields a record,
    // with an empty Nome. A text is everything inside its element, nested elements and CDATA
    // included.
    void findsProposalsAndValuesWhereverTheRulesLook_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("nome");
        QTest::newRow("no proposal") << "<Licitacao><Outro/></Licitacao>" << 0 << "";
        QTest::newRow("other root, Licitacao inside")
            << "<Envio><Licitacao/><Licitacao><Proposta><Fornecedor><Nome>B</Nome></Fornecedor>"
               "</Proposta></Licitacao></Envio>"
            << 1 << "B";
        QTest::newRow("namespace prefixes ignored")
            << "<x:Licitacao xmlns:x=\"urn:x\"><x:Proposta><x:Fornecedor><x:Nome>N</x:Nome>"
               "</x:Fornecedor></x:Proposta></x:Licitacao>"
            << 1 << "N";
        QTest::newRow("second Fornecedor fills what the first lacks")
            << "<Licitacao><Proposta><Fornecedor><Tipo>J</Tipo></Fornecedor>"
               "<Fornecedor><Nome>Dois</Nome></Fornecedor></Proposta></Licitacao>"
            << 1 << "Dois";
        QTest::newRow("text of nested elements and CDATA")
            << "<Licitacao><Proposta><Fornecedor><Nome>A<b>B</b><![CDATA[<C>]]></Nome>"
               "</Fornecedor></Proposta></Licitacao>"
            << 1 << "AB<C>";
        QTest::newRow("no Fornecedor") << "<Licitacao><Proposta/></Licitacao>" << 1 << "";
    }
    void findsProposalsAndValuesWhereverTheRulesLook()
    {
        QFETCH(QString, xml);
        QFETCH(int, records);
        QFETCH(QString, nome);
        testsupport::Workspace ws;
        ws.writeProposal(xml.toStdString());
        TablePair pair;
        ws.provider.open(pair);
        QCOMPARE(pair.header().recordCount(), records);
        if (records > 0) {
            QCOMPARE(QString::fromStdString(pair.header().asString(fields::Nome)), nome);
            // Email, which these files never hold, still loads as bytes rather than null.
            QCOMPARE(pair.header().value(fields::Email).kind(), Value::Kind::Bytes);
        }
    }

    // White space around a text is dropped only where it holds a line break. "ACME  \n" loses its
    // trailing blanks, "  ACME" keeps its leading ones, and inner lines keep their indentation.
    void layoutWhiteSpaceAroundTextIsDropped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::newRow("text on its own line") << "InformarMarca"
                                              << "\n      V\n    "
                                              << "V";
        QTest::newRow("CRLF layout") << "Tipo"
                                     << "\r\n  J\r\n"
                                     << "J";
        QTest::newRow("only layout") << "Marca"
                                     << "\n    "
                                     << "";
        QTest::newRow("line break after the text") << "Nome"
                                                   << "ACME  \n"
                                                   << "ACME";
        QTest::newRow("leading spaces on one line stay") << "Nome"
                                                         << "  ACME"
                                                         << "  ACME";
        QTest::newRow("inner line breaks stay") << "Nome"
                                                << "\n  Linha 1\n  Linha 2\n"
                                                << "Linha 1\n  Linha 2";
        QTest::newRow("number on its own line") << "Qtde"
                                                << "\n  5\n"
                                                << "5";
        // Cut to its width of 7 right after a line break: the value is read
        // as a later load of the saved file reads it.
        QTest::newRow("cut at the width after a line break") << "Un"
                                                             << "\n  UN\n       X"
                                                             << "UN";
    }
    // For the Un row, the first seven characters are "\n  UN\n " (line break, two blanks, UN, line
    // break, blank), which trim to "UN".
    void layoutWhiteSpaceAroundTextIsDropped()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, value);
        ItemSpec i = item("1");
        if (field == "InformarMarca")
            i.informarMarca = text.toStdString();
        else if (field == "Marca")
            i.marca = text.toStdString();
        else if (field == "Qtde")
            i.qtde = text.toStdString();
        else if (field == "Un")
            i.un = text.toStdString();
        // Nome travels as propostaXml's second argument. Tipo is spliced into the empty
        // <Tipo></Tipo> that propostaXml writes; 13 is that element's length.
        std::string xml = propostaXml({i}, field == "Nome" ? text.toStdString() : "");
        if (field == "Tipo")
            xml.replace(xml.find("<Tipo></Tipo>"), 13, "<Tipo>" + text.toStdString() + "</Tipo>");
        testsupport::Workspace ws;
        ws.writeProposal(proposalFile(xml));
        TablePair pair;
        ws.provider.open(pair);
        // Fields the items table has are read from it; all others are read from the header.
        const Table &table =
            pair.items().fieldIndex(field.toStdString()) >= 0 ? pair.items() : pair.header();
        QCOMPARE(valueText(table.value(field.toStdString())), value);
    }

    void filesFromOtherToolsLoadAndSave_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("indented, text on its own lines")
            << "indented.xml"
            << QStringList{"Nome=Papelaria Central Ltda",
                           "Tipo=J",
                           "Cidade=Santa Rita",
                           "Modalidade=Pregão",
                           "1.Item=1",
                           "1.Un=UN",
                           "1.InformarMarca=V",
                           "2.InformarMarca=F",
                           "2.Qtde=2.5",
                           "1.DescProd=Caneta esferográfica azul, corpo sextavado transparente, "
                           "ponta média 1.0 mm, caixa com 50 unidades"};
        QTest::newRow("Base64 in lines of 64 characters")
            << "base64_64_columns.xml"
            << QStringList{"1.DescProd=Papel sulfite A4 (210 x 297 mm), gramatura 75 g/m², alvura "
                           "mínima de 90%, pacote com 500 folhas; embalagem resistente à "
                           "umidade.\r\nEntrega em caixas de 10 pacotes.",
                           "1.Un=PCT"};
        QTest::newRow("internal DTD: entities and default attributes")
            << "internal_dtd.xml"
            << QStringList{"Nome=Comercial Boa Vista Ltda",
                           "Tipo=J",
                           "Cidade=Boa Vista",
                           "Entidade=Prefeitura de Boa Vista",
                           "Modalidade=Pregão",
                           "PrazoEntrega=15 dias",
                           "ValidadeProposta=null",
                           "1.InformarMarca=V",
                           "1.DescProd=Lápis preto nº 2",
                           "2.Item=2",
                           "2.Qtde=5",
                           "2.DescProd=Borracha branca"};
        QTest::newRow("latin-1, as Python names it")
            << "latin1_python.xml"
            << QStringList{"Nome=Distribuidora São João Ltda", "Cidade=Maringá",
                           "1.DescProd=Café torrado e moído, embalagem de 500 g", "1.Un=PCT"};
    }
    void filesFromOtherToolsLoadAndSave()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        testsupport::Workspace ws;
        // The fixture is copied into the workspace as the proposal file. Each expected line needs
        // only to be among the loaded values.
        ws.writeProposal(readFile(testsupport::fixture("foreign/" + file.toStdString())));
        TablePair pair;
        ws.provider.open(pair);
        QStringList loaded = tableValues(pair);
        for (const QString &e : expected)
            QVERIFY2(loaded.contains(e), qPrintable(e + " not in " + loaded.join(" | ")));

        // Saved, the file gives the same tables; saved again, the same bytes.
        const std::string first = saveComplemento(ws, pair, "Sala 1");
        QCOMPARE(first.find("<!"), std::string::npos); // no DOCTYPE, no comment
        TablePair reread;
        ws.provider.open(reread);
        // The reread tables must equal the first load with only Complemento changed.
        loaded.replace(loaded.indexOf("Complemento="), "Complemento=Sala 1");
        QCOMPARE(tableValues(reread), loaded);
        // A second save with another Complemento, put back to "Sala 1", must give the first save's
        // bytes, so saving a saved file changes nothing else.
        std::string second = saveComplemento(ws, pair, "Sala 2");
        second.replace(second.find("Sala 2"), 6, "Sala 1");
        QCOMPARE(second, first);
    }

    void externalDeclarationsStayUnread_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("external DTD") << "external_dtd.xml";
        QTest::newRow("external parameter entity") << "external_parameter_entity.xml";
    }
    void externalDeclarationsStayUnread()
    {
        QFETCH(QString, file);
        testsupport::Workspace ws;
        // The fixture is opened where it lies, not copied. Any "LEAKED" among the values would
        // mean an external declaration was read.
        ws.provider.configure(ws.dir(), testsupport::fixture("foreign/" + file.toStdString()));
        TablePair pair;
        ws.provider.open(pair);
        const QStringList values = tableValues(pair);
        QVERIFY(values.contains("Nome=ACME"));
        QVERIFY2(!values.join(' ').contains("LEAKED"), qPrintable(values.join(' ')));
    }

    void textIsCutToWidthAndHeldInWindows1252()
    {
        testsupport::Workspace ws;
        // A 100-character Entidade comes back as 78 characters, its width, so none of the trailing
        // digits survives.
        const std::string entidade = std::string(90, 'E') + "0123456789";
        ws.writeProposal(proposalFile(propostaXml({}, "Ação €ŠЖ  ", entidade)));
        TablePair pair;
        ws.provider.open(pair);
        QCOMPARE(pair.header().asString(fields::Entidade), std::string(78, 'E'));
        // "Ж" has no Windows-1252 form; trailing spaces go when stored.
        QCOMPARE(pair.header().asString(fields::Nome), std::string("A\xe7\xe3o \x80\x8a?"));
    }

    void descriptionsTravelInBase64()
    {
        // The description bytes are already Windows-1252 and hold a CRLF. Its Base64 is wrapped
        // every 76 characters with CRLF and must still load to the same bytes.
        const std::string desc = "Caf\xe9 em p\xf3\r\nLinha 2 " + std::string(120, 'x');
        const std::string b64 = base64Encode(desc);
        std::string wrapped;
        for (size_t i = 0; i < b64.size(); i += 76)
            wrapped += b64.substr(i, 76) + "\r\n";
        ItemSpec lines = item("1");
        lines.descBase64 = wrapped;
        ItemSpec empty = item("2");
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({lines, empty})));
        TablePair pair;
        ws.provider.open(pair);
        QCOMPARE(pair.items().value(fields::DescProd).asBytes(), desc);
        pair.items().next();
        // An item without a description loads as null, not as empty bytes.
        QVERIFY(pair.items().isNull(fields::DescProd));

        pair.header().setText(fields::Nome, "x");
        pair.header().post();
        ws.provider.applyUpdates(pair);
        // The save writes the Base64 on one line, without the wrapping the file had.
        QVERIFY(readFile(path).find("<DescProd>" + b64 + "</DescProd>") != std::string::npos);
    }

    void textsOverTenMillionBytesLoadAndSave()
    {
        // A long description: its Base64 text is one node of 12 MB.
        std::string desc(9'000'000, 'x');
        // A letter every 97 bytes makes the content vary along its length, so a cut or shifted
        // text would not compare equal.
        for (size_t i = 0; i < desc.size(); i += 97)
            desc[i] = static_cast<char>('A' + i % 26);
        ItemSpec long_ = item("1");
        long_.descBase64 = base64Encode(desc);
        // 9,000,000 bytes encode to 12,000,000 Base64 characters in a single text node.
        QVERIFY(long_.descBase64.size() > 10'000'000);
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({long_, item("2")})));
        TablePair pair;
        ws.provider.open(pair);
        QCOMPARE(pair.items().value(fields::DescProd).asBytes().size(), desc.size());
        QVERIFY(pair.items().value(fields::DescProd).asBytes() == desc);

        // Any change makes the save write; the description must come back as the same one-line
        // Base64.
        pair.items().setFloat(fields::Valor, 2);
        QVERIFY(ws.provider.applyUpdates(pair).failures.empty());
        QVERIFY(readFile(path).find("<DescProd>" + long_.descBase64 + "</DescProd>") !=
                std::string::npos);
    }

    void saveWritesTheWholeFileInCanonicalForm()
    {
        // Odd but readable forms: Item "007", Qtde "1,5", Valor "2.50", a non-numeric total,
        // IdItem "0042" and a unit longer than its width.
        ItemSpec odd = item("007", "1,5");
        odd.valor = "2.50";
        odd.valorTotal = "abc";
        odd.idItem = "0042";
        odd.un = "UNIDADES";
        testsupport::Workspace ws;
        // Around the proposal the file has a standalone attribute, a comment, a versao attribute
        // and an unknown Extra element. The insert position is taken from an empty proposal, which
        // fits only while the text before <Fornecedor> does not depend on the items.
        const std::string original =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<!-- comentário -->\n<Licitacao versao=\"2\">\n  " +
            propostaXml({odd}).insert(propostaXml({}).find("<Fornecedor>"), "<Extra>x</Extra>") +
            "\n</Licitacao>\n";
        const std::string written = saveAfterNameChange(ws, original);

        ItemSpec canonical = item("7", "1");
        canonical.valor = "2.5";
        canonical.idItem = "42";
        canonical.un = "UNIDADE";
        // The written file is the whole canonical form: 7, 1, 2.5, 42 and the unit cut to UNIDADE.
        // The comment, Extra, versao and standalone are gone, and the declaration names UTF-8.
        QCOMPARE(written, proposalFile(propostaXml({canonical}, "ACME"), Utf8Decl));
    }

    void saveRebuildsMissingPartsAndDropsEmptyLists()
    {
        testsupport::Workspace ws;
        // The first Proposta has only Id="3"; the second has only an Itens with IdItem="5".
        const std::string written =
            saveAfterNameChange(ws, "<Licitacao><Proposta Id=\"3\"/><Proposta><Itens "
                                    "IdItem=\"5\"/></Proposta></Licitacao>");
        // No declaration before: one without encoding now, UTF-8 content.
        std::string expectedFirst = propostaXml({}, "ACME", "");
        // Rebuilt, the first proposal keeps its Id of 3 and gets every part propostaXml writes,
        // with empty attributes where propostaXml would give values.
        expectedFirst.replace(expectedFirst.find("Id=\"7\""), 6, "Id=\"3\"");
        for (const char *attr :
             {"NumeroEdital=\"12/2026\"", "Modalidade=\"Pregão\"", "ValidadeProposta=\"60\"",
              "PrazoProposta=\"10/01/2027\"", "PrazoEntrega=\"30 dias\""}) {
            std::string a = attr;
            std::string emptied = a.substr(0, a.find('=') + 1) + "\"\"";
            expectedFirst.replace(expectedFirst.find(a), a.size(), emptied);
        }
        // rfind(…, 0) == 0 tests that the file starts with this text. The source had no
        // declaration, so the new one names no encoding.
        QVERIFY(written.rfind("<?xml version=\"1.0\"?>\n<Licitacao>" + expectedFirst, 0) == 0);
        // The lone Itens gets its prod and an empty Item.
        QVERIFY(written.find("<Itens IdItem=\"5\"><prod><Item></Item>") != std::string::npos);
        // There is no second Itens anywhere, so the first proposal, having no items, gets no empty
        // list.
        QCOMPARE(written.find("<Itens", written.find("<Itens") + 1), std::string::npos);
    }

    // The declaration is written back with double quotes and the encoding name spelled as the file
    // spelled it, and the name is stored in that encoding. With no encoding named, the content is
    // UTF-8 and standalone is dropped.
    void saveKeepsTheDeclaredEncoding_data()
    {
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("writtenDeclaration");
        QTest::addColumn<QByteArray>("encodedName"); // how "Ação" must come out
        QTest::newRow("ISO-8859-1") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
                                    << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
                                    << QByteArray("A\xe7\xe3o");
        QTest::newRow("windows-1252 as written")
            << QByteArray("<?xml version='1.0' encoding='windows-1252'?>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>")
            << QByteArray("A\xe7\xe3o");
        // Names other programs write for the same code pages.
        for (const char *name :
             {"latin-1", "ISO-LATIN-1", "latin1", "windows1252", "cp-1252", "x-cp1252", "CP1252"}) {
            QTest::newRow(name) << QByteArray("<?xml version='1.0' encoding='") + name + "'?>"
                                << QByteArray("<?xml version=\"1.0\" encoding=\"") + name + "\"?>"
                                << QByteArray("A\xe7\xe3o");
        }
        // Here the name's letters come out in that encoding's own bytes, which differ from
        // Windows-1252.
        QTest::newRow("x-mac-roman")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-mac-roman\"?>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-mac-roman\"?>")
            << QByteArray("A\x8d\x8bo");
        QTest::newRow("utf-8 lower case")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>")
            << QByteArray("A\xc3\xa7\xc3\xa3o");
        QTest::newRow("no encoding named")
            << QByteArray("<?xml version=\"1.0\" standalone=\"no\"?>")
            << QByteArray("<?xml version=\"1.0\"?>") << QByteArray("A\xc3\xa7\xc3\xa3o");
    }
    void saveKeepsTheDeclaredEncoding()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, writtenDeclaration);
        QFETCH(QByteArray, encodedName);
        testsupport::Workspace ws;
        std::string body = "<Licitacao>" + propostaXml({item("1")}) + "</Licitacao>";
        // Write the body in the declared encoding (all its text is ASCII).
        const std::string written =
            saveAfterNameChange(ws, declaration.toStdString() + body, "A\xc3\xa7\xc3\xa3o");
        // The written file must begin with the rewritten declaration, then a line break and
        // Licitacao.
        QVERIFY(written.rfind(writtenDeclaration.toStdString() + "\n<Licitacao>", 0) == 0);
        QVERIFY(written.find("<Nome>" + encodedName.toStdString() + "</Nome>") !=
                std::string::npos);
        // Attributes keep accented text as text, not as character references.
        QVERIFY(written.find("&#") == std::string::npos);
    }

    // Where the file's encoding lacks a character of the typed name, the save writes a decimal
    // character reference instead of a substitute.
    void unrepresentableCharactersBecomeReferencesNotLoss_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("nome");
        // Characters of the tables' code page that the file's encoding lacks.
        QTest::newRow("ISO-8859-1") << "ISO-8859-1"
                                    << "Preço €" << QByteArray("Pre\xe7o &#8364;");
        // US-ASCII lacks even the accented letter, so that becomes a reference too.
        QTest::newRow("US-ASCII") << "US-ASCII"
                                  << "Preço €" << QByteArray("Pre&#231;o &#8364;");
        QTest::newRow("x-mac-roman") << "x-mac-roman"
                                     << "Preço Š" << QByteArray("Pre\x8do &#352;");
        // Letters a system converter would write as their look-alikes ("S").
        QTest::newRow("cp850") << "cp850"
                               << "Preço Š €" << QByteArray("Pre\x87o &#352; &#8364;");
    }
    void unrepresentableCharactersBecomeReferencesNotLoss()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, typed);
        QFETCH(QByteArray, nome);
        testsupport::Workspace ws;
        // The body in plain ASCII, which every one of these encodings holds.
        std::string body = propostaXml({item("1")});
        // The same replacement asciiBody makes, so the body is plain ASCII.
        body.replace(body.find("\xc3\xa3"), 2, "&#227;");
        const std::string written =
            saveAfterNameChange(ws,
                                "<?xml version=\"1.0\" encoding=\"" + encoding.toStdString() +
                                    "\"?><Licitacao>" + body + "</Licitacao>",
                                typed.toStdString());
        QVERIFY(written.find("<Nome>" + nome.toStdString() + "</Nome>") != std::string::npos);
        TablePair pair;
        ws.provider.open(pair);
        // Read back, the name equals the typed text in Windows-1252, so nothing was lost.
        QCOMPARE(pair.header().asString(fields::Nome), utf8ToCp1252(typed.toStdString()));
    }

    void aSaveNeverWritesAFileThatCannotBeReadBack()
    {
        // UTF-7 reads plain ASCII as itself, so the file loads; written in
        // UTF-7 it would start "+ADw-?xml", which no reader opens.
        testsupport::Workspace ws;
        const std::string original =
            proposalFile(asciiBody(), "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n");
        const std::string path = ws.writeProposal(original);
        TablePair pair;
        ws.provider.open(pair);
        pair.header().setText(fields::Nome, "ACME");
        pair.header().post();
        QString msg;
        try {
            // Should the save not throw, msg stays empty and the check below fails.
            ws.provider.applyUpdates(pair);
        } catch (const Error &e) {
            msg = QString::fromStdString(e.what());
        }
        // The message must name the refused encoding and say that nothing was saved.
        QVERIFY2(msg.contains(QString::fromUtf8(
                     "declara a codificação \"UTF-7\", na qual o programa não grava")),
                 qPrintable(msg));
        QVERIFY(msg.contains(QString::fromUtf8("Nada foi gravado")));
        // The refused save leaves the file byte for byte as it was and keeps the one change
        // pending for a later try.
        QCOMPARE(readFile(path), original);
        QCOMPARE(pair.header().changeCount(), 1);
    }

    void everyEncodingTheReaderTakesIsWrittenReadablyOrRefused()
    {
        // Every name iconv knows, and the built-in ones: a file declaring it,
        // in ASCII and in the encoding's own bytes, either does not load, or
        // the writer refuses it, or what the writer gives loads again with
        // the typed name. (Writing the bytes, not saving, keeps a thousand
        // saves' flushes out of the test.)
#ifdef _WIN32
        QStringList names;
        for (const auto &codePage : CodePages)
            names << codePage.first;
        const int least = 12; // most of the names, in one form or both
#else
        // Elsewhere the list comes from iconv -l; with no list, the slot is skipped.
        QProcess iconv;
        iconv.start("iconv", {"-l"});
        if (!iconv.waitForFinished() || iconv.exitCode() != 0)
            QSKIP("iconv -l lists no encodings here");
        // Names are split on commas and white space, and trailing slashes in the listing are
        // removed.
        QStringList names = QString::fromLatin1(iconv.readAllStandardOutput())
                                .split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts);
        for (QString &n : names)
            n.remove(QRegularExpression("/+$"));
        const int least = 500;
#endif
        // Built-in names are added whether or not iconv lists them, and duplicates are then
        // removed.
        names << "UTF-8"
              << "UTF-16"
              << "ISO-8859-1"
              << "latin-1"
              << "windows-1252"
              << "US-ASCII";
        names.removeDuplicates();
        int loaded = 0, written = 0;
        QStringList refused, broken;
        testsupport::Workspace ws;
        for (const QString &name : names) {
            const std::string declared = "<?xml version=\"1.0\" encoding=\"" + name.toStdString() +
                                         "\"?>\n<Licitacao>" + asciiBody() + "</Licitacao>\n";
            // Each name is tried in ASCII form, and also in the encoding's own bytes when iconv
            // gives something different.
            std::vector<std::string> forms{declared};
            // iconv may not write the encoding, or write ASCII as it is.
            if (const std::string own = inEncoding(declared, name.toStdString());
                !own.empty() && own != declared)
                forms.push_back(own);
            for (const std::string &bytes : forms) {
                ws.writeProposal(bytes);
                TablePair pair;
                try {
                    // A form that does not load is skipped and counts toward nothing.
                    ws.provider.open(pair);
                } catch (const Error &) {
                    continue;
                }
                ++loaded;
                pair.header().setText(fields::Nome, "A\xe7\xe3o");
                pair.header().post();
                std::string saved;
                try {
                    // writeText returns the text a save would write in the named encoding, without
                    // touching the file.
                    saved = ws.provider.writeText(pair.data(), name.toStdString());
                } catch (const Error &e) {
                    // A refusal must carry the writer's "não grava" message; any other error is
                    // recorded as broken, and either way the name counts as refused.
                    if (!QString::fromStdString(e.what()).contains(QString::fromUtf8("não grava")))
                        broken << name + ": " + e.what();
                    refused << name;
                    continue;
                }
                ws.writeProposal(saved);
                TablePair back;
                try {
                    ws.provider.open(back);
                    // Written and loaded again, the name must equal the typed Windows-1252 bytes.
                    if (back.header().asString(fields::Nome) != "A\xe7\xe3o")
                        broken << name + ": the name came back as " +
                                      QString::fromStdString(back.header().asString(fields::Nome));
                    ++written;
                } catch (const Error &e) {
                    broken << name + ": the written file does not load: " + e.what();
                }
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join("\n")));
        QVERIFY(refused.contains("UTF-7"));
        // Both the loaded and the written counts must exceed least; only written is printed on
        // failure.
        QVERIFY2(loaded > least && written > least, qPrintable(QString::number(written)));
    }

    void utf16FilesComeBackInUtf16()
    {
        testsupport::Workspace ws;
        const QString text = QString::fromStdString("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                                    "<Licitacao>" +
                                                    propostaXml({item("1")}) + "</Licitacao>");
        // A little-endian byte order mark, followed by the text's UTF-16 units as they lie in
        // memory.
        QByteArray utf16("\xff\xfe", 2);
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        const std::string written =
            saveAfterNameChange(ws, utf16.toStdString(), "A\xc3\xa7\xc3\xa3o");
        QVERIFY(written.size() > 2);
        // The writer may choose either byte order; the mark tells which, and big-endian text is
        // put together by hand.
        const bool littleEndian = written[0] == '\xff' && written[1] == '\xfe';
        const bool bigEndian = written[0] == '\xfe' && written[1] == '\xff';
        QVERIFY(littleEndian || bigEndian);
        QString back =
            littleEndian
                ? QString::fromUtf16(reinterpret_cast<const char16_t *>(written.data() + 2),
                                     (written.size() - 2) / 2)
                : QString();
        if (bigEndian) {
            for (size_t i = 2; i + 1 < written.size(); i += 2)
                back += QChar((static_cast<unsigned char>(written[i]) << 8) |
                              static_cast<unsigned char>(written[i + 1]));
        }
        QVERIFY(back.startsWith("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
        // The accented name must appear in the decoded text, not as a reference.
        QVERIFY(back.contains(QString::fromUtf8("<Nome>Ação</Nome>")));
        TablePair pair;
        ws.provider.open(pair);
        QCOMPARE(pair.header().asString(fields::Nome), std::string("A\xe7\xe3o"));
    }

    void controlCharactersCannotBreakTheFile()
    {
        testsupport::Workspace ws;
        // The literal is split so that b is not read as a further hex digit of \x01.
        const std::string written = saveAfterNameChange(ws, proposalFile(propostaXml({item("1")})),
                                                        "a\x01"
                                                        "b\tc\rd\ne");
        // \x01 becomes '?', tab and line feed stay literal, and the carriage return becomes &#13;,
        // since an XML parser turns a literal CR into a line feed.
        QVERIFY(written.find("<Nome>a?b\tc&#13;d\ne</Nome>") != std::string::npos);
        TablePair pair;
        ws.provider.open(pair);
        // The reference brings the carriage return back on load.
        QCOMPARE(pair.header().asString(fields::Nome), std::string("a?b\tc\rd\ne"));
    }

    void decimalsAreWrittenWithSixteenDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Values are written with 16 significant digits, so noise in the 17th vanishes: 0.1 + 0.2
        // prints 0.3, and 100 / 3 prints 33.33333333333334. Very small and large values take an
        // exponent of at least two digits.
        QTest::newRow("binary noise") << 37.035000000000004 << "37.035";
        QTest::newRow("sum") << 0.1 + 0.2 << "0.3";
        QTest::newRow("third") << 100.0 / 3 << "33.33333333333334";
        QTest::newRow("small") << 0.00001 << "1e-05";
        QTest::newRow("large") << 1e16 << "1e+16";
        QTest::newRow("negative") << -7.25 << "-7.25";
    }
    void decimalsAreWrittenWithSixteenDigits()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({item("1")})));
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, value);
        ws.provider.applyUpdates(pair);
        QVERIFY(readFile(path).find("<Valor>" + text.toStdString() + "</Valor>") !=
                std::string::npos);
    }

    void aReadTellsItsProgressAndStopsWhenAsked()
    {
        testsupport::Workspace ws;
        std::vector<ItemSpec> items;
        // 3000 items give the read enough work for a watcher to see it move.
        for (int i = 1; i <= 3000; ++i)
            items.push_back(item(std::to_string(i)));
        ws.writeProposal(proposalFile(propostaXml(items)));
        // Each step ends where the next begins: the parse, then the mapping
        // through the items, then the tables' content.
        ReadProgress steps;
        // Parse first, then the mapping on the parsed document, sharing one ReadProgress; each
        // stage must stop at its own constant.
        const xml::DocPtr doc = xml::parseFile(ws.provider.xmlDataFile, {}, &steps);
        QCOMPARE(steps.percent(), readsteps::ParseEnd);
        MappingDocument::load(ws.provider.transformReadFile).toPacket(doc.get(), &steps);
        QCOMPARE(steps.percent(), readsteps::MappingEnd);

        // Watched from another thread, as the window does: forward only, to 100.
        ReadProgress progress;
        std::atomic<bool> reading{true};
        std::vector<int> seen;
        // Records each percent that differs from the last one seen, polling without pause while
        // reading is true.
        std::thread watcher([&] {
            while (reading.load())
                if (const int p = progress.percent(); seen.empty() || seen.back() != p)
                    seen.push_back(p);
        });
        const ProposalContent data = ws.provider.read(&progress);
        reading.store(false);
        watcher.join();
        QCOMPARE(data.records.at(0).items.size(), size_t(3000));
        QCOMPARE(progress.percent(), 100);
        // A sorted list means the percent never went back.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));

        // A stop asked for ends the read with its own message...
        ReadProgress stopped;
        // A stop asked for before the read starts ends it with stoppedMessage.
        stopped.requestStop();
        QCOMPARE(testsupport::errorOf([&] { ws.provider.read(&stopped); }),
                 std::string(ReadProgress::stoppedMessage()));
        // ...also while the read waits for another program's save.
        const SaveLock lock(ws.provider.xmlDataFile, SaveLock::DefaultWait);
        QVERIFY(lock.held());
        ws.provider.readWait = std::chrono::seconds(60);
        ReadProgress waiting;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            waiting.requestStop();
        });
        QElapsedTimer clock;
        clock.start();
        const std::string error = testsupport::errorOf([&] { ws.provider.read(&waiting); });
        stopper.join();
        QCOMPARE(error, std::string(ReadProgress::stoppedMessage()));
        // Well under five seconds shows that the stop, sent after 200 ms, ended the wait rather
        // than readWait.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_APPLESS_MAIN(TestProposalFile)
#include "test_proposal_file.moc"
