// The streamed read and the packet-free write against the way through the
// file's tree and the data packet: the same content, the same bytes, the
// same errors, for the fixtures, odd files and replaced mapping documents.
#include "proposal/base/error.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/exchange/mapping_document.h"
#include "proposal/exchange/proposal_reading.h"
#include "proposal/tables/field_names.h"
#include "proposal/xml/xml_writer.h"
#include "resources/embedded.h"
#include "tests/testsupport.h"

#include <QDirIterator>
#include <QtTest>

#include <functional>
#include <optional>

using namespace orcavix;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;

namespace {

// What a read gives, as text: the encoding and the content's packet, or the error.
std::string outcome(const std::function<std::optional<ProposalRead>()> &read)
{
    // Errors are folded into the returned text, so comparing two outcomes checks that both reads
    // fail with the same message, not merely that both fail.
    try {
        const std::optional<ProposalRead> r = read();
        // An empty result becomes a fixed marker; the tests accept it from the streamed read only
        // where the file or mapping is expected not to stream.
        if (!r)
            return "(through the tree)";
        // The content is compared through its packet text, so a difference in any field, row or
        // nesting shows up; "(none)" stands for a read that reported no encoding.
        return "encoding " + r->encoding.value_or("(none)") + "\n" +
               writePacketText(writePacket(r->data));
    } catch (const Error &e) {
        return std::string("error: ") + e.what();
    }
}

std::string throughTree(const testsupport::Workspace &ws)
{
    return outcome([&] {
        return readProposalThroughTree(ws.provider.xmlDataFile, ws.provider.transformReadFile, {});
    });
}

std::string streamed(const testsupport::Workspace &ws)
{
    return outcome([&] {
        return readProposalStreamed(ws.provider.xmlDataFile, ws.provider.transformReadFile, {});
    });
}

// readProposal is the reading the program takes; every test requires it to give exactly the tree's
// outcome.
std::string chosen(const testsupport::Workspace &ws)
{
    return outcome(
        [&] { return readProposal(ws.provider.xmlDataFile, ws.provider.transformReadFile, {}); });
}

// The embedded mapping document with one piece of text replaced.
std::string replaced(std::string_view document, const std::string &from, const std::string &to)
{
    // Only the first occurrence of 'from' is replaced, in a copy of the document.
    std::string text(document);
    const size_t at = text.find(from);
    // Throwing when the text is absent keeps a row from silently checking the unchanged mapping
    // once the embedded document's wording moves.
    if (at == std::string::npos)
        throw std::runtime_error("not in the mapping document: " + from);
    text.replace(at, from.size(), to);
    return text;
}

std::string withFornecedor(const std::string &fornecedor, const std::string &rest = "")
{
    // The supplier fragment comes first and 'rest' after it, inside one proposal with Entidade "E"
    // and Id "1".
    return proposalFile("<Proposta Entidade=\"E\" Id=\"1\">" + fornecedor + rest + "</Proposta>");
}

// levels counts the nested <b> elements: deepText(2) puts "<b><b>x</b></b>" inside Nome, so the
// whole depth also includes the enclosing proposal, Fornecedor and Nome elements.
std::string deepText(int levels)
{
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<b>";
        close += "</b>";
    }
    return withFornecedor("<Fornecedor><Nome>" + open + "x" + close + "</Nome></Fornecedor>");
}

// Several proposals and items, for the mapping variants.
std::string sampleFile()
{
    // The two items vary a Base64 description, a comma decimal, an empty argument and a brand, so
    // each mapping variant meets encoded text, decimals and blanks.
    ItemSpec a = item("1", "2", "3.5", "7");
    a.descBase64 = "RGVzY3Jpw6fDo28=";
    ItemSpec b = item("2", "1,5", "", "4");
    b.marca = "Acme";
    // Two proposals, the first with two items and the second with one, so both proposal rows and
    // nested item rows repeat.
    return proposalFile(propostaXml({a, b}, "Um") + propostaXml({item("3")}, "Dois", "Outra"));
}

} // namespace

