// orcavix-tool at the edges: devices, named pipes, huge files, full disks,
// read-only folders, kept copies of interrupted saves, and its language on
// every failure. The real binary, run as a separate process (POSIX only:
// named pipes, resource limits, other users).
#include "tests/testsupport.h"
#include "tests/tool_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Run = testsupport::ToolRun;
using testsupport::copyInto;
using testsupport::englishWords;
using testsupport::readBytes;
using testsupport::runTool;
using testsupport::writeBytes;

const QString kExample = ORCAVIX_EXAMPLES "/proposta_exemplo.xml";

// Three unpriced items, numbered 1 to 3.
QByteArray proposal()
{
    using testsupport::item;
    return QByteArray::fromStdString(
        testsupport::proposalFile(testsupport::propostaXml({item("1"), item("2"), item("3")})));
}

QString brokenFixture()
{
    return QString::fromStdString(testsupport::fixture("broken/not_well_formed.xml"));
}

// The command line with each "%name" (alone or before "/...") replaced by
// its file in `files`.
QStringList commandOf(const QStringList &args, const QMap<QString, QString> &files)
{
    // Each argument's part before its first slash is looked up in `files`. For example, with
    // {"%dir": "/tmp/x"}, "%dir/s.csv" becomes "/tmp/x/s.csv" and "%dir" alone becomes "/tmp/x".
    // "converter" is not a key and stays as it is. "/dev/zero" has an empty first part, so it also
    // stays.
    QStringList command;
    for (const QString &arg : args) {
        const QString name = arg.section('/', 0, 0);
        command << (files.contains(name) ? files[name] + arg.mid(name.size()) : arg);
    }
    return command;
}

// Runs in the tool's process before it starts: root writes into any folder,
// and could even rename a file over /dev/full, so the tool runs as nobody.
void asOrdinaryUser()
{
    // setgid comes before setuid because, once the user id is dropped, the process may no longer
    // change its group. If either call fails, _exit(125) ends the child at once, so the tool never
    // runs as root. It also skips the exit handlers and buffers the child inherited across fork.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(125);
}

// A folder of the test that the tool, as nobody, may read.
bool readableByOthers(const QTemporaryDir &dir)
{
    // Opens the folder to other users so that the tool, after asOrdinaryUser drops its ids, can
    // still reach the files inside it.
    return ::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0;
}

bool isFullDevice()
{
    struct stat facts
    {
    };
    // A true result only for an existing character device. Tests check this again after each run,
    // so a run that put a regular file in place of /dev/full fails the test.
    return ::stat("/dev/full", &facts) == 0 && S_ISCHR(facts.st_mode);
}

