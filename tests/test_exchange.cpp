// The mapping documents and the file exchange: load and save sequences,
// merging into the file on disk, and every way they can fail.
#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/exchange/mapping_document.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/files/input_files.h"
#include "proposal/tables/field_names.h"
#include "proposal/xml/xml_document.h"
#include "proposal/xml/xml_messages.h"
#include "proposal/xml/xml_writer.h"
#include "resources/embedded.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <functional>
#include <random>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

using namespace orcavix;
using testsupport::errorOf;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Used to build file content where an item already has a brand, either as the starting state or as
// another program's change that a save must not overwrite.
ItemSpec branded(const std::string &number, const std::string &marca)
{
    ItemSpec i = item(number);
    i.marca = marca;
    return i;
}

// Moves the item cursor to the row whose Item is `number`.
void goToItem(TablePair &pair, int number)
{
    // Scans from the first row, so the starting position of the cursor does not matter. On a match
    // it returns with the cursor left on that row, ready for setFloat/setText or reads.
    Table &items = pair.items();
    for (items.first(); !items.eof(); items.next())
        if (items.value(fields::Item).asInteger() == number)
            return;
    // Reached only when the loop ran past the last row. The test is marked failed here, but the
    // caller keeps running with the cursor at eof.
    QTest::qFail("no such item", __FILE__, __LINE__);
}

// Sets XDG_STATE_HOME (unset when empty) and HOME for the lifetime of the object.
class ScopedEnvironment
{
public:
    // The initializer list reads the current HOME and XDG_STATE_HOME, and whether the latter is
    // set at all, before the body changes anything. This lets the destructor tell "unset" apart
    // from "set to an empty value".
    ScopedEnvironment(const std::string &stateHome, const std::string &home)
        : m_stateHome(qgetenv("XDG_STATE_HOME")), m_home(qgetenv("HOME")),
          m_hadStateHome(qEnvironmentVariableIsSet("XDG_STATE_HOME"))
    {
        // An empty stateHome unsets the variable instead of setting it to "". The code under test
        // then has to fall back on HOME, which gives the "home/.local/state" layout seen in
        // RefusingFolder.
        if (stateHome.empty())
            qunsetenv("XDG_STATE_HOME");
        else
            qputenv("XDG_STATE_HOME", QByteArray::fromStdString(stateHome));
        qputenv("HOME", QByteArray::fromStdString(home));
    }
    // Puts back exactly what the constructor found. XDG_STATE_HOME is unset again if it was unset
    // before, rather than left holding the captured empty bytes.
    ~ScopedEnvironment()
    {
        if (m_hadStateHome)
            qputenv("XDG_STATE_HOME", m_stateHome);
        else
            qunsetenv("XDG_STATE_HOME");
        qputenv("HOME", m_home);
    }

private:
    // The values captured at construction, restored by the destructor.
    QByteArray m_stateHome, m_home;
    // Keeps "was unset" apart from "was set to empty", because qgetenv returns an empty array in
    // both cases.
    bool m_hadStateHome;
};

// A proposal file alone in a folder of the workspace ("shared") which, while
// save() runs, refuses new files to an ordinary user; the user's state folder
// is in the workspace too ("state", or "home/.local/state" without
// XDG_STATE_HOME).
class RefusingFolder
{
public:
    // Members are built in declaration order: path and copies first, then the workspace reference,
    // the folder and the environment. The environment stays changed for the object's whole
    // lifetime, and copies follows the same xdgStateHome choice as the environment, so it names
    // the folder the save code will use for its copy.
    RefusingFolder(testsupport::Workspace &ws, const std::string &bytes, bool xdgStateHome = true)
        : path(ws.path("shared/proposta.xml")),
          copies(ws.path(xdgStateHome ? "state/orcavix" : "home/.local/state/orcavix")), m_ws(ws),
          m_folder(ws.path("shared")),
          m_env(xdgStateHome ? ws.path("state") : std::string(), ws.path("home"))
    {
        // The "shared" folder must exist before writeFile can put the proposal into it. It is
        // created writable; it only becomes read-only inside save().
        QDir().mkpath(QString::fromStdString(m_folder));
        writeFile(path, bytes);
        // The provider reads its mapping documents from the workspace folder and the proposal from
        // inside "shared". Every later open() or applyUpdates() on ws.provider therefore works on
        // this file.
        ws.provider.configure(ws.dir(), path);
    }
    // Saves as an ordinary user would; the error, empty when none.
    std::string save(TablePair &pair, SaveResult *result = nullptr)
    {
        ::chmod(m_folder.c_str(), 0555);
        // Stays empty when applyUpdates returns normally, because errorOf yields the message of a
        // thrown error and nothing otherwise.
        std::string error;
        {
            // The scope closes before the folder mode is set back to 0755. Only the save itself
            // runs under AsOrdinaryUser, and the permissions are restored outside it.
            testsupport::AsOrdinaryUser ordinary;
            error = errorOf([&] {
                // The result is copied out only when a pointer was given. When applyUpdates
                // throws, *result keeps whatever the caller put there.
                const SaveResult r = m_ws.provider.applyUpdates(pair);
                if (result)
                    *result = r;
            });
        }
        ::chmod(m_folder.c_str(), 0755);
        // By the time the error is returned, the folder is writable again. Later direct calls to
        // ws.provider.applyUpdates in the same test can therefore create files there.
        return error;
    }

    // Absolute path of the proposal inside "shared", as given to provider.configure.
    const std::string path;
    const std::string copies; // where the copies of the file are kept

private:
    // A reference, so a RefusingFolder must not outlive the Workspace it was built from.
    testsupport::Workspace &m_ws;
    std::string m_folder;
    // Declared last, so it is built last and destroyed first. HOME and XDG_STATE_HOME are restored
    // as soon as the RefusingFolder goes out of scope.
    ScopedEnvironment m_env;
};

// Where a file refers to its entity "big" (about 12.3 MB once expanded:
// 3,000 bytes through six levels of four references each).
enum class BigEntityUse {
    Brands,      // in the Marca of as many items as fit the size
    Attributes,  // in three attributes of as many proposals as fit
    TextAndName, // once in a supplier's Nome, once in the Entidade attribute
    Once,        // in a supplier's Nome alone
};

