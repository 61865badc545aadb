// The report's PDF as the archive and the portals read it: A4 pages, PDF/A-1b
// (identification, sRGB output intent, embedded fonts, no transparency) and
// the document information, checked with poppler's and qpdf's tools.
#include "desktop/fonts.h"
#include "printing/print_job.h"
#include "report/proposta_report.h"
#include "report/report_output.h"
#include "resources/version.h"
#include "tests/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

#include <thread>

using testsupport::ItemSpec;

namespace {

// Checks the PDF the proposal report writes by running outside tools on it: pdfinfo, qpdf's JSON
// and check modes, pdffonts and pdftotext. Proposals are built as XML through testsupport with
// priced items and patched identification fields. They are then opened in a TPropostaReport inside
// one workspace shared by every test. The helpers turn tool output into comparable values: leaf
// texts from the XMP packet, qpdf's object map with reference lookup, every nested dictionary, and
// information-dictionary dates. initTestCase must run first, because it sets the locale, the time
// zone, the font substitutions and the workspace that openReport uses.
std::vector<ItemSpec> pricedItems(int count)
{
    std::vector<ItemSpec> items;
    for (int i = 1; i <= count; ++i) {
        ItemSpec item = testsupport::item(std::to_string(i), "1", "2", "2");
        // The description is stored base64-encoded, e.g. item 3 carries the encoding of "Produto
        // 3".
        item.descBase64 =
            QByteArray("Produto ").append(QByteArray::number(i)).toBase64().toStdString();
        items.push_back(item);
    }
    return items;
}

// A proposal of `rows` items by `nome`, of the person `tipo` (J, F) and the
// CNPJ or CPF `id` (digits, as stored), on the notice `edital`.
std::string proposal(int rows, const std::string &nome, const std::string &tipo,
                     const std::string &id, const std::string &edital = "12/2026")
{
    // Each replace patches only the first occurrence of a field propostaXml writes. A missing
    // placeholder would make find return npos and replace throw.
    std::string x =
        testsupport::propostaXml(pricedItems(rows), nome, "Prefeitura Municipal de Olinda");
    const std::string notice = "NumeroEdital=\"12/2026\"";
    x.replace(x.find(notice), notice.size(), "NumeroEdital=\"" + edital + "\"");
    const std::string empty = "<CNPJCPF></CNPJCPF>";
    x.replace(x.find(empty), empty.size(), "<CNPJCPF>" + id + "</CNPJCPF>");
    // 13 is the length of "<Tipo></Tipo>".
    x.replace(x.find("<Tipo></Tipo>"), 13, "<Tipo>" + tipo + "</Tipo>");
    return testsupport::proposalFile(x);
}

// exitCode stays -1 when the tool is missing, times out or does not exit normally.
struct Run
{
    int exitCode = -1;
    // Standard output followed by standard error, or the missing-tool note. Callers pass it to
    // QVERIFY2 so a failure shows it.
    QByteArray out;
};

// Runs one of the checking tools; a tool that is missing fails the test.
Run runTool(const QString &program, const QStringList &args)
{
    Run r;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        r.out = program.toUtf8() + " is needed (scripts/deps.sh test installs it)";
        return r;
    }
    QProcess p;
    p.start(program, args);
    // Sixty seconds at most. On a timeout or crash the exit code is left at -1 but whatever output
    // arrived is still kept.
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    return r;
}

// The texts of the XMP packet's leaf elements by qualified name (the first
// rdf:li of a property stands for it); empty when the packet is not
// well-formed XML.
QMap<QString, QString> xmpValues(const QByteArray &packet)
{
    QMap<QString, QString> values;
    QXmlStreamReader xml(packet);
    QStringList open;
    // open is the stack of enclosing element names, pushed on start and popped on end.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open << xml.qualifiedName().toString();
        } else if (xml.isEndElement()) {
            open.removeLast();
        } else if (xml.isCharacters() && !xml.isWhitespace() && !open.isEmpty()) {
            // Only element text is read, so properties written as attributes of rdf:Description do
            // not appear in the map.
            QString name = open.last();
            // dc:title/rdf:Alt/rdf:li: the property's name.
            for (qsizetype i = open.size() - 1; i >= 0 && open[i].startsWith("rdf:"); --i)
                name = i > 0 ? open[i - 1] : name;
            // First text wins, so a sequence such as dc:creator reports its first entry.
            if (!values.contains(name))
                values[name] = xml.text().toString();
        }
    }
    // An empty map on a parse error is what the well-formedness check on the information test
    // relies on.
    if (xml.hasError())
        return {};
    return values;
}