bool makeFifo(const QString &path)
{
    // Opening a FIFO for reading waits for a writer, so a tool that opened it instead of refusing
    // it would hang until the caller's waitMs runs out.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

// Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once per
// row, fetching that row's columns.
class TestToolFiles : public QObject
{
    Q_OBJECT

private slots:
    void speaksPortugueseOnEveryFailure_data();
    void speaksPortugueseOnEveryFailure();
    void refusesWhatIsNoRegularFileAtOnce_data();
    void refusesWhatIsNoRegularFileAtOnce();
    void failedOutputsLeaveNoPartialFile_data();
    void failedOutputsLeaveNoPartialFile();
    void dumpToAFullDiskFails();
    void saysWhenMemoryRunsOut();
    void namesAKeptCopyOfTheProposal_data();
    void namesAKeptCopyOfTheProposal();
};

// status is the expected exit code. Rows expect 2 for a bad command line, refused edits or a
// proposal the edits name that does not exist. They expect 1 for proposals or sheets that cannot
// be read or loaded and for outputs that cannot be written. The sheet rows differ as listed.
void TestToolFiles::speaksPortugueseOnEveryFailure_data()
{
    QTest::addColumn<QStringList>("args"); // "%name" stands for a file of the test's folder
    QTest::addColumn<QByteArray>("edits"); // written to %edits
    QTest::addColumn<QByteArray>("sheet"); // written to %sheet
    QTest::addColumn<int>("status");
    // A valid edit, so the rows using it can fail only because of the paths they name.
    const QByteArray good = R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 5}])";
    // The line rows leave both the edits and the sheet empty. Every edits row expects 2.
    auto line = [](const char *name, const QStringList &args, int status) {
        QTest::newRow(name) << args << QByteArray() << QByteArray() << status;
    };
    auto edits = [](const char *name, const QByteArray &edits) {
        QTest::newRow(name) << QStringList{"apply", "%p", "%edits"} << edits << QByteArray() << 2;
    };
    auto sheet = [](const char *name, const QByteArray &sheet, int status) {
        QTest::newRow(name) << QStringList{"import", "%p", "%sheet"} << QByteArray() << sheet
                            << status;
    };

    line("no command", {}, 2);
    line("unknown command", {"converter", "%p"}, 2);
    line("dump without a file", {"dump"}, 2);
    line("apply without edits", {"apply", "%p"}, 2);
    line("unknown brand choice", {"pdf", "%p", "%dir/s.pdf", "--brand", "talvez"}, 2);
    line("unknown mode", {"import", "%p", "%sheet", "--mode", "metade"}, 2);
    line("proposal option not a number", {"export", "%p", "%dir/s.csv", "--proposal", "x"}, 2);

    edits("not JSON", R"([{"proposal": 0,)");
    edits("empty edits file", "");
    edits("string left open", R"(["abc)");
    edits("misspelled literal", "[tru]");
    edits("comma missing", "[1 2]");
    edits("text after the list", "[] x");
    edits("unknown option", R"({"modo": "unit", "edits": []})");
    edits("unknown mode", R"({"mode": "unitario", "edits": []})");
    edits("edits not a list", R"({"edits": {}})");
    edits("an edit not an object", "[1]");
    edits("unknown key in an edit", R"([{"proposal": 0, "item": 1, "fild": "Valor", "value": 1}])");
    edits("proposal not whole", R"([{"proposal": 0.5, "item": 1, "field": "Valor", "value": 1}])");
    edits("field not a name", R"([{"proposal": 0, "item": 1, "field": 3, "value": 1}])");
    edits("value missing", R"([{"proposal": 0, "item": 1, "field": "Valor"}])");
    edits("value a boolean", R"([{"proposal": 0, "item": 1, "field": "Valor", "value": true}])");
    edits("no such proposal", R"([{"proposal": 4, "item": 1, "field": "Valor", "value": 1}])");
    edits("no such field", R"([{"proposal": 0, "item": 1, "field": "Preco", "value": 1}])");
    edits("text for a number", R"([{"proposal": 0, "item": 1, "field": "Valor", "value": "1"}])");
    edits("number for a text", R"([{"proposal": 0, "item": 1, "field": "Marca", "value": 1}])");
    edits("fraction for an integer",
          R"([{"proposal": 0, "item": 1, "field": "IdProd", "value": 1.5}])");
    edits("no such item", R"([{"proposal": 0, "item": 9, "field": "Valor", "value": 1}])");
    // This literal has 17 significant digits and is stored as exactly 1 in a double, so accepting
    // it would silently change the value.
    edits("too many digits",
          R"([{"proposal": 0, "item": 1, "field": "Valor", "value": 1.0000000000000001}])");
    edits("reread key", R"({"reread": "p.xml", "edits": []})");
    // These rows put the edits anywhere but %edits, so the failure comes from the path, not from
    // `good`.
    QTest::newRow("edits file missing")
        << QStringList{"apply", "%p", "%dir/falta.json"} << good << QByteArray() << 2;
    QTest::newRow("edits file a folder")
        << QStringList{"apply", "%p", "%dir"} << good << QByteArray() << 2;
    QTest::newRow("edits file a device")
        << QStringList{"apply", "%p", "/dev/zero"} << good << QByteArray() << 2;
    QTest::newRow("edits file a named pipe")
        << QStringList{"apply", "%p", "%fifo"} << good << QByteArray() << 2;
    // The edits are valid, so exit 1 here points at the proposal, which its owner may only read.
    QTest::newRow("read-only proposal")
        << QStringList{"apply", "%readonly", "%edits"} << good << QByteArray() << 1;

    line("proposal missing", {"dump", "%dir/falta.xml"}, 1);
    line("proposal a folder", {"dump", "%dir"}, 1);
    line("proposal a device", {"check", "/dev/zero"}, 1);
    line("proposal a named pipe", {"dump", "%fifo"}, 1);
    line("proposal not well-formed", {"pdf", "%broken", "%dir/s.pdf"}, 1);
    line("check of a broken proposal", {"check", "%broken"}, 1);

    // "abc" is not a number and the proposal has no item 99, so the sheet is refused with 2. A
    // sheet without an Item column fails with 1.
    sheet("sheet rows refused", "Item;Valor\n1;abc\n99;2\n", 2);
    sheet("sheet without an item column", "Produto;Valor\n1;2\n", 1);
    line("sheet missing", {"import", "%p", "%dir/falta.csv"}, 1);
    line("sheet a device", {"import", "%p", "/dev/zero"}, 1);
    QTest::newRow("no such proposal for the sheet")
        << QStringList{"import", "%p", "%sheet", "--proposal", "7"} << QByteArray()
        << QByteArray("Item;Valor\n1;2\n") << 2;

    // Rows naming /dev/full run the tool as an ordinary user; see the test below.
    line("export to a full disk", {"export", "%p", "/dev/full"}, 1);
    line("PDF to a full disk", {"pdf", "%p", "/dev/full"}, 1);
    line("export into a missing folder", {"export", "%p", "%dir/falta/s.csv"}, 1);
    line("PDF into a missing folder", {"pdf", "%p", "%dir/falta/s.pdf"}, 1);
    line("export over a folder", {"export", "%p", "%dir"}, 1);
}

