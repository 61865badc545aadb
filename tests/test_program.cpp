// The program as a desktop program: where it keeps its files (run from its own
// folder everything stays there; installed, it reads the installed mapping
// documents and writes only into the user's folders), the file its command
// line opens.
#include "app/main_form.h"
#include "app/program_setup.h"
#include "desktop/program_files.h"
#include "desktop/supplier_defaults.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/tool_run.h"
#include "tests/window_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QtTest>

using testsupport::writeFile;
using windowsupport::child;

namespace {

// The names of the two mapping documents as QStrings, so tests can place them in folders and
// expect them in folder listings.
const QString Read = QString::fromUtf8(orcavix::ReadMappingName);
const QString Write = QString::fromUtf8(orcavix::WriteMappingName);

// A machine's folders under one temporary folder: "exe", two installed data
// folders, the user's data and configuration folders.
struct Machine
{
    // Holds every folder of the fake machine and removes them all when the Machine goes out of
    // scope, so each test starts with nothing on disk.
    QTemporaryDir root;
    QString at(const QString &name) const { return root.path() + "/" + name; }
    // Creates the folder if needed and writes a small XML comment under the given file name, so
    // the document exists where the code under test looks for it.
    void put(const QString &folder, const QString &file) const
    {
        QDir().mkpath(at(folder));
        writeFile((at(folder) + "/" + file).toStdString(), "<!-- " + file.toStdString() + " -->");
    }
    // Only "exe" is created here; the installed folders, data and config exist only if a test puts
    // files there. share1 is listed before share2, which gives the search order the expectations
    // rely on.
    programfiles::Places places(bool owned) const
    {
        QDir().mkpath(at("exe"));
        return {at("exe"), owned, {at("share1"), at("share2")}, at("data"), at("config")};
    }
    // A copy of orcavix-tool in `folder`, standing for one installed there.
    QString tool(const QString &folder) const
    {
        QDir().mkpath(at(folder));
        const QString path = at(folder + "/orcavix-tool");
        // Copies the permissions too, so the copy keeps its execute bit and can be started.
        // Failing to copy or set them aborts the whole test run, not just one test.
        if (!QFile::copy(ORCAVIX_TOOL, path) ||
            !QFile::setPermissions(path, QFile::permissions(ORCAVIX_TOOL)))
            qFatal("cannot copy the tool");
        return path;
    }
    QStringList filesIn(const QString &folder) const
    {
        // Includes hidden files and sorts by name, so the expected lists in the tests are written
        // in name order.
        return QDir(at(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
};

// Lists every file below `dir`, with its size, to compare before and after.
QStringList listing(const QString &dir)
{
    // Each entry carries the file size, so a file that is added, removed or rewritten to another
    // size changes the listing. Sorting makes the result independent of the iterator's order.
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << path + " " + QString::number(QFileInfo(path).size());
    }
    out.sort();
    return out;
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void mappingFolderFollowsTheOrder_data();
    void mappingFolderFollowsTheOrder();
    void layoutFilesStayBesideAProgramInItsOwnFolder();
    void aBuildFolderIsTheProgramsOwn();
    void usersOwnFilesShareOneFolder();
    void installedToolReadsTheInstalledCopyAndWritesNothingBesideItself();
    void toolInItsOwnFolderWritesTheDocumentsBesideItself();
    void installedWindowWritesOnlyIntoTheUsersFolders();
    void commandLine_data();
    void commandLine();
    void fileOnTheCommandLineLoadsAsTheFileDialogWould();
    void unknownOptionIsRefusedBeforeAnyWindow();
};

// Rows trace the order: a program in its own folder always uses "exe". Otherwise "exe" is used
// only when it holds both documents, then the first installed folder holding both, then the user's
// data folder.
void TestProgram::mappingFolderFollowsTheOrder_data()
{
    QTest::addColumn<bool>("owned");
    QTest::addColumn<QStringList>("files"); // folder/document
    QTest::addColumn<QString>("expected");
    const QStringList both{"exe/" + Read, "exe/" + Write};
    QTest::newRow("own folder, empty: documents written beside") << true << QStringList{} << "exe";
    QTest::newRow("own folder holding one") << true << QStringList{"exe/" + Read} << "exe";
    QTest::newRow("replaced documents beside an installed program")
        << false << (both + QStringList{"share1/" + Read, "share1/" + Write}) << "exe";
    QTest::newRow("installed copy")
        << false << QStringList{"share1/" + Read, "share1/" + Write} << "share1";
    // "exe" has only Read and share1 only Write, so neither is complete; share2 is the first
    // folder holding both.
    QTest::newRow("half a copy beside, and a first installed half")
        << false
        << QStringList{"exe/" + Read, "share1/" + Write, "share2/" + Read, "share2/" + Write}
        << "share2";
    // No folder holds both documents, and one lone document is not enough, so the user's data
    // folder is chosen.
    QTest::newRow("no copy anywhere: the user's data folder")
        << false << QStringList{"exe/" + Write, "share1/" + Read} << "data";
}

void TestProgram::mappingFolderFollowsTheOrder()
{
    QFETCH(bool, owned);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    Machine m;
    for (const QString &f : files)
        m.put(f.section('/', 0, 0), f.section('/', 1));
    QCOMPARE(programfiles::mappingDirectory(m.places(owned)), m.at(expected));
}

void TestProgram::layoutFilesStayBesideAProgramInItsOwnFolder()
{
    Machine m;
    // Owned, the layouts stay beside the program; installed, they go to the user's configuration
    // folder.
    QCOMPARE(programfiles::layoutDirectory(m.places(true)), m.at("exe"));
    QCOMPARE(programfiles::layoutDirectory(m.places(false)), m.at("config"));
}

void TestProgram::aBuildFolderIsTheProgramsOwn()
{
    // The tests run from the build folder: no installed copy beside it, and
    // writable, so nothing changes for a program run from there.
    const programfiles::Places p = programfiles::Places::standard();
    QCOMPARE(p.executableDir, QCoreApplication::applicationDirPath());
    QVERIFY(p.ownsExecutableDir);
    QCOMPARE(p.installedDataDirs.value(0), QDir::cleanPath(p.executableDir + "/../share/orcavix"));
    // Checks that the user's data folder is not one of the installed folders searched for the
    // documents.
    QVERIFY(!p.installedDataDirs.contains(p.userDataDir));
    QCOMPARE(programfiles::mappingDirectory(p), p.executableDir);
    QCOMPARE(programfiles::layoutDirectory(p), p.executableDir);
}

void TestProgram::usersOwnFilesShareOneFolder()
{
    // The grid layouts and the supplier's data of an installed program:
    // ~/.config/orcavix on Linux ($XDG_CONFIG_HOME), where the manual says;
    // %LOCALAPPDATA%\orcavix on Windows, not one "orcavix" deeper.
#ifdef Q_OS_WIN
    const QString expected =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/orcavix";
    // Guards against the program nesting its own folder name inside the location Qt already
    // returns.
    QVERIFY(!expected.endsWith("/orcavix/orcavix"));
#else
    QTemporaryDir config;
    // Points the configuration home at a temporary folder so the expected path is known. The scope
    // guard resets the variable when the test ends.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    const QString expected = config.path() + "/orcavix";
#endif
    QCOMPARE(programfiles::Places::standard().userConfigDir, expected);
    // The supplier's defaults file must sit in the same folder as the user's configuration.
    QCOMPARE(QFileInfo(supplierDefaultsPath()).absolutePath(), expected);
}

void TestProgram::installedToolReadsTheInstalledCopyAndWritesNothingBesideItself()
{
    // <prefix>/bin/orcavix-tool with <prefix>/share/orcavix, as the package
    // lays them out, in a prefix the tool could write (as root may /usr).
    Machine m;
    const QString tool = m.tool("prefix/bin");
    QDir().mkpath(m.at("prefix/share/orcavix"));
    // Fills the installed data folder with the mapping documents before the run. The snapshot
    // below is taken afterwards, so only the tool's own writes would change it.
    orcavix::XMLTransformProvider::ensureMappingDocuments(
        m.at("prefix/share/orcavix").toStdString());

    const QString example = QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml";
    const QStringList before = listing(m.root.path());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the user's data and configuration folders into the machine as well, so any write the
    // tool makes there shows in the listing.
    env.insert("XDG_DATA_HOME", m.at("data"));
    env.insert("XDG_CONFIG_HOME", m.at("config"));
    process.setProcessEnvironment(env);
    process.start(tool, {"dump", example});
    QVERIFY(process.waitForFinished(60000));
    // Compared as strings so that any message the tool prints appears in the failure report.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().contains("Prefeitura Municipal"));
    // An identical listing means nothing was created or resized anywhere under the machine,
    // neither beside the tool nor in the user's folders.
    QCOMPARE(listing(m.root.path()), before);

    // The installed copy is the one read: a broken one fails the load.
    writeFile(m.at("prefix/share/orcavix/" + Read).toStdString(), "<broken");
    process.start(tool, {"dump", example});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().contains("Erro no XML"));
    QCOMPARE(m.filesIn("prefix/bin"), QStringList{"orcavix-tool"});
}

void TestProgram::toolInItsOwnFolderWritesTheDocumentsBesideItself()
{
    Machine m;
    const QString tool = m.tool("bin");
    // A tool alone in a writable folder with no installed copy counts as being in its own folder,
    // so it writes both documents there.
    const auto run =
        testsupport::runTool({"dump", QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml"}, tool);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(m.filesIn("bin"), (QStringList{Write, "orcavix-tool", Read}));
}

void TestProgram::installedWindowWritesOnlyIntoTheUsersFolders()
{
    Machine m;
    QDir().mkpath(m.at("data"));
    QDir().mkpath(m.at("config"));
    ScriptedDialogs dialogs;
    const QString proposal = m.at("proposta.xml");
    QVERIFY(QFile::copy(QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml", proposal));
    // Makes the copy readable and writable by its owner, whatever permissions the example file
    // has.
    QFile::setPermissions(proposal, QFile::ReadOwner | QFile::WriteOwner);
    {
        TMainForm f(MainFormEnvironment(m.at("data"), m.at("config"), m.at("settings.ini")));
        f.show();
        windowsupport::load(f, proposal);
        QCOMPARE(f.cdsLicitacao().recordCount(), 1);
        f.close();
    }
    // No message box may appear during a normal load.
    QCOMPARE(dialogs.texts(), QStringList{});
    // The data folder holds only the two documents and the config folder only the grid layouts.
    // settings.ini sits at the root and is not checked.
    QCOMPARE(m.filesIn("data"), (QStringList{Write, Read}));
    QCOMPARE(m.filesIn("config"), QStringList{"grids.ini"});
}

void TestProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    // Relative names are resolved against the current folder and returned with native separators,
    // e.g. "sub/p.xml" becomes cwd + "/sub/p.xml".
    const QString cwd = QDir::currentPath();
    QTest::newRow("none") << QStringList{} << ""
                          << "";
    QTest::newRow("full path") << QStringList{"/tmp/a b/proposta.xml"}
                               << QDir::toNativeSeparators("/tmp/a b/proposta.xml") << "";
    QTest::newRow("relative path")
        << QStringList{"sub/p.xml"} << QDir::toNativeSeparators(cwd + "/sub/p.xml") << "";
    // "--" ends the options, so "-p.xml" is read as a file name.
    QTest::newRow("name starting with a dash after --")
        << QStringList{"--", "-p.xml"} << QDir::toNativeSeparators(cwd + "/-p.xml") << "";
    // On an error no file is returned; each row gives the exact message, and a second file name is
    // refused.
    QTest::newRow("unknown option") << QStringList{"--open", "p.xml"} << ""
                                    << "opção desconhecida: --open";
    QTest::newRow("two files") << QStringList{"a.xml", "b.xml"} << ""
                               << "abre-se um arquivo de proposta por vez";
}

void TestProgram::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, error);
    // The program name is prepended as the first argument, as the operating system passes it.
    const StartRequest r = readCommandLine(QStringList{"orcavix"} + arguments);
    QCOMPARE(r.proposalFile, file);
    QCOMPARE(r.error, error);
}

void TestProgram::fileOnTheCommandLineLoadsAsTheFileDialogWould()
{
    windowsupport::AppFolder install;
    ScriptedDialogs dialogs;
    const QString proposal = install.dir.path() + "/proposta.xml";
    QVERIFY(QFile::copy(QString(ORCAVIX_EXAMPLES) + "/proposta_exemplo.xml", proposal));
    TMainForm f(install.env());
    f.show();
    // The parsed path goes through the same openProposalFile entry as a file chosen in the dialog.
    f.openProposalFile(readCommandLine({"orcavix", proposal}).proposalFile);
    QCOMPARE(child<QLineEdit>(f, "PropostaEdit")->text(), QDir::toNativeSeparators(proposal));
    QCOMPARE(f.cdsLicitacao().recordCount(), 1);
    // The total-quantity label becomes visible only once a proposal is loaded.
    QVERIFY(child<QLabel>(f, "QtdeTotalLabel")->isVisible());
    QCOMPARE(dialogs.texts(), QStringList{});

    // A file that cannot be read is said in the standard error box, as after "...".
    f.openProposalFile(install.dir.path() + "/missing.xml");
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].caption, dialogs::applicationTitle());
    QVERIFY(!f.tables().isOpen());
}

void TestProgram::unknownOptionIsRefusedBeforeAnyWindow()
{
    QProcess process;
    // The offscreen platform lets the real program start without a display. It must exit with code
    // 2 and print the message plus usage to standard error without opening a window.
    process.start(ORCAVIX_PROGRAM, {"-platform", "offscreen", "--abrir", "p.xml"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("orcavix: opção desconhecida: --abrir\nUso: orcavix "), qPrintable(err));
}

QTEST_MAIN(TestProgram)
#include "test_program.moc"