// QTEST_APPLESS_MAIN creates no application object, as nothing here needs one.
class TestStreamedRead : public QObject
{
    Q_OBJECT

private slots:
    // Every file reads to the same content or fails with the same message;
    // files without a document type declaration are read streamed.
    void filesReadAsThroughTheTree_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("streams");
        // Every .xml under the fixtures folder, searched recursively, becomes a row; a fixture is
        // expected to stream exactly when its bytes contain no "<!DOCTYPE".
        QDirIterator it(QString::fromStdString(testsupport::fixture("")), {"*.xml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const std::string path = it.next().toStdString();
            const std::string bytes = testsupport::readFile(path);
            // The row name starts at "fixtures", so it stays the same wherever the source tree
            // lives.
            QTest::newRow(path.substr(path.find("fixtures")).c_str())
                << QByteArray::fromStdString(bytes)
                << (bytes.find("<!DOCTYPE") == std::string::npos);
        }
        // Hand-made rows stream unless the third argument says otherwise; they cover XML forms the
        // fixtures may lack.
        auto row = [](const char *name, const std::string &bytes, bool streams = true) {
            QTest::newRow(name) << QByteArray::fromStdString(bytes) << streams;
        };
        row("namespace prefixes",
            "<l:Licitacao xmlns:l=\"urn:l\"><l:Proposta Entidade=\"A\" l:Id=\"3\">"
            "<l:Fornecedor><l:Nome>N</l:Nome></l:Fornecedor><l:Itens IdItem=\"4\"><l:prod>"
            "<l:Item>5</l:Item></l:prod></l:Itens></l:Proposta></l:Licitacao>");
        row("references, CDATA and comments",
            withFornecedor("<Fornecedor><Nome>a &amp; <![CDATA[<b>]]>c<!-- x -->d&#233;</Nome>"
                           "<Tipo>&lt;&#38;&gt;</Tipo></Fornecedor>"));
        row("references in attributes",
            proposalFile("<Proposta Entidade=\"A &amp; B &#38; &lt;C&gt;&#10;&#9;x\" Id=\" 1\" "
                         "NumeroEdital=\"a\nb\tc\"/>"));
        row("layout white space and inner elements",
            withFornecedor("<Fornecedor>\n  <Nome>\n    Ab<i>cd</i> ef\n  </Nome>\n  <Tipo>  "
                           "</Tipo>\n<Endereco>\n\n</Endereco></Fornecedor>"));
        // The first Fornecedor lacks Nome and later ones have it, so both readers must agree on
        // which element fills each field when several could.
        row("the first path that reaches",
            withFornecedor("<Fornecedor><Tipo>T</Tipo></Fornecedor>",
                           "<Itens IdItem=\"1\"><prod><Item>1</Item></prod></Itens>"
                           "<Fornecedor><Nome>Segundo</Nome><Tipo>T2</Tipo></Fornecedor>"
                           "<Fornecedor><Nome>Terceiro</Nome></Fornecedor>"));
        // Itens inside Grupo, Itens without IdItem, Itens nested in Itens and an IdItem of "x"
        // check that both readers take the same elements as items.
        row("items among other elements",
            withFornecedor("<Fornecedor/>",
                           "<Grupo><Itens IdItem=\"9\"/></Grupo><Itens IdItem=\"1\"><prod>"
                           "<Item>1</Item><Item>2</Item></prod><prod><Qtde>3</Qtde></prod>"
                           "</Itens><Outro/><Itens><Itens IdItem=\"8\"/></Itens>"
                           "<Itens IdItem=\"x\"><prod><Valor>1.5</Valor></prod></Itens>"));
        row("proposals among other elements",
            "<Licitacao><Outro><Proposta Id=\"9\"/></Outro><Proposta Id=\"1\"><Proposta "
            "Id=\"2\"/></Proposta><x/><Proposta Id=\"3\"/></Licitacao>");
        row("another root", "<Outra><Licitacao><Proposta Id=\"1\"/></Licitacao></Outra>");
        row("no proposal", "<Licitacao><Outro/></Licitacao>");
        row("texts beyond their fields",
            withFornecedor("<Fornecedor><Estado>" + std::string(40, 'e') + "</Estado></Fornecedor>",
                           "<Itens><prod><Un>unidade grande</Un><InformarMarca>VV</InformarMarca>"
                           "</prod></Itens>"));
        row("a description that is not Base64",
            withFornecedor("", "<Itens><prod><DescProd>@@@</DescProd></prod></Itens>"));
        // Cutting the sample at half its length ends the file inside the document, so both readers
        // must report the same error.
        row("a truncated file", sampleFile().substr(0, sampleFile().size() / 2));
        row("mismatched tags", withFornecedor("<Fornecedor><Nome></Tipo></Fornecedor>"));
        row("an undeclared entity", withFornecedor("<Fornecedor><Nome>&x;</Nome></Fornecedor>"));
        // The row names mark 300 levels as too deep and 200 as allowed; whatever the limit, both
        // readers must give the same content or the same message.
        row("elements nested too deeply", deepText(300));
        row("elements nested deeply", deepText(200));
        row("an empty file", "");
        row("Latin-1",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Licitacao><Proposta "
            "Entidade=\"S\xe3o "
            "Jos\xe9\"><Fornecedor><Nome>Jo\xe3o</Nome></Fornecedor></Proposta></Licitacao>");
        // The length, 24, is given because the literal holds NUL bytes, which would end a
        // conversion from a plain C string early.
        row("UTF-16 with a byte order mark",
            std::string("\xff\xfe<\0L\0i\0c\0i\0t\0a\0c\0a\0o\0/\0>\0", 24));
        // This is the one hand-made row not expected to stream: the declaration defines an entity
        // used in Nome.
        row("a document type declaration",
            "<!DOCTYPE Licitacao [<!ENTITY n \"Nome\">]><Licitacao><Proposta><Fornecedor>"
            "<Nome>&n;</Nome></Fornecedor></Proposta></Licitacao>",
            false);
    }
    void filesReadAsThroughTheTree()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, streams);
        testsupport::Workspace ws;
        ws.writeProposal(bytes.toStdString());
        const std::string tree = throughTree(ws);
        // The chosen reading must match the tree whichever way it goes internally.
        QCOMPARE(chosen(ws), tree);
        const std::string stream = streamed(ws);
        // Where streaming is expected the outcomes must be equal; otherwise the streamed read may
        // either agree with the tree or decline with the marker, and any other outcome fails.
        if (streams)
            QCOMPARE(stream, tree);
        else if (stream != tree)
            QCOMPARE(stream, std::string("(through the tree)"));
    }

    // A replaced read mapping changes the reading as through the tree:
    // streamed when it only fills rows, through the tree otherwise.
    void replacedReadMappingsReadAsThroughTheTree_data()
    {
        QTest::addColumn<QByteArray>("mapping");
        QTest::addColumn<bool>("streams");
        // Each row replaces one piece of the embedded read mapping; 'streams' says whether the
        // streamed read is expected to handle the resulting mapping.
        const std::string_view doc = embedded::xml_to_datapacket2;
        auto row = [&](const char *name, const std::string &from, const std::string &to,
                       bool streams) {
            QTest::newRow(name) << QByteArray::fromStdString(replaced(doc, from, to)) << streams;
        };
        row("another source for a field", "from=\"\\Fornecedor\\Nome\"",
            "from=\"\\Fornecedor\\Email\"", true);
        row("an attribute source for an item field", "from=\"\\prod\\Item\"", "from=\"@IdItem\"",
            true);
        row("a path naming its start", "from=\"\\prod\\Un\"", "from=\"\\Itens\\prod\\Un\"", true);
        row("two rules into one field", "<Select dest=\"@Tipo\" from=\"\\Fornecedor\\Tipo\"/>",
            "<Select dest=\"@Tipo\" from=\"\\Fornecedor\\Tipo\"/><Select dest=\"@Tipo\" "
            "from=\"@Modalidade\"/>",
            true);
        row("a rule into no field", "<Select dest=\"@Tipo\"", "<Select dest=\"@Nada\"", true);
        row("a proposal's own text", "from=\"\\Fornecedor\\Nome\"", "from=\"\"", true);
        row("the root as the proposal", "from=\"\\Licitacao\\Proposta\"", "from=\"\\Licitacao\"",
            true);
        row("items found deeper", "from=\"\\Itens\"", "from=\"\\Grupo\\Itens\"", true);
        row("no items", "from=\"\\Itens\"", "from=\"\\Nenhum\"", true);
        // The rows expected not to stream change the output's shape beyond filling row fields: an
        // element destination, items with an empty source, rows placed elsewhere and an unknown
        // rule.
        row("an element destination", "dest=\"@Marca\"", "dest=\"Marca\"", false);
        row("items repeating their proposal", "from=\"\\Itens\"", "from=\"\"", false);
        row("rows elsewhere", "dest=\"DATAPACKET\\ROWDATA\\ROW\"", "dest=\"DATAPACKET\\ROWS\\ROW\"",
            false);
        row("an unknown rule", "<Select dest=\"@Tipo\"", "<Choose dest=\"@Tipo\"", false);
    }
    void replacedReadMappingsReadAsThroughTheTree()
    {
        QFETCH(QByteArray, mapping);
        QFETCH(bool, streams);
        bool first = true;
        // The three files are the sample, a proposal whose only Itens sits under Grupo, and an
        // unclosed "<Licitacao>" that cannot be parsed.
        for (const std::string &file :
             {sampleFile(), withFornecedor("<Fornecedor/>", "<Grupo><Itens IdItem=\"3\"/></Grupo>"),
              std::string("<Licitacao>")}) {
            testsupport::Workspace ws;
            ws.writeProposal(file);
            // The replaced mapping overwrites the workspace's read mapping, so all three readings
            // load it.
            testsupport::writeFile(ws.provider.transformReadFile, mapping.toStdString());
            const std::string tree = throughTree(ws);
            QCOMPARE(chosen(ws), tree);
            // A mapping found out while reading may meet a file error first.
            const std::string stream = streamed(ws);
            // On the first file a mapping that needs the tree must be declined; on later files the
            // streamed read may meet the file's own error before it finds out, and then its error
            // must equal the tree's.
            if (streams || (!first && stream == tree))
                QCOMPARE(stream, tree);
            else
                QCOMPARE(stream, std::string("(through the tree)"));
            first = false;
        }
    }

    // The write mapping gives the same bytes from the content as from its packet.
    void writtenAsThroughThePacket_data()
    {
        QTest::addColumn<QByteArray>("mapping");
        // Each row is a whole write mapping: the embedded one, or it with one piece replaced.
        const std::string_view doc = embedded::datapacket_to_xml2;
        QTest::newRow("embedded") << QByteArray::fromStdString(std::string(doc));
        // This row adds a rule reading the packet's metadata field names, which writing straight
        // from the content must reproduce too.
        QTest::newRow("the packet's metadata") << QByteArray::fromStdString(
            replaced(doc, "<Transform Direction=\"ToXml\" DataEncoding=\"UTF-8\">",
                     "<Transform Direction=\"ToXml\" DataEncoding=\"UTF-8\"><Select "
                     "from=\"\\METADATA\\FIELDS\\FIELD@attrname\" dest=\"@Campo\"/>"));
        QTest::newRow("items as proposals") << QByteArray::fromStdString(
            replaced(doc, "from=\"DATAPACKET\\ROWDATA\\ROW\"",
                     "from=\"DATAPACKET\\ROWDATA\\ROW\\Itens\\ROWItens\""));
        QTest::newRow("a row's text")
            << QByteArray::fromStdString(replaced(doc, "from=\"@Marca\"", "from=\"\\\""));
        QTest::newRow("nested rows from the packet's root") << QByteArray::fromStdString(
            replaced(doc, "from=\"Itens\\ROWItens\"", "from=\"\\ROWDATA\\ROW\\Itens\\ROWItens\""));
    }
    void writtenAsThroughThePacket()
    {
        QFETCH(QByteArray, mapping);
        const MappingDocument write =
            MappingDocument::fromText(mapping.toStdString(), "datapacket_to_xml2.xtr");
        // proposalFile("") gives a file holding no proposal, next to the sample and four fixtures
        // below.
        std::vector<std::string> files = {sampleFile(), proposalFile("")};
        for (const char *name : {"tool/three_proposals.xml", "foreign/indented.xml",
                                 "foreign/latin1_python.xml", "report/priced.xml"})
            files.push_back(testsupport::readFile(testsupport::fixture(name)));
        for (const std::string &file : files) {
            testsupport::Workspace ws;
            ws.writeProposal(file);
            const ProposalRead r =
                readProposalThroughTree(ws.provider.xmlDataFile, ws.provider.transformReadFile, {});
            // The left side writes from the read content directly, the right side first builds its
            // packet; the bytes must match, using the encoding the read reported.
            QCOMPARE(writeXmlFile(write.toFile(r.data), r.encoding),
                     writeXmlFile(write.toFile(writePacket(r.data)), r.encoding));
        }
    }

    // A price the file holds with 16 digits, kept in the table with more,
    // still finds its item when changed again: one by one or many at once.
    void decimalsWrittenShorterAreFoundAgain_data()
    {
        QTest::addColumn<int>("changed");
        QTest::newRow("a few items") << 3;
        QTest::newRow("many items") << 40;
    }
    void decimalsWrittenShorterAreFoundAgain()
    {
        QFETCH(int, changed);
        testsupport::Workspace ws;
        std::vector<ItemSpec> items;
        // All 50 items start alike; only the first 'changed' rows are repriced, which covers
        // saving a few items and saving many at once.
        for (int i = 1; i <= 50; ++i)
            items.push_back(item(std::to_string(i), "3", "1"));
        ws.writeProposal(proposalFile(propostaXml(items)));
        TablePair pair;
        ws.provider.open(pair);
        Table &rows = pair.items();
        // reprice sets row r's Valor to price + r, ends editing through checkBrowseMode, saves,
        // and requires the file written with no failures.
        auto reprice = [&](double price) {
            for (int r = 0; r < changed; ++r) {
                rows.moveTo(r);
                rows.setFloat(fields::Valor, price + r);
            }
            rows.checkBrowseMode();
            const SaveResult result = ws.provider.applyUpdates(pair);
            QVERIFY(result.written);
            QCOMPARE(result.failures.size(), size_t(0));
        };
        // 0.1 + 0.2 is written "0.3", and read back as another double.
        reprice(0.1 + 0.2);
        // The second round writes 5, 6, 7 and so on into the same rows, finding each item although
        // the table's old price differs from the file's text.
        reprice(5);
        const ProposalContent saved = ws.provider.read();
        int repriced = 0;
        // fieldIndex gives Valor's column in the saved item values; the count must equal
        // 'changed', so each repriced row holds at least 5 and every other row less.
        for (const ItemRow &row : saved.records.at(0).items)
            repriced += row.values[rows.fieldIndex(fields::Valor)].asFloat() >= 5;
        QCOMPARE(repriced, changed);
    }
};

QTEST_APPLESS_MAIN(TestStreamedRead)
#include "test_streamed_read.moc"