void TestToolFiles::speaksPortugueseOnEveryFailure()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, edits);
    QFETCH(QByteArray, sheet);
    QFETCH(int, status);
    QTemporaryDir dir;
    // Every file is made for every row, even when the row's arguments use none of them, so any
    // %name resolves to a real path.
    const QMap<QString, QString> files{
        {"%p", writeBytes(dir.filePath("p.xml"), proposal())},
        {"%readonly", writeBytes(dir.filePath("somente_leitura.xml"), proposal())},
        {"%broken", copyInto(dir, brokenFixture(), "quebrado.xml")},
        {"%edits", writeBytes(dir.filePath("edicoes.json"), edits)},
        {"%sheet", writeBytes(dir.filePath("planilha.csv"), sheet)},
        {"%fifo", dir.filePath("fila")},
        {"%dir", dir.path()}};
    QVERIFY(makeFifo(files["%fifo"]));
    QVERIFY(QFile::setPermissions(files["%readonly"], QFileDevice::ReadOwner));
    const QStringList command = commandOf(args, files);

    testsupport::ToolStart start;
    start.waitMs = 10000; // a named pipe must not block the tool
    // Only the /dev/full rows drop to the ordinary user. The folder must then be opened to others,
    // or the tool could not read p.xml.
    if (command.contains("/dev/full")) {
        QVERIFY(isFullDevice() && readableByOthers(dir));
        start.inChild = asOrdinaryUser;
    }
    const Run run = runTool(command, start);
    // Checked after the run, so a tool that replaced /dev/full fails here.
    QVERIFY(isFullDevice());
    QVERIFY2(run.exitCode == status, run.err.constData());
    QVERIFY(!run.err.isEmpty());
    QVERIFY2(QString::fromUtf8(run.err).isValidUtf16(), run.err.constData());
    // The failure message lists the English words that were found.
    QVERIFY2(englishWords(run.err).isEmpty(),
             qPrintable(englishWords(run.err).join(", ") + " in: " + run.err));
}