// A file of about `size` bytes whose every reference alone is well within
// the expansion budget of a document.
std::string amplifiedFile(BigEntityUse use, size_t size)
{
    // e0 is the only literal text: 3,000 copies of 'x'. Every other entity is built from
    // references to it.
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE Licitacao [\n"
                       "<!ENTITY e0 \"" +
                       std::string(3000, 'x') + "\">\n";
    // Each level is four references to the level below. e1 expands to 12,000 bytes, e2 to 48,000,
    // and so on up to e6 at 3,000 × 4^6 = 12,288,000 bytes.
    for (int level = 1; level <= 6; ++level) {
        const std::string below = "&e" + std::to_string(level - 1) + ";";
        file +=
            "<!ENTITY e" + std::to_string(level) + " \"" + below + below + below + below + "\">\n";
    }
    // The internal subset closes and the root element opens. Everything after this is appended as
    // content of Licitacao.
    file += "<!ENTITY big \"&e6;\">\n]>\n<Licitacao>";
    const std::string end = "</Licitacao>\n";
    // These two shapes ignore size and hold a single proposal with item 1. TextAndName puts &big;
    // in both the Nome and the Entidade attribute; Once puts &big; in the Nome only, with "P" in
    // the attribute.
    if (use == BigEntityUse::TextAndName || use == BigEntityUse::Once)
        return file + propostaXml({item("1")}, "&big;", use == BigEntityUse::Once ? "P" : "&big;") +
               end;
    // Each empty Proposta element is 68 bytes and makes three references. Elements are appended
    // until the file plus its closing tag reaches size, so the result can overshoot size by up to
    // one element.
    if (use == BigEntityUse::Attributes) {
        while (file.size() + end.size() < size)
            file += "<Proposta Entidade=\"&big;\" NumeroEdital=\"&big;\" Modalidade=\"&big;\"/>";
        return file + end;
    }
    // A single proposal with a supplier, so that every following Itens element belongs to it.
    file += "<Proposta><Fornecedor><Nome>N</Nome></Fornecedor>";
    // IdItem and Item both take n, counting from 1. The loop checks the size before each append,
    // so the last item can push the file slightly past size.
    for (int n = 1; file.size() + end.size() < size; ++n)
        file += "<Itens IdItem=\"" + std::to_string(n) + "\"><prod><Item>" + std::to_string(n) +
                "</Item><Marca>&big;</Marca></prod></Itens>";
    return file + "</Proposta>" + end;
}

// Whether the reason of a parse error message holds libxml2's English (the
// frame around it is fixed in English).
bool soundsEnglish(const QString &message)
{
    // Only the reason is tested. The Portuguese frame is removed first so its fixed words cannot
    // count either way.
    QString reason = message;
    // Removes the fixed prefix wherever it occurs. Messages checked here start with it, so in
    // practice this removes the leading frame.
    reason.remove("Erro no XML:\n\rMotivo: ");
    // Strips a trailing line/position suffix. Messages without one, such as the missing-file case,
    // pass through unchanged.
    reason.remove(QRegularExpression("\n\rErro na linha \\d+, posição \\d+$"));
    // Whole-word matches only, so a Portuguese word that merely contains "is" or "the" does not
    // count. For example, "Motivo: Entity 'x' not defined" leaves "Entity 'x' not defined", which
    // matches "Entity" and returns true.
    return reason.contains(QRegularExpression(
        "\\b(not|is|the|of|expected|allowed|error|found|[Ee]ntity|mismatch|Bytes)\\b"));
}

// Lists the names in dir, hidden ones included, that start with a dot and contain "saving". Tests
// use it to require that a save, whether it failed or succeeded, leaves no such file behind.
QStringList leftovers(const std::string &dir)
{
    // QDir::Files excludes folders from the listing, so only leftover files are counted.
    return QDir(QString::fromStdString(dir))
        .entryList(QStringList{".*saving*"}, QDir::Files | QDir::Hidden);
}

} // namespace