// qpdf's JSON objects, by "obj:N 0 R" key: a stream's dictionary stands for it.
QJsonObject pdfObjects(const QByteArray &json)
{
    // With the qpdf key the top level is an array whose second element holds the objects and the
    // trailer. A shorter array gives an empty map.
    const QJsonArray top = QJsonDocument::fromJson(json).object().value("qpdf").toArray();
    QJsonObject objects;
    const QJsonObject all = top.size() > 1 ? top[1].toObject() : QJsonObject();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        // A stream is represented by its dictionary, any other object by its value.
        objects[it.key()] = o.contains("stream") ? o["stream"].toObject()["dict"] : o["value"];
    }
    return objects;
}

QJsonObject deref(const QJsonObject &objects, const QJsonValue &ref)
{
    // A reference such as "12 0 R" becomes "obj:12 0 R". An unknown one gives an empty object, so
    // later key lookups read as undefined.
    return objects.value("obj:" + ref.toString()).toObject();
}

// Every dictionary in a JSON value, nested ones too.
void dictionaries(const QJsonValue &v, QList<QJsonObject> &out)
{
    // Each dictionary is collected before its children. Arrays are walked but not collected.
    if (v.isObject()) {
        out << v.toObject();
        for (const QJsonValue &child : v.toObject())
            dictionaries(child, out);
    } else if (v.isArray()) {
        for (const QJsonValue &child : v.toArray())
            dictionaries(child, out);
    }
}

// A document information date ("D:20261217094503-03'00'") as a moment.
QDateTime infoDate(QString d)
{
    static const QRegularExpression form(
        R"(^(?:u:)?D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)(Z|([+-]\d\d)'(\d\d)'))");
    const QRegularExpressionMatch m = form.match(d);
    if (!m.hasMatch())
        return {};
    // E.g. "D:20261217094503-03'00'" becomes "2026-12-17T09:45:03-03:00". The optional "u:" is the
    // prefix qpdf puts on text strings. A non-matching string gives an invalid QDateTime.
    const QString zone = m.captured(7) == "Z" ? "Z" : m.captured(8) + ":" + m.captured(9);
    return QDateTime::fromString(QString("%1-%2-%3T%4:%5:%6%7")
                                     .arg(m.captured(1), m.captured(2), m.captured(3),
                                          m.captured(4), m.captured(5), m.captured(6), zone),
                                 Qt::ISODate);
}

} // namespace

class TestPdfOutput : public QObject
{
    Q_OBJECT

    testsupport::Workspace *m_ws = nullptr;

    // The report reads its mappings from the workspace directory. The proposal is written there
    // and opened before the report is returned.
    std::unique_ptr<TPropostaReport> openReport(const std::string &bytes)
    {
        auto r = std::make_unique<TPropostaReport>();
        r->setMappingDirectory(QString::fromStdString(m_ws->dir()));
        r->ProposalFile = QString::fromStdString(m_ws->writeProposal(bytes));
        r->OpenProposal();
        return r;
    }

private slots:
    void initTestCase()
    {
        // Brazilian Portuguese for everything the report formats.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // A zone west of Greenwich: the dates carry an offset.
        qputenv("TZ", "America/Recife");
        fonts::installSubstitutions();
        // One workspace for the whole run, deleted in cleanupTestCase; files with the same name
        // are overwritten between rows.
        m_ws = new testsupport::Workspace;
    }
    void cleanupTestCase() { delete m_ws; }