void TestToolFiles::refusesWhatIsNoRegularFileAtOnce_data()
{
    // A named value that is not a key of `files`, such as "/dev/zero", is used as it stands.
    QTest::addColumn<QStringList>("args"); // "%name" as in speaksPortugueseOnEveryFailure
    QTest::addColumn<QString>("named");    // the file the message names
    QTest::addColumn<QByteArray>("why");

    const QByteArray notRegular = "não é um arquivo comum";
    const QByteArray tooLarge = "mais que o limite de 64 MB";
    QTest::newRow("import of a device")
        << QStringList{"import", "%p", "/dev/zero"} << "/dev/zero" << notRegular;
    QTest::newRow("apply of a device")
        << QStringList{"apply", "%p", "/dev/zero"} << "/dev/zero" << notRegular;
    QTest::newRow("named pipe as the sheet")
        << QStringList{"import", "%p", "%fifo"} << "%fifo" << notRegular;
    QTest::newRow("named pipe as the edits")
        << QStringList{"apply", "%p", "%fifo"} << "%fifo" << notRegular;
    // The sparse 1 GiB file at %big is far beyond the 64 MB limit, and the tool must refuse it by
    // its size alone.
    QTest::newRow("1 GB sheet") << QStringList{"import", "%p", "%big"} << "%big" << tooLarge;
    QTest::newRow("1 GB edits") << QStringList{"apply", "%p", "%big"} << "%big" << tooLarge;
    // One row per command, each giving the named pipe as the proposal.
    for (const char *command : {"dump", "check"})
        QTest::newRow(qPrintable(QString(command) + " of a named pipe"))
            << QStringList{command, "%fifo"} << "%fifo" << notRegular;
    QTest::newRow("apply to a named pipe")
        << QStringList{"apply", "%fifo", "%edits"} << "%fifo" << notRegular;
    QTest::newRow("import into a named pipe")
        << QStringList{"import", "%fifo", "%sheet"} << "%fifo" << notRegular;
    QTest::newRow("export of a named pipe")
        << QStringList{"export", "%fifo", "%dir/s.csv"} << "%fifo" << notRegular;
    QTest::newRow("PDF of a named pipe")
        << QStringList{"pdf", "%fifo", "%dir/s.pdf"} << "%fifo" << notRegular;
    QTest::newRow("PDF of a device")
        << QStringList{"pdf", "/dev/zero", "%dir/s.pdf"} << "/dev/zero" << notRegular;
}

void TestToolFiles::refusesWhatIsNoRegularFileAtOnce()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    QFETCH(QByteArray, why);
    QTemporaryDir dir;
    const QMap<QString, QString> files{
        {"%p", writeBytes(dir.filePath("p.xml"), proposal())},
        {"%edits", writeBytes(dir.filePath("edicoes.json"), "[]")},
        {"%sheet", writeBytes(dir.filePath("planilha.csv"), "Item;Valor\n1;2\n")},
        {"%fifo", dir.filePath("fila")},
        {"%big", dir.filePath("grande")},
        {"%dir", dir.path()}};
    QVERIFY(makeFifo(files["%fifo"]));
    QFile big(files["%big"]);
    // qint64(1) << 30 is 1,073,741,824 bytes. Resizing an empty file leaves it sparse, so it takes
    // almost no disk space.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 30)); // sparse
    big.close();
    const QStringList command = commandOf(args, files);

    testsupport::ToolStart start;
    // A tool that read /dev/zero or opened the pipe would run out this clock instead of answering.
    start.waitMs = 10000; // a guard: the answer comes at once
    const Run run = runTool(command, start);
    QVERIFY2(run.exitCode > 0, run.err.constData());
    QVERIFY2(run.err.contains(why), run.err.constData());
    // The message must name the file in double quotes. files.value maps a key to its path and
    // leaves a literal path unchanged.
    QVERIFY2(run.err.contains("\"" + files.value(named, named).toUtf8() + "\""),
             run.err.constData());
    QCOMPARE(englishWords(run.err), QStringList());
    // Whatever role %p played in the row, its bytes must be left untouched.
    QCOMPARE(readBytes(files["%p"]), proposal());
}