// Each private slot is a test case, and each *_data slot feeds rows to the slot of the same name
// without the suffix. The test cases share no state; each builds its own Workspace or temporary
// folder.
class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    // The exact byte counts of both embedded documents are pinned first. A fresh Workspace folder
    // must then already hold files equal to them, so the documents are written to disk unchanged.
    void mappingDocumentsAreCarriedByteForByte()
    {
        QCOMPARE(embedded::xml_to_datapacket2.size(), size_t(16351));
        QCOMPARE(embedded::datapacket_to_xml2.size(), size_t(17281));
        testsupport::Workspace ws;
        QCOMPARE(readFile(ws.path(ReadMappingName)), std::string(embedded::xml_to_datapacket2));
        QCOMPARE(readFile(ws.path(WriteMappingName)), std::string(embedded::datapacket_to_xml2));
    }

    // Both documents are parsed from the embedded text, not from disk, so this checks their
    // content independently of ensureMappingDocuments.
    void mappingDocumentsHoldTheRulesOfEachDirection()
    {
        MappingDocument read = MappingDocument::fromText(embedded::xml_to_datapacket2, "read");
        MappingDocument write = MappingDocument::fromText(embedded::datapacket_to_xml2, "write");
        QCOMPARE(read.direction(), std::string("ToCds"));
        QCOMPARE(write.direction(), std::string("ToXml"));
        // Both directions have the same shape: one top-level SelectEach with 34 rules, of which
        // the last (index 33) is itself a SelectEach with 10 rules.
        for (const MappingDocument *m : {&read, &write}) {
            QCOMPARE(m->rules().size(), size_t(1));
            const MappingRule &each = m->rules()[0];
            QCOMPARE(each.kind, MappingRule::Kind::SelectEach);
            QCOMPARE(each.children.size(), size_t(34));
            QCOMPARE(each.children[33].kind, MappingRule::Kind::SelectEach);
            QCOMPARE(each.children[33].children.size(), size_t(10));
        }
        // The write rules are the read rules with both paths exchanged.
        const MappingRule &r = read.rules()[0].children[8];
        const MappingRule &w = write.rules()[0].children[8];
        QCOMPARE(r.from.names, (std::vector<std::string>{"Fornecedor", "Tipo"}));
        QCOMPARE(r.dest.attribute, std::string("Tipo"));
        QCOMPARE(w.dest.names, r.from.names);
        QCOMPARE(w.from.attribute, r.dest.attribute);
        // Neither document starts with a declaration; both end with CR LF.
        QVERIFY(embedded::xml_to_datapacket2.rfind("<XmlTransformation Version=\"1.0\">", 0) == 0);
        QVERIFY(embedded::datapacket_to_xml2.ends_with("</XmlTransformation>\r\n"));
    }

    // A read document already on disk, even with nonsense content, is kept as it is. The missing
    // write document is still created, with the 17,281 embedded bytes.
    void existingMappingDocumentsAreNeverOverwritten()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath(ReadMappingName).toStdString();
        writeFile(path, "mine");
        XMLTransformProvider::ensureMappingDocuments(dir.path().toStdString());
        QCOMPARE(readFile(path), std::string("mine"));
        QCOMPARE(readFile(dir.filePath(WriteMappingName).toStdString()).size(), size_t(17281));
    }

    // A plain file stands where the folder should be. The error must name the read document's full
    // path and say that part of the path is not a folder.
    void unwritableMappingFolderNamesFileAndReason()
    {
        QTemporaryDir dir;
        const std::string notADir = dir.filePath("plain").toStdString();
        writeFile(notADir, "x");
        const std::string msg =
            errorOf([&] { XMLTransformProvider::ensureMappingDocuments(notADir); });
        // The expected message names ReadMappingName, so the read document is the first one
        // ensureMappingDocuments tries to create.
        QCOMPARE(msg, "Não foi possível criar o arquivo \"" + notADir + "/" + ReadMappingName +
                          "\": uma parte do caminho não é uma pasta");
    }

    // Two proposals: the first has no items and the second has items 1 and 2. The packet must
    // still give the first row an explicit empty item list.
    void packetHoldsAnEmptyItemListForAProposalWithoutItems()
    {
        xml::DocPtr file = xml::parseText(
            proposalFile(propostaXml({}) + propostaXml({item("1"), item("2")})), "p");
        MappingDocument read = MappingDocument::fromText(embedded::xml_to_datapacket2, "read");
        // toPacket runs the read rules over the parsed file, and writePacketText serialises the
        // resulting tree with its standalone header.
        const std::string packet = writePacketText(read.toPacket(file.get()));
        QVERIFY(
            packet.rfind("<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">",
                         0) == 0);
        // The trailing space matters: "<ROW " does not match "<ROWItens", so firstRow and
        // secondRow are the two proposal rows. The second search starts one past the first so it
        // cannot find the same one.
        const size_t firstRow = packet.find("<ROW ");
        const size_t secondRow = packet.find("<ROW ", firstRow + 1);
        // The text of the first row, from its start up to the second row, must end with an empty
        // Itens element.
        QVERIFY(packet.substr(firstRow, secondRow - firstRow).ends_with("<Itens/></ROW>"));
        // Only the two items of the second proposal produce item rows.
        QCOMPARE(QString::fromStdString(packet).count("<ROWItens "), 2);
        // The second METADATA/ROWDATA pair stays empty.
        QVERIFY(packet.ends_with("<ROWDATA/></DATAPACKET>"));
    }

    // Builds a one-attribute tree by hand to pin the packet writer's escaping. The five markup
    // characters become named entities; CR, LF, TAB and backslash become three-digit decimal
    // references: 13, 10, 9 and 92.
    void packetTextEscapesWhatTheEngineEscapes()
    {
        ElementTree doc;
        ElementNode *root = doc.createElement("ROW");
        doc.setRoot(root);
        doc.setAttribute(root, "a", "<>&'\"\r\n\t\\x");
        QCOMPARE(writePacketText(doc),
                 std::string("<?xml version=\"1.0\" standalone=\"yes\"?>"
                             "<ROW a=\"&lt;&gt;&amp;&apos;&quot;&#013;&#010;&#009;&#092;x\"/>"));
        // Parsing the written text must give back the original eight characters, so every
        // reference chosen by the writer must also be one the reader understands.
        ElementTree back = ElementTree::parse(writePacketText(doc), "packet");
        QCOMPARE(*back.root()->attribute("a"), std::string_view("<>&'\"\r\n\t\\x"));
    }

    // Each row names a fixture under "broken/", the Portuguese reason expected inside the frame,
    // and whether a line/position suffix must follow.
    void brokenProposalFilesFailWithTheParseMessage_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason"); // in Portuguese, within the fixed frame
        QTest::addColumn<bool>("hasLine");
        QTest::newRow("not well-formed")
            << "not_well_formed.xml"
            << "a marca de fechamento \"</Fornecedor>\" não corresponde à marca \"<Nome>\" "
               "aberta na linha 5"
            << true;
        QTest::newRow("empty") << "empty.xml"
                               << "o arquivo está vazio" << true;
        QTest::newRow("truncated") << "truncated.xml"
                                   << "falta o sinal \">\" que fecha uma marca" << true;
        QTest::newRow("external entity in attribute") << "external_entity.xml"
                                                      << "entidade externa \"ext\"" << true;
        // The same external entity used in an element (not an attribute) is expected without a
        // line/position suffix.
        QTest::newRow("external entity in element") << "external_entity_relative.xml"
                                                    << "entidade externa \"ext\"" << false;
        QTest::newRow("entity bomb") << "entity_bomb.xml"
                                     << "o arquivo expande entidades além do limite" << true;
        QTest::newRow("entity bomb in an attribute")
            << "entity_bomb_attribute.xml"
            << "o arquivo expande entidades além do limite" << true;
        QTest::newRow("entity bomb of elements")
            << "entity_bomb_elements.xml"
            << "o arquivo expande entidades além do limite" << true;
        QTest::newRow("unknown encoding")
            << "bad_encoding.xml"
            << "o arquivo declara a codificação \"x-unknown-charset\", que o programa não conhece"
            << true;
        QTest::newRow("invalid UTF-8")
            << "invalid_utf8.xml"
            << "o arquivo tem bytes que não valem em UTF-8, a codificação em que é lido: 0x"
            << true;
        // The expected text embeds the fixture's full path, because the message quotes the path
        // exactly as configured.
        QTest::newRow("missing") << "no_such_file.xml"
                                 << "não foi possível abrir o arquivo \"" +
                                        QString::fromStdString(
                                            testsupport::fixture("broken/no_such_file.xml")) +
                                        "\": o arquivo ou a pasta não existe"
                                 << false;
    }
    // Every broken file must give the framed Portuguese message with the right reason and suffix.
    // It must leave the pair closed and fail within 20 seconds; hostile rows such as the entity
    // bombs would otherwise take far longer.
    void brokenProposalFilesFailWithTheParseMessage()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QFETCH(bool, hasLine);
        testsupport::Workspace ws;
        // The mapping documents come from the workspace; only the proposal path points at the
        // fixture.
        ws.provider.configure(ws.dir(), testsupport::fixture("broken/" + file.toStdString()));
        TablePair pair;
        QElapsedTimer timer;
        timer.start();
        const QString msg = QString::fromStdString(errorOf([&] { ws.provider.open(pair); }));
        QVERIFY2(msg.startsWith("Erro no XML:\n\rMotivo: "), qPrintable(msg));
        QVERIFY2(msg.contains(reason), qPrintable(msg));
        QCOMPARE(msg.contains(QRegularExpression("\n\rErro na linha \\d+, posição \\d+$")),
                 hasLine);
        QVERIFY2(!soundsEnglish(msg), qPrintable(msg));
        QVERIFY(!msg.contains("LEAKED"));
        // A failed open must not leave a half-loaded table behind.
        QVERIFY(!pair.isOpen());
        QVERIFY2(timer.elapsed() < 20000, "a hostile file must fail quickly");
    }

    void parserFailuresReadInPortugueseAtTheirPlace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("line");
        // A helper that converts the UTF-8 literals, since several reasons hold accented
        // Portuguese.
        auto row = [](const char *name, const char *text, const char *reason, int line) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(reason) << line;
        };
        row("attribute without quotes", "<a>\n<b c=1/></a>",
            "o valor de um atributo não está entre aspas", 2);
        row("attribute twice", "<a>\n\n<b c=\"1\" c=\"2\"/></a>",
            "um atributo aparece duas vezes no mesmo elemento", 3);
        row("undeclared entity", "<a>\n&nada;</a>", "a entidade \"nada\" não foi declarada", 2);
        row("a bare ampersand", "<a>Silva & Filhos</a>", "no texto, \"&\" se escreve \"&amp;\"", 1);
        row("an ampersand without its semicolon", "<a>\nSilva &amp Filhos</a>",
            "um \"&\" não começa uma referência completa", 2);
        row("less-than in an attribute", "<a b=\"1 < 2\"/>", "há um \"<\" no valor de um atributo",
            1);
        row("comment left open", "<a>\n<!-- nota </a>", "um comentário", 2);
        row("content after the end", "<a/>\n<b/>", "há conteúdo depois do fim do documento", 2);
        row("declaration not at the start", "\n<?xml version=\"1.0\"?><a/>",
            "só pode estar no começo do arquivo", 2);
        row("undeclared prefix", "<a>\n<x:b/></a>",
            "o prefixo \"x\" do nome \"b\" não foi declarado", 2);
        row("character XML cannot hold", "<a>&#1;</a>", "há um caractere que o XML não aceita", 1);
        row("unclosed element", "<a>\n<b>\n</a>",
            "a marca de fechamento \"</a>\" não corresponde à marca \"<b>\" aberta na linha 2", 3);
    }
    // Parses the text directly, with no provider or mapping involved. The message must carry the
    // reason, the exact line, and a position of at least 1.
    void parserFailuresReadInPortugueseAtTheirPlace()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QFETCH(int, line);
        const QString msg =
            QString::fromStdString(errorOf([&] { xml::parseText(text.toStdString(), "t"); }));
        QVERIFY2(msg.startsWith("Erro no XML:\n\rMotivo: "), qPrintable(msg));
        QVERIFY2(msg.contains(reason), qPrintable(msg));
        QVERIFY2(msg.contains(QRegularExpression("\n\rErro na linha " + QString::number(line) +
                                                 ", posição [1-9]\\d*$")),
                 qPrintable(msg));
        QVERIFY2(!soundsEnglish(msg), qPrintable(msg));
    }

    // parserReason turns a libxml2 error into a sentence. An unknown code falls back on a general
    // sentence that quotes the code in a "do leitor de XML)" suffix.
    void parserFailuresWithoutASentenceGetAGeneralOne()
    {
        xmlError error{};
        error.code = 9999;
        QCOMPARE(
            QString::fromStdString(xml::parserReason(error)),
            QString::fromUtf8("o arquivo não segue as regras do XML (erro 9999 do leitor de XML)"));
        // Every error code below the namespace errors has a sentence of its
        // own (warnings never stop a load).
        const std::set<int> warnings{XML_WAR_CATALOG_PI,      XML_WAR_UNKNOWN_VERSION,
                                     XML_WAR_LANG_VALUE,      XML_WAR_NS_URI,
                                     XML_WAR_NS_URI_RELATIVE, XML_WAR_SPACE_VALUE,
                                     XML_WAR_NS_COLUMN,       XML_WAR_ENTITY_REDEFINED};
        // Walks every code from XML_ERR_INTERNAL_ERROR through XML_ERR_USER_STOP. Any code without
        // its own sentence would show the general suffix and fail, reporting that code.
        for (int code = XML_ERR_INTERNAL_ERROR; code <= XML_ERR_USER_STOP; ++code) {
            if (warnings.count(code))
                continue;
            error.code = code;
            QVERIFY2(xml::parserReason(error).find("do leitor de XML)") == std::string::npos,
                     qPrintable(QString::number(code)));
        }
    }

    // Sizes are byte targets for amplifiedFile. The last two rows pass 0 because those shapes
    // ignore size.
    void entityExpansionHasOneBudgetPerDocument_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<int>("size");
        QTest::newRow("brands of many items, 166 KB") << int(BigEntityUse::Brands) << 166'000;
        QTest::newRow("brands of many items, 364 KB") << int(BigEntityUse::Brands) << 364'000;
        QTest::newRow("attributes, 150 KB") << int(BigEntityUse::Attributes) << 150'000;
        QTest::newRow("a text and an attribute") << int(BigEntityUse::TextAndName) << 0;
        QTest::newRow("one reference alone loads") << int(BigEntityUse::Once) << 0;
    }
    void entityExpansionHasOneBudgetPerDocument()
    {
        // Each reference alone is allowed; together they are refused
        // (measured in the benchmark: within milliseconds and a few MiB).
        QFETCH(int, use);
        QFETCH(int, size);
        testsupport::Workspace ws;
        // writeProposal puts the generated file where the workspace provider reads its proposal.
        ws.writeProposal(amplifiedFile(BigEntityUse(use), size_t(size)));
        TablePair pair;
        const QString msg = QString::fromStdString(errorOf([&] { ws.provider.open(pair); }));
        // Only the single reference may load. Every other shape must hit the shared budget, even
        // though each of its references fits alone.
        if (BigEntityUse(use) == BigEntityUse::Once) {
            QVERIFY2(msg.isEmpty(), qPrintable(msg));
            // The expansion, cut to the field's width.
            const std::string nome = pair.header().asString(fields::Nome);
            // The Nome must be non-empty and made of nothing but 'x'. Its length is whatever the
            // field's width cut the 12 MB expansion down to.
            QVERIFY(!nome.empty() && nome == std::string(nome.size(), 'x'));
            return;
        }
        QVERIFY2(msg.startsWith(QString::fromUtf8(
                     "Erro no XML:\n\rMotivo: o arquivo expande entidades além do limite")),
                 qPrintable(msg));
        QVERIFY2(msg.contains(QRegularExpression("\n\rErro na linha \\d+, posição \\d+$")),
                 qPrintable(msg));
        QVERIFY(!pair.isOpen());
    }

    void filesBeyondTheSizeLimitAreRefusedUnread()
    {
        // A sparse file: nothing of it is on disk, and it is never read.
        testsupport::Workspace ws;
        // writeProposal returns the file's path, which truncate then extends.
        const std::string path = ws.writeProposal("<Licitacao>");
        // One byte over MaxProposalBytes. The expected message shows this as 257 MB against a 256
        // MB limit, so the size is rounded up.
        QVERIFY(::truncate(path.c_str(), off_t(MaxProposalBytes) + 1) == 0);
        TablePair pair;
        const QString msg = QString::fromStdString(errorOf([&] { ws.provider.open(pair); }));
        // No line/position suffix, only a bare "\n\r" ending: the refusal happens before any
        // parsing.
        QCOMPARE(msg, QString::fromUtf8("Erro no XML:\n\rMotivo: o arquivo \"" + path +
                                        "\" tem 257 MB, mais que o limite de 256 MB\n\r"));
        QVERIFY(!pair.isOpen());
    }

    // Three paths that are not regular files. "/dev/zero" is used literally as the path.
    void onlyRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe without a writer") << "fifo";
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("folder") << "folder";
    }
    void onlyRegularFilesAreRead()
    {
        // Refused at once: a pipe would block the load, a device never end.
        QFETCH(QString, kind);
        testsupport::Workspace ws;
        std::string path = kind.toStdString();
        if (kind == "fifo") {
            path = ws.path("pipe.xml");
            // A pipe with no writer: opening it for reading would wait for one, so a refusal must
            // come from checking the file type.
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        } else if (kind == "folder") {
            path = ws.path("pasta.xml");
            QVERIFY(QDir().mkpath(QString::fromStdString(path)));
        }
        // The configured proposal path is the odd file, so provider.read() opens it.
        ws.provider.configure(ws.dir(), path);
        // Both the proposal reader and the general input reader are checked. Each must quote the
        // path and say it is not a regular file.
        for (const auto &read : std::vector<std::function<void()>>{
                 [&] { ws.provider.read(); },
                 [&] { readInputFile(path, MaxSheetBytes, "a planilha"); }}) {
            const QString msg = QString::fromStdString(errorOf(read));
            QVERIFY2(msg.contains(QString::fromStdString("\"" + path + "\"")), qPrintable(msg));
            QVERIFY2(msg.contains(QString::fromUtf8("não é um arquivo comum")), qPrintable(msg));
        }
    }

    // Opens a 1 MiB file under a 2 MiB limit, then grows it to 3 MiB before reading. The limit
    // must be enforced on what readAll finds, not only when the file is opened.
    void aFileGrowingBeyondItsLimitWhileReadIsRefused()
    {
        testsupport::Workspace ws;
        const std::string path = ws.path("cresce.csv");
        writeFile(path, std::string(MiB, 'a'));
        InputFile in(path, 2 * MiB);
        QVERIFY(!in.failed());
        // Another program appends meanwhile.
        writeFile(path, std::string(3 * MiB, 'a'));
        // The failed read returns nothing at all, not the first 2 MiB.
        QVERIFY(in.readAll().empty());
        QVERIFY2(in.failure().find("limite") != std::string::npos, in.failure().c_str());
    }

    // The Nome holds 100,000 nested b elements, 700,001 bytes in all. The load must stop with the
    // nesting message instead of recursing that deep.
    void deeplyNestedElementsFailCleanly()
    {
        // Generated: a hundred thousand levels inside Nome.
        std::string nome;
        for (int i = 0; i < 100'000; ++i)
            nome += "<b>";
        nome += "x";
        for (int i = 0; i < 100'000; ++i)
            nome += "</b>";
        testsupport::Workspace ws;
        // The nested markup is passed as the Nome text, so it lands inside the supplier's Nome
        // element.
        ws.writeProposal(proposalFile(propostaXml({item("1")}, nome)));
        TablePair pair;
        const QString msg = QString::fromStdString(errorOf([&] { ws.provider.open(pair); }));
        QVERIFY2(msg.startsWith("Erro no XML:\n\rMotivo: "), qPrintable(msg));
        QVERIFY2(msg.contains(QString::fromUtf8("aninha elementos em mais de 256 níveis")),
                 qPrintable(msg));
        QVERIFY(!pair.isOpen());
    }

    // Each row is a whole read mapping document and the text its error must contain. The skeleton
    // is a minimal valid Skeleton element reused by the rows that need one.
    void brokenMappingDocumentsAreReported_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("message");
        const QString skeleton = "<Skeleton><![CDATA[<DATAPACKET/>]]></Skeleton>";
        QTest::newRow("version below 1")
            << "<XmlTransformation Version=\"0.9\"><Transform/>" + skeleton + "</XmlTransformation>"
            << "a versão \"0.9\" não é suportada";
        QTest::newRow("version not a number")
            << "<XmlTransformation Version=\"x.1\"><Transform/>" + skeleton + "</XmlTransformation>"
            << "a versão \"x.1\" não é um número";
        QTest::newRow("no Transform") << "<XmlTransformation>" + skeleton + "</XmlTransformation>"
                                      << "não tem o elemento Transform";
        QTest::newRow("no Skeleton") << "<XmlTransformation><Transform/></XmlTransformation>"
                                     << "não tem o elemento Skeleton";
        // A space comes before the CDATA section, so the section is not the Skeleton's first
        // child.
        QTest::newRow("Skeleton without CDATA first")
            << "<XmlTransformation><Transform/><Skeleton> "
               "<![CDATA[<a/>]]></Skeleton></XmlTransformation>"
            << "não começa com uma seção CDATA";
        QTest::newRow("unknown rule")
            << "<XmlTransformation><Transform><Copy from=\"a\" dest=\"b\"/></Transform>" +
                   skeleton + "</XmlTransformation>"
            << "o tipo de regra \"Copy\" não é suportado";
        QTest::newRow("unknown attribute") << "<XmlTransformation><Transform><Select from=\"a\" "
                                              "dest=\"@b\" map=\"x\"/></Transform>" +
                                                  skeleton + "</XmlTransformation>"
                                           << "o atributo \"map\" da regra Select não é suportado";
        // An unclosed root fails in the XML parser itself, before any mapping checks, so only the
        // parse frame is expected.
        QTest::newRow("not well-formed") << "<XmlTransformation>"
                                         << "Erro no XML:";
    }
    // The proposal is valid, so any failure comes from the replaced read document. The pair must
    // stay closed.
    void brokenMappingDocumentsAreReported()
    {
        QFETCH(QString, document);
        QFETCH(QString, message);
        testsupport::Workspace ws;
        ws.writeProposal(proposalFile(propostaXml({item("1")})));
        writeFile(ws.path(ReadMappingName), document.toStdString());
        TablePair pair;
        const QString msg = QString::fromStdString(errorOf([&] { ws.provider.open(pair); }));
        QVERIFY2(msg.contains(message), qPrintable(msg));
        QVERIFY(!pair.isOpen());
    }

    void damagedInputLoadsOrFailsCleanly_data()
    {
        QTest::addColumn<bool>("damageMapping");
        QTest::newRow("proposal file") << false;
        QTest::newRow("read mapping document") << true;
    }
    void damagedInputLoadsOrFailsCleanly()
    {
        // Random byte damage of either input must give a load or an error,
        // never a crash, a hang or a half-open table.
        QFETCH(bool, damageMapping);
        // Item 1 carries a descBase64 value, so the damaged bytes can also land inside that
        // encoded text.
        testsupport::Workspace ws;
        ItemSpec i = item("1");
        i.descBase64 = "QmFzZTY0IHRleHQ=";
        const std::string proposal = proposalFile(propostaXml({i, item("2")}, "Nome"));
        const std::string mapping(embedded::xml_to_datapacket2);
        const std::string &original = damageMapping ? mapping : proposal;
        // A fixed seed makes the same 300 damaged inputs repeat on every run.
        std::mt19937 random(20261217);
        int loaded = 0, failed = 0;
        for (int round = 0; round < 300; ++round) {
            std::string bytes = original;
            // Between one and four edits per round, each chosen as a byte overwrite, a deletion of
            // 1 to 8 bytes, or a one-byte insertion.
            const int hits = 1 + static_cast<int>(random() % 4);
            for (int h = 0; h < hits; ++h) {
                // Recomputed for each edit, because earlier edits change the length.
                const size_t at = random() % bytes.size();
                switch (random() % 3) {
                case 0:
                    bytes[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    bytes.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Inserts one byte taken from the literal at index random() % 9. The nine
                    // positions are its eight characters and its closing zero byte.
                    bytes.insert(at, 1, "<>&\"/\\@;"[random() % 9]);
                    break;
                }
                // A deletion can empty the text. Refilling it keeps the next random() %
                // bytes.size() from dividing by zero.
                if (bytes.empty())
                    bytes = "<";
            }
            // Both files are rewritten every round, so the input left undamaged is restored to its
            // clean form.
            ws.writeProposal(damageMapping ? proposal : bytes);
            writeFile(ws.path(ReadMappingName), damageMapping ? bytes : mapping);
            TablePair pair;
            try {
                ws.provider.open(pair);
                // A load must leave the pair open and a thrown Error must leave it closed. Any
                // other exception type escapes and fails the test.
                QVERIFY(pair.isOpen());
                ++loaded;
            } catch (const Error &) {
                QVERIFY(!pair.isOpen());
                ++failed;
            }
        }
        // Both outcomes must occur, so the damage is neither always harmless nor always fatal.
        QVERIFY(loaded > 0 && failed > 0);
    }

    // Both the proposal and the read mapping document are broken. The error must be the
    // proposal's: its unclosed Licitacao.
    void proposalFileErrorWinsOverMappingError()
    {
        testsupport::Workspace ws;
        ws.writeProposal("<Licitacao>");
        writeFile(ws.path(ReadMappingName), "<broken");
        const std::string msg = errorOf([&] {
            TablePair pair;
            ws.provider.open(pair);
        });
        QVERIFY2(msg.find("Licitacao") != std::string::npos, msg.c_str());
    }

    // A default provider with no proposal file is refused first. Once a proposal is named, a
    // missing read document gets its own message.
    void emptySettingsAreRefused()
    {
        XMLTransformProvider p;
        p.transformReadFile = "r";
        p.transformWriteFile = "w";
        TablePair pair;
        QCOMPARE(errorOf([&] { p.open(pair); }),
                 std::string("Nenhum arquivo de proposta foi informado"));
        p.xmlDataFile = "f";
        p.transformReadFile.clear();
        QCOMPARE(errorOf([&] { p.open(pair); }),
                 std::string("Os arquivos de transformação não foram informados"));
    }

    // The file is deleted before saving, so any read or write of it would either fail or recreate
    // it. written false and the file still missing show that neither happened.
    void saveWithoutChangesReadsAndWritesNothing()
    {
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({item("1")})));
        TablePair pair;
        ws.provider.open(pair);
        // edit() with no change made must not count as a pending change.
        pair.items().edit(); // editing without a change is dropped
        QFile::remove(QString::fromStdString(path));
        SaveResult r = ws.provider.applyUpdates(pair);
        QVERIFY(!r.written);
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
    }

    // Prices of items 2 and 3, the brand of item 1 and the supplier's Nome are changed in memory.
    // Meanwhile the file on disk gets item 2's brand changed and item 3 rebuilt with a second
    // argument, so the save must match rows against the file as it is now.
    void saveMergesIntoTheFileAsItIsNow()
    {
        testsupport::Workspace ws;
        const std::string path =
            ws.writeProposal(proposalFile(propostaXml({item("1"), item("2"), item("3")})));
        TablePair pair;
        int hookCalls = 0;
        // The hook throws on the first report it gets. This shows that a raised error stops
        // further reporting without stopping the write of the rows that matched.
        pair.items().onReconcileError = [&](const std::string &m) {
            ++hookCalls;
            throw Error(m);
        };
        ws.provider.open(pair);
        goToItem(pair, 2);
        pair.items().setFloat(fields::Valor, 5);
        goToItem(pair, 3);
        pair.items().setFloat(fields::Valor, 7);
        goToItem(pair, 1);
        pair.items().setText(fields::Marca, "Boa");
        pair.header().setText(fields::Nome, "ACME");
        pair.header().post();

        // Meanwhile another program changed items 2 and 3.
        writeFile(path,
                  proposalFile(propostaXml({item("1"), branded("2", "Outra"), item("3", "9")})));
        SaveResult r = ws.provider.applyUpdates(pair);
        QVERIFY(r.written);
        // One failure for each price change whose row no longer matches on disk: items 2 and 3.
        QCOMPARE(r.failures.size(), size_t(2));
        QCOMPARE(r.failures[0].message,
                 std::string("Registro não encontrado ou alterado por outro usuário"));
        QCOMPARE(hookCalls, 1); // the first raised error ends the reporting
        QCOMPARE(r.reconcileError, std::optional<std::string>(r.failures[0].message));

        TablePair onDisk;
        ws.provider.open(onDisk);
        QCOMPARE(onDisk.header().asString(fields::Nome), std::string("ACME"));
        goToItem(onDisk, 1);
        QCOMPARE(onDisk.items().asString(fields::Marca), std::string("Boa"));
        goToItem(onDisk, 2);
        // Item 2's price was not written, and the other program's brand survives the merge.
        QVERIFY(onDisk.items().isNull(fields::Valor));
        QCOMPARE(onDisk.items().asString(fields::Marca), std::string("Outra"));
        // The failed prices stay pending, the rest is settled.
        QCOMPARE(pair.items().changeCount(), 2);
        QCOMPARE(pair.header().changeCount(), 0);
    }

    // Proposal A has one item and proposal B has three. Removing item 2 and appending a new one
    // under B must change B alone on disk.
    void itemsInsertedAndDeletedReachTheRightProposal()
    {
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(
            propostaXml({item("1")}, "A") + propostaXml({item("1"), item("2"), item("3")}, "B")));
        TablePair pair;
        ws.provider.open(pair);
        // Moves the header to B. The item cursor then moves within B's items, as goToItem finds
        // item 2 there.
        pair.header().next();
        goToItem(pair, 2);
        pair.items().remove();
        pair.items().append();
        pair.items().setValue(fields::Item, Value::integer(0));
        pair.items().setValue(fields::IdItem, Value::integer(900));
        pair.items().post();
        pair.header().post();
        ws.provider.applyUpdates(pair);
        TablePair onDisk;
        ws.provider.open(onDisk);
        // records[1] is B. As these assertions read the rows, column 0 holds IdItem and column 1
        // holds Item.
        const auto &items = onDisk.data().records[1].items;
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[0].values[1].asInteger(), 1);
        QCOMPARE(items[1].values[1].asInteger(), 3);
        QCOMPARE(items[2].values[0].asInteger(), 900); // new rows come last
        QCOMPARE(onDisk.data().records[0].items.size(), size_t(1));
        QVERIFY(!pair.hasPendingChanges());
    }

    // Two rows with identical content. Each price change must land on its own row, not twice on
    // the first match.
    void identicalRowsEachAnswerOneChange()
    {
        testsupport::Workspace ws;
        ws.writeProposal(proposalFile(propostaXml({item("1"), item("1")})));
        TablePair pair;
        ws.provider.open(pair);
        pair.items().first();
        pair.items().setFloat(fields::Valor, 1);
        pair.items().next();
        pair.items().setFloat(fields::Valor, 2);
        pair.items().post();
        SaveResult r = ws.provider.applyUpdates(pair);
        QVERIFY(r.failures.empty());
        TablePair onDisk;
        ws.provider.open(onDisk);
        // Column 6 is read back as the price. The first row holds 1 and the second holds 2, so the
        // rows were matched in order.
        QCOMPARE(onDisk.data().records[0].items[0].values[6].asFloat(), 1.0);
        QCOMPARE(onDisk.data().records[0].items[1].values[6].asFloat(), 2.0);
    }

    void aPriceNeedingSeventeenDigitsCanBeChangedAgain()
    {
        testsupport::Workspace ws;
        ws.writeProposal(proposalFile(propostaXml({item("1", "3")})));
        TablePair pair;
        ws.provider.open(pair);
        // 100/3 needs 17 significant digits to come back as the same double. The second save can
        // only find the row the first one wrote if that value was written at full precision.
        pair.items().setFloat(fields::Valor, 100.0 / 3);
        QVERIFY(ws.provider.applyUpdates(pair).failures.empty());
        pair.items().setFloat(fields::Valor, 12);
        SaveResult second = ws.provider.applyUpdates(pair);
        QVERIFY(second.failures.empty());
        TablePair onDisk;
        ws.provider.open(onDisk);
        QCOMPARE(onDisk.items().asFloat(fields::Valor), 12.0);
    }

    // Each row gives text typed into a header or item field and the form the file can hold.
    // Control characters become '?' and a trailing CR LF is dropped.
    void textTheFileCannotHoldAsTypedCanBeChangedAgain_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("vertical tab in a header text")
            << "header" << QByteArray("a\vb\x01") << QByteArray("a?b?");
        QTest::newRow("control character in an item text")
            << "items" << QByteArray("Boa\x1f") << QByteArray("Boa?");
        QTest::newRow("line break after a header text")
            << "header" << QByteArray("ACME\r\n") << QByteArray("ACME");
    }
    // After the first save, the table must hold the written form rather than the typed one.
    // Otherwise the later saves would look for a row the file does not have.
    void textTheFileCannotHoldAsTypedCanBeChangedAgain()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, written);
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({item("1")})));
        TablePair pair;
        ws.provider.open(pair);
        Table &t = table == "header" ? pair.header() : pair.items();
        const char *field = table == "header" ? fields::Nome : fields::Marca;
        t.setText(field, typed.toStdString());
        t.post();
        QVERIFY(ws.provider.applyUpdates(pair).failures.empty());
        const std::string element = std::string("<") + field + ">";
        // The written text must sit directly inside the element, followed immediately by the next
        // tag.
        QVERIFY(readFile(path).find(element + written.toStdString() + "<") != std::string::npos);
        QCOMPARE(t.asString(field), written.toStdString());

        // The second and third saves find the rows the first one wrote.
        pair.items().setFloat(fields::Valor, 4);
        pair.items().post();
        QVERIFY(ws.provider.applyUpdates(pair).failures.empty());
        t.setText(field, "Outro");
        t.post();
        QVERIFY(ws.provider.applyUpdates(pair).failures.empty());
        QVERIFY(!pair.hasPendingChanges());
        const std::string third = readFile(path);
        QVERIFY(third.find(element + "Outro<") != std::string::npos);
        QVERIFY(third.find("<Valor>4</Valor>") != std::string::npos);
    }

    // Each fault breaks one input of the save. The message column gives the text the error must
    // contain.
    void failedWritesLeaveTheFileAndChangesAsTheyWere_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("file moved away") << "moved"
                                         << "Erro no XML:";
        QTest::newRow("read-only file") << "readonly"
                                        << "o arquivo é somente leitura";
        QTest::newRow("encoding the writer does not know")
            << "encoding" << QString::fromUtf8("que o programa não conhece");
        QTest::newRow("write document missing") << "nowritedoc"
                                                << "Erro no XML:";
        QTest::newRow("write document broken") << "badwritedoc"
                                               << "não tem o elemento Skeleton";
    }
    // After any fault the file must be byte for byte as before, the changes must stay pending, and
    // no leftover file may remain. Once the fault is undone, the same pending change must be
    // written.
    void failedWritesLeaveTheFileAndChangesAsTheyWere()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({item("1")})));
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, 3);
        pair.items().post();
        std::string before = readFile(path);
        if (fault == "moved") {
            QFile::rename(QString::fromStdString(path), QString::fromStdString(path + ".moved"));
            // The path no longer exists, and the test expects readFile to give an empty text for
            // it afterwards.
            before.clear();
        } else if (fault == "readonly") {
            ::chmod(path.c_str(), 0444);
        } else if (fault == "encoding") {
            // The file now declares an encoding the writer does not know. before is updated so the
            // comparison checks that the save left this new content untouched.
            before = "<?xml version=\"1.0\" encoding=\"x-unknown\"?>" +
                     proposalFile(propostaXml({item("1")}), "");
            writeFile(path, before);
        } else if (fault == "nowritedoc") {
            QFile::remove(QString::fromStdString(ws.path(WriteMappingName)));
        } else if (fault == "badwritedoc") {
            writeFile(ws.path(WriteMappingName),
                      "<XmlTransformation><Transform/></XmlTransformation>");
        }
        const QString msg =
            QString::fromStdString(errorOf([&] { ws.provider.applyUpdates(pair); }));
        QVERIFY2(msg.contains(message), qPrintable(msg));
        QCOMPARE(readFile(path), before);
        QVERIFY(pair.hasPendingChanges());
        QVERIFY(leftovers(ws.dir()).isEmpty());

        // Once the fault is gone the same changes are written.
        if (fault == "moved")
            QFile::rename(QString::fromStdString(path + ".moved"), QString::fromStdString(path));
        ::chmod(path.c_str(), 0644);
        if (fault == "encoding")
            writeFile(path, proposalFile(propostaXml({item("1")})));
        if (fault == "nowritedoc" || fault == "badwritedoc") {
            // The broken write document must be removed first, because ensureMappingDocuments
            // never overwrites an existing document.
            QFile::remove(QString::fromStdString(ws.path(WriteMappingName)));
            XMLTransformProvider::ensureMappingDocuments(ws.dir());
        }
        QVERIFY(ws.provider.applyUpdates(pair).written);
        QVERIFY(!pair.hasPendingChanges());
        QVERIFY(readFile(path).find("<Valor>3</Valor>") != std::string::npos);
    }

    void aFolderRefusingNewFilesGetsTheFileRewrittenInPlace_data()
    {
        QTest::addColumn<QString>("stateHome"); // how the user's state folder is named
        QTest::newRow("XDG_STATE_HOME") << "xdg";
        QTest::newRow("HOME alone") << "home";
    }
    // The folder refuses new files, so the save cannot write a new file next to the old one. It
    // must rewrite the same file. The inode check proves the file was not replaced.
    void aFolderRefusingNewFilesGetsTheFileRewrittenInPlace()
    {
        QFETCH(QString, stateHome);
        testsupport::Workspace ws;
        RefusingFolder shared(ws, proposalFile(propostaXml({item("1"), item("2")})),
                              stateHome == "xdg");
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, 3);
        pair.items().post();
        struct stat before
        {
        };
        QCOMPARE(::stat(shared.path.c_str(), &before), 0);

        SaveResult r;
        // Runs the save with the folder at 0555 and returns the error text, with r filled in on
        // success.
        const std::string error = shared.save(pair, &r);
        QVERIFY2(error.empty(), error.c_str());
        QVERIFY(r.written && r.failures.empty());
        struct stat after
        {
        };
        QCOMPARE(::stat(shared.path.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino); // the same file, rewritten
        QVERIFY(!pair.hasPendingChanges());
        TablePair onDisk;
        ws.provider.open(onDisk);
        QCOMPARE(onDisk.items().asFloat(fields::Valor), 3.0);
        // The rewritten content must end with the closing root and newline, with nothing left over
        // from the previous content.
        QVERIFY(readFile(shared.path).ends_with("</Licitacao>\n"));
        // The copy kept while the file was rewritten is gone.
        QCOMPARE(QDir(QString::fromStdString(shared.copies)).entryList(QDir::Files), QStringList());
        // No temporary or copy file is left in the shared folder, hidden ones included; only the
        // proposal remains.
        QCOMPARE(
            QDir(QString::fromStdString(ws.path("shared"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{"proposta.xml"});
    }

    // With the folder refusing new files, the save rewrites in place. When that rewrite fails
    // partway, the copy kept in the state folder must be written back and then removed.
    void aRewriteInPlaceThatFailsPutsTheOldContentBack()
    {
        testsupport::Workspace ws;
        const std::string original = proposalFile(propostaXml({item("1")}));
        RefusingFolder shared(ws, original);
        TablePair pair;
        ws.provider.open(pair);
        pair.header().setText(fields::Nome, std::string(30, 'N'));
        pair.header().post();

        // The file may not grow: writing the longer content fails midway.
        std::string error;
        {
            // FileSizeLimit caps the file at 10 bytes over the original. A 30-character Nome makes
            // the new content longer than that, so the rewrite fails while writing.
            const testsupport::FileSizeLimit limit(original.size() + 10);
            error = shared.save(pair);
        }
        QVERIFY2(error.find("restaurado com o conteúdo anterior") != std::string::npos,
                 error.c_str());
        QCOMPARE(readFile(shared.path), original);
        QCOMPARE(QDir(QString::fromStdString(shared.copies)).entryList(QDir::Files), QStringList());
        QVERIFY(pair.hasPendingChanges());

        // Once the file may grow, the same change is written.
        QVERIFY(ws.provider.applyUpdates(pair).written);
        QVERIFY(!pair.hasPendingChanges());
        QVERIFY(readFile(shared.path).find("<Nome>" + std::string(30, 'N') + "</Nome>") !=
                std::string::npos);
    }

    // A read-only file in a refusing folder must be refused before anything is copied. The state
    // folder is never even created.
    void aReadOnlyFileInARefusingFolderStaysAsItWas()
    {
        testsupport::Workspace ws;
        const std::string original = proposalFile(propostaXml({item("1")}));
        RefusingFolder shared(ws, original);
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, 3);
        pair.items().post();
        // The file is made read-only before the save. The folder itself only becomes read-only
        // inside save().
        QVERIFY(::chmod(shared.path.c_str(), 0444) == 0);
        const std::string error = shared.save(pair);
        QVERIFY2(error.find("somente leitura") != std::string::npos, error.c_str());
        QCOMPARE(readFile(shared.path), original);
        QVERIFY(pair.hasPendingChanges());
        QVERIFY(!QDir(QString::fromStdString(ws.path("state"))).exists());
    }

    // The file is replaced as a whole by a new one, and the new file must keep mode 0640 rather
    // than get a default mode.
    void theNewFileReplacesTheOldOneWholeKeepingItsMode()
    {
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(proposalFile(propostaXml({item("1")})));
        ::chmod(path.c_str(), 0640);
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setFloat(fields::Valor, 3);
        ws.provider.applyUpdates(pair);
        struct stat st
        {
        };
        QCOMPARE(::stat(path.c_str(), &st), 0);
        // Masks off the file-type bits, keeping only the permission and special bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QVERIFY(leftovers(ws.dir()).isEmpty());
        QVERIFY(readFile(path).ends_with("</Licitacao>\n"));
    }

    // Deleting the Marca rule from the read document means brands are never read into the table.
    // The next save then writes that empty field back to the file.
    void replacedReadDocumentChangesTheMapping()
    {
        testsupport::Workspace ws;
        const std::string path =
            ws.writeProposal(proposalFile(propostaXml({branded("1", "Marca Velha")})));
        std::string doc = readFile(ws.path(ReadMappingName));
        const std::string marcaRule = "<Select dest=\"@Marca\" from=\"\\prod\\Marca\"/>";
        QVERIFY(doc.find(marcaRule) != std::string::npos);
        // Removes exactly the one rule, found by its full text, after checking that it is present.
        doc.erase(doc.find(marcaRule), marcaRule.size());
        writeFile(ws.path(ReadMappingName), doc);
        TablePair pair;
        ws.provider.open(pair);
        // Marca is null even though the file has "Marca Velha", because no rule reads it now.
        QVERIFY(pair.items().isNull(fields::Marca));
        pair.items().setFloat(fields::Valor, 1);
        ws.provider.applyUpdates(pair);
        // The brand on disk is replaced with an empty Marca element.
        QVERIFY(readFile(path).find("<Marca></Marca>") != std::string::npos);
    }
};

// Builds main without a QApplication instance. The .moc include below is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_APPLESS_MAIN(TestExchange)
#include "test_exchange.moc"