    void pdfIsArchivalOnA4_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("size");
        // Qt's PDF writer gives page sizes in whole points: A4 is 595 × 842.
        QTest::newRow("portrait") << false << 3 << "595 x 842 pts (A4)";
        // 112 items fill three portrait pages but four landscape ones.
        QTest::newRow("landscape") << true << 4 << "842 x 595 pts (A4)";
    }
    void pdfIsArchivalOnA4()
    {
        QFETCH(bool, landscape);
        QFETCH(int, pages);
        QFETCH(QString, size);
        auto r = openReport(proposal(112, "Papelaria Boa Vista Ltda", "J", "11222333000181"));
        if (landscape)
            r->setOrientation(QPageLayout::Landscape);
        const QString pdf = QString::fromStdString(m_ws->path("archival.pdf"));
        // writePdf returns the number of pages written.
        QCOMPARE(r->writePdf(pdf), pages);

        // With a first and last page given, pdfinfo prints one size line per page, so the count
        // proves every page is A4 in the chosen orientation.
        const Run info = runTool("pdfinfo", {"-f", "1", "-l", QString::number(pages), pdf});
        QVERIFY2(info.exitCode == 0, info.out.constData());
        QCOMPARE(info.out.count(" size:  " + size.toUtf8()), pages);
        QVERIFY(info.out.contains("PDF version:     1.4"));

        // The XMP packet: the PDF/A identification and the information
        // Qt's writer also puts in the document information.
        const Run meta = runTool("pdfinfo", {"-meta", pdf});
        QVERIFY2(meta.exitCode == 0, meta.out.constData());
        // Everything before the packet's opening marker is dropped so only the XMP is parsed.
        const auto xmp = xmpValues(meta.out.mid(meta.out.indexOf("<?xpacket")));
        QCOMPARE(xmp.value("pdfaid:part"), QString("1"));
        QCOMPARE(xmp.value("pdfaid:conformance"), QString("B"));
        const QString creator = "Orcavix " + QString::fromUtf8(orcavix::kVersion);
        QCOMPARE(xmp.value("xmp:CreatorTool"), creator);
        // The producer is the Qt version in use at run time.
        QCOMPARE(xmp.value("pdf:Producer"), "Qt " + QString::fromLatin1(qVersion()));

        const Run json = runTool("qpdf", {"--json=2", "--json-key=qpdf", pdf});
        QVERIFY2(json.exitCode == 0, json.out.left(300).constData());
        const QJsonObject objects = pdfObjects(json.out);
        const QJsonObject trailer = objects.value("trailer").toObject();
        const QJsonObject catalog = deref(objects, trailer["/Root"]);
        const QJsonObject docInfo = deref(objects, trailer["/Info"]);
        // Title and creator carry qpdf's "u:" text-string prefix.
        QCOMPARE(docInfo["/Title"].toString(), "u:Proposta — Edital 12/2026");
        QCOMPARE(docInfo["/Creator"].toString(), "u:" + creator);
        // The same moment in both, to the second and with its offset.
        const QDateTime created = infoDate(docInfo["/CreationDate"].toString());
        QVERIFY(created.isValid());
        const QDateTime xmpCreated = QDateTime::fromString(xmp["xmp:CreateDate"], Qt::ISODate);
        // QDateTime equality compares moments only, so the offset is compared separately; the time
        // zone makes it non-zero.
        QCOMPARE(xmpCreated, created);
        QCOMPARE(xmpCreated.offsetFromUtc(), created.offsetFromUtc());
        QVERIFY(trailer["/ID"].isArray());

        // The sRGB output intent.
        const QJsonArray intents = catalog["/OutputIntents"].toArray();
        QCOMPARE(intents.size(), 1);
        const QJsonObject intent = deref(objects, intents[0]);
        QCOMPARE(intent["/S"].toString(), QString("/GTS_PDFA1"));
        QVERIFY(intent["/OutputConditionIdentifier"].toString().contains("sRGB"));
        // Three components: an RGB profile.
        QCOMPARE(deref(objects, intent["/DestOutputProfile"])["/N"].toInt(), 3);
        QVERIFY(catalog.contains("/Metadata"));

        // No transparency anywhere: no transparency group, no soft mask,
        // every constant alpha opaque.
        QList<QJsonObject> dicts;
        // Iterating the map's values covers the trailer and every object, streams through their
        // dictionaries.
        for (const QJsonValue &o : objects)
            dictionaries(o, dicts);
        for (const QJsonObject &d : dicts) {
            QVERIFY(!d.contains("/Group"));
            QVERIFY(!d.contains("/SMask") || d["/SMask"].toString() == "/None");
            for (const char *alpha : {"/CA", "/ca"})
                QVERIFY(!d.contains(alpha) || d[alpha].toDouble() == 1.0);
            // A missing key reads as undefined, which passes.
            QVERIFY(d["/BM"].isUndefined() || d["/BM"].toString() == "/Normal");
        }

        // Every font embedded.
        const Run fonts = runTool("pdffonts", {pdf});
        QVERIFY2(fonts.exitCode == 0, fonts.out.constData());
        // The first two lines are the header and its dashes.
        const QList<QByteArray> rows = fonts.out.trimmed().split('\n').mid(2);
        QVERIFY(!rows.isEmpty());
        for (const QByteArray &row : rows) {
            // name, type, encoding, then emb sub uni object ID.
            const QList<QByteArray> columns = row.simplified().split(' ');
            // Counting from the end skips object number, generation, uni and sub, and lands on
            // emb; this works even when the type name has spaces.
            QVERIFY2(columns.value(columns.size() - 5) == "yes", row.constData());
        }

        // qpdf's structural check must pass as well.
        const Run check = runTool("qpdf", {"--check", pdf});
        QVERIFY2(check.exitCode == 0, check.out.constData());
    }

    void documentInformationNamesTheProposal_data()
    {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("edital");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("keywords");
        const QString entity = "Prefeitura Municipal de Olinda";
        // clang-format off
        QTest::newRow("company")
            << "Papelaria Boa Vista Ltda" << "J" << "11222333000181" << "12/2026"
            << "Proposta — Edital 12/2026" << entity + " — Pregão 12/2026"
            << "CNPJ 11.222.333/0001-81, Edital 12/2026";
        // Ampersand, angle brackets and quotes must survive into the XMP and leave it well-formed.
        QTest::newRow("person, markup in the name")
            << "Silva & Filhos <ME> \"Açaí\"" << "F" << "12345678909" << "7/2027"
            << "Proposta — Edital 7/2027" << entity + " — Pregão 7/2027"
            << "CPF 123.456.789-09, Edital 7/2027";
        // Empty type, id and notice: the title drops the notice, the subject drops its number and
        // there are no keywords.
        QTest::newRow("no notice number, no CNPJ")
            << "Ana" << "" << "" << ""
            << "Proposta" << entity + " — Pregão" << "";
        // clang-format on
    }
    void documentInformationNamesTheProposal()
    {
        QFETCH(QString, nome);
        QFETCH(QString, tipo);
        QFETCH(QString, id);
        QFETCH(QString, edital);
        QFETCH(QString, title);
        QFETCH(QString, subject);
        QFETCH(QString, keywords);
        // The name is escaped only to fit the proposal's XML. The XMP creator is expected to equal
        // the unescaped name.
        auto r = openReport(proposal(1, nome.toHtmlEscaped().toStdString(), tipo.toStdString(),
                                     id.toStdString(), edital.toStdString()));
        const QString pdf = QString::fromStdString(m_ws->path("info.pdf"));
        r->writePdf(pdf);
        const Run meta = runTool("pdfinfo", {"-meta", pdf});
        QVERIFY2(meta.exitCode == 0, meta.out.constData());
        const auto xmp = xmpValues(meta.out.mid(meta.out.indexOf("<?xpacket")));
        QVERIFY2(!xmp.isEmpty(), meta.out.constData()); // well-formed
        QCOMPARE(xmp.value("dc:title"), title);
        QCOMPARE(xmp.value("dc:creator"), nome);
        QCOMPARE(xmp.value("dc:description"), subject);
        QCOMPARE(xmp.value("pdf:Keywords"), keywords);
        const Run info = runTool("pdfinfo", {pdf});
        // The trailing newline makes sure the information dictionary's title is exactly this, with
        // nothing after it.
        QVERIFY(info.out.contains("Title:           " + title.toUtf8() + "\n"));
    }

    void pageRangePrintsExactlyItsPages_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("first") << 1 << 1;
        QTest::newRow("two in the middle") << 2 << 3;
        QTest::newRow("one further on") << 5 << 5;
    }
    void pageRangePrintsExactlyItsPages()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        auto r = openReport(proposal(300, "Papelaria Boa Vista Ltda", "J", "11222333000181"));
        // 300 items give more than five pages, so every range in the data exists.
        QVERIFY(r->layOutPages().size() > 5);
        const QString pdf = QString::fromStdString(m_ws->path("range.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        // On a thread of its own, as the preview window prints.
        int lastLaidOut = 0;
        bool printed = false;
        // Everything is captured by reference. join() finishes before printed and lastLaidOut are
        // read, so the thread is done with them.
        std::thread worker([&] {
            const report::QtTextMeasurer measurer;
            printed = report::printReport(printer, *r->buildTemplate(), measurer, from, to,
                                          [&](int page) {
                                              // Records each page passed to the callback;
                                              // returning true lets printing go on.
                                              lastLaidOut = page;
                                              return true;
                                          });
        });
        worker.join();
        QVERIFY(printed);
        // Nothing is laid out beyond the range.
        QCOMPARE(lastLaidOut, to);
        const Run text = runTool("pdftotext", {pdf, "-"});
        QVERIFY2(text.exitCode == 0, text.out.constData());
        QList<int> numbers;
        static const QRegularExpression footer("Pagina:(\\d+)");
        // pdftotext shows each page's footer number; e.g. the range 2 to 3 must yield exactly [2,
        // 3] in order.
        for (auto m = footer.globalMatch(QString::fromUtf8(text.out)); m.hasNext();)
            numbers << m.next().captured(1).toInt();
        QList<int> expected;
        for (int n = from; n <= to; ++n)
            expected << n;
        QCOMPARE(numbers, expected);
    }
};

QTEST_MAIN(TestPdfOutput)
#include "test_pdf_output.moc"