void TestToolFiles::failedOutputsLeaveNoPartialFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("output"); // "%dir/..." in the test's folder
    QTest::addColumn<QString>("limit");  // "size": files may not grow beyond 1 KiB;
                                         // "folder": a read-only folder; the tool runs as
                                         // an ordinary user but with "size"
    QTest::addColumn<QByteArray>("why");

    // A workbook is made aside first, then written as a CSV file is.
    for (const char *out : {"%dir/s.pdf", "%dir/s.csv", "%dir/s.xlsx"}) {
        const QString output = out;
        const QString name = output.endsWith(".pdf") ? "pdf" : "export";
        const QString what = name + (output.endsWith(".xlsx") ? " of a workbook" : "");
        if (!output.endsWith(".xlsx"))
            QTest::newRow(qPrintable(what + " to a full disk"))
                << name << "/dev/full" << QString() << QByteArray("o disco está cheio");
        QTest::newRow(qPrintable(what + " beyond the file size limit"))
            << name << out << "size" << QByteArray("o arquivo ficaria grande demais");
        QTest::newRow(qPrintable(what + " over a file in a read-only folder"))
            << name << out << "folder" << QByteArray("o usuário não tem permissão");
    }
}

void TestToolFiles::failedOutputsLeaveNoPartialFile()
{
    QFETCH(QString, command);
    QFETCH(QString, output);
    QFETCH(QString, limit);
    QFETCH(QByteArray, why);
    QTemporaryDir dir;
    // Outputs go into their own folder, so its listing before and after shows only what the tool
    // created.
    const QString folder = dir.filePath("saida");
    QVERIFY(QDir().mkpath(folder));
    const QString file = copyInto(dir, kExample, "p.xml");
    output.replace("%dir", folder);
    const QByteArray old = "conteúdo anterior";
    if (limit == "folder") {
        // The old output may be written, its folder takes no new files.
        writeBytes(output, old);
        // The old output is writable by others, so the ordinary user could rewrite it in place.
        // Folder mode 0555 refuses any new file next to it.
        QVERIFY(QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther |
                                                  QFileDevice::WriteOther));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    QVERIFY(readableByOthers(dir) && isFullDevice());
    // The listing includes hidden files, so a leftover temporary file also breaks the comparison
    // further down.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    testsupport::ToolStart start;
    // Ignoring SIGXFSZ makes a write beyond RLIMIT_FSIZE fail with EFBIG instead of killing the
    // tool, so it can report the failure. The soft and hard limits are both 1024 bytes.
    start.inChild = [limit] {
        if (limit == "size") {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit bytes{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &bytes);
        } else {
            asOrdinaryUser();
        }
    };
    const Run run = runTool({command, file, output}, start);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QVERIFY(isFullDevice());
    QVERIFY2(run.exitCode == 1, run.err.constData());
    // A failed output must print nothing on the standard output either.
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains(why), run.err.constData());
    QCOMPARE(englishWords(run.err), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    // Besides adding no file, a failed write must keep the old output's bytes.
    if (limit == "folder")
        QCOMPARE(readBytes(output), old);
}

void TestToolFiles::dumpToAFullDiskFails()
{
    testsupport::ToolStart start;
    // dump gets no output path. outputFile sends the tool's output to /dev/full, so the write
    // fails there.
    start.outputFile = "/dev/full";
    const Run run = runTool({"dump", kExample}, start);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("o disco está cheio"), run.err.constData());
}

void TestToolFiles::saysWhenMemoryRunsOut()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit allows");
#endif
    // 600,000 edits, 34 MB: within the size limit of an edits file, but the
    // JSON reader needs more than the 300 MB the tool may use.
    QByteArray edits = "[";
    // Each edit is about 57 bytes, and 600,000 of them make about 34 MB. Item numbers run to
    // 599,999 although the proposal has three items, yet the run is expected to end with the
    // memory message.
    for (int i = 0; i < 600000; ++i)
        edits += (i ? "," : "") + QByteArray("{\"proposal\":0,\"item\":") + QByteArray::number(i) +
                 ",\"field\":\"Valor\",\"value\":1.5}";
    edits += "]";
    QTemporaryDir dir;
    const QString file = writeBytes(dir.filePath("p.xml"), proposal());
    const QString editsPath = writeBytes(dir.filePath("edicoes.json"), edits);
    testsupport::ToolStart start;
    start.inChild = [] {
        // 300 << 20 is 314,572,800 bytes, which still fits in an int. RLIMIT_AS caps the tool's
        // address space, so allocations beyond it fail.
        const rlimit bytes{300 << 20, 300 << 20};
        ::setrlimit(RLIMIT_AS, &bytes);
    };
    const Run run = runTool({"apply", file, editsPath}, start);
    QCOMPARE(run.exitCode, 1);
    // The whole standard error must be this single line.
    QCOMPARE(run.err, QByteArray("erro inesperado: memória insuficiente\n"));
    QCOMPARE(readBytes(file), proposal());
}

void TestToolFiles::namesAKeptCopyOfTheProposal_data()
{
    QTest::addColumn<QStringList>("args"); // "%p" is the proposal
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("status");
    QTest::newRow("loaded") << QStringList{"dump", "%p"} << true << 0;
    // Exit 3 is the status expected from check on the proposal with three unpriced items.
    QTest::newRow("loaded and checked") << QStringList{"check", "%p"} << true << 3;
    QTest::newRow("cannot be loaded") << QStringList{"dump", "%p"} << false << 1;
    // e.json names item 9, which the proposal lacks, so apply refuses it with 2.
    QTest::newRow("edits refused") << QStringList{"apply", "%p", "%edits"} << true << 2;
}

void TestToolFiles::namesAKeptCopyOfTheProposal()
{
    QFETCH(QStringList, args);
    QFETCH(bool, loads);
    QFETCH(int, status);
    QTemporaryDir dir;
    // A false `loads` writes the broken fixture's bytes as p.xml, so loading fails.
    const QString file =
        writeBytes(dir.filePath("p.xml"), loads ? proposal() : readBytes(brokenFixture()));
    const QString edits = writeBytes(
        dir.filePath("e.json"), R"([{"proposal": 0, "item": 9, "field": "Valor", "value": 1}])");
    // What an interrupted in-place save of p.xml leaves in the state folder:
    // the old content and its record.
    const QString state = dir.filePath("estado");
    QVERIFY(QDir().mkpath(state + "/orcavix"));
    const QString copy = writeBytes(state + "/orcavix/p.xml.copia", proposal());
    // p.xml is written first, because canonicalFilePath is empty for a file that does not exist.
    // The record then names the resolved path of the proposal.
    writeBytes(copy + ".origem",
               "orcavix-copia 1\n" + QFileInfo(file).canonicalFilePath().toUtf8() + "\n1\n0\n");
    // Only whole arguments equal to "%p" or "%edits" are replaced.
    for (QString &arg : args)
        arg = arg == "%p" ? file : arg == "%edits" ? edits : arg;

    testsupport::ToolStart start;
    // The rest of the environment is kept. XDG_STATE_HOME points into the test's folder, so the
    // tool finds the planted copy and not the user's own state.
    start.environment = QProcessEnvironment::systemEnvironment();
    start.environment.insert("XDG_STATE_HOME", state);
    const Run run = runTool(args, start);
    QCOMPARE(run.exitCode, status);
    const QString notice =
        "Existe uma cópia da proposta guardada antes de uma gravação interrompida em \"" + copy +
        "\"";
    const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.contains(notice), run.err.constData());
    // The notice must appear exactly once, whether or not the proposal loads.
    QCOMPARE(lines.count(notice), 1);
    // With a broken proposal, the XML error must come first, before the notice.
    if (!loads)
        QVERIFY2(run.err.startsWith("Erro no XML:"), run.err.constData());
    QVERIFY(QFileInfo::exists(copy)); // the copy stays for the user to open
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestToolFiles)
#include "test_tool_files.moc"
