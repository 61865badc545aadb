// Saving the proposal file when more than one program is at it, and what a
// save keeps of the file: one save at a time, owner, group and links kept,
// nothing left behind by a save that was killed.
#include "proposal/base/error.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/save_lock.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/table_pair.h"
#include "tests/root_tests.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orcavix;
using testsupport::errorOf;
using testsupport::item;
using testsupport::ItemSpec;
using testsupport::proposalFile;
using testsupport::propostaXml;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A file of `count` unbranded items numbered from 1.
std::string itemsFile(int count)
{
    std::vector<ItemSpec> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(item(std::to_string(i)));
    return proposalFile(propostaXml(items));
}

// Gives item `number` the brand `marca` and saves; false when the save
// failed or left the change pending.
bool brandAndSave(const XMLTransformProvider &provider, int number, const std::string &marca)
{
    try {
        TablePair pair;
        provider.open(pair);
        Table &items = pair.items();
        for (items.first(); !items.eof(); items.next()) {
            if (items.value(fields::Item).asInteger() == number) {
                items.setText(fields::Marca, marca);
                items.post();
                const SaveResult r = provider.applyUpdates(pair);
                return r.written && r.failures.empty();
            }
        }
    } catch (const Error &e) {
        qWarning("save of item %d: %s", number,
                 QString::fromUtf8(e.what()).replace("\n", " / ").toUtf8().constData());
    }
    return false;
}

// Saves `rounds` times, one brand each, on items first..first+rounds-1;
// how many saves failed.
int saveRounds(const XMLTransformProvider &provider, int first, int rounds)
{
    int failed = 0;
    for (int r = 0; r < rounds; ++r)
        failed += brandAndSave(provider, first + r, "M" + std::to_string(first + r)) ? 0 : 1;
    return failed;
}

#ifdef _WIN32
// Saves in a thread of their own: on Windows the save lock belongs to each
// save's own handle of the file, so threads contend as programs do.
class Saves
{
public:
    Saves(const XMLTransformProvider &provider, int first, int rounds)
        : m_thread(
              [this, &provider, first, rounds] { m_failed = saveRounds(provider, first, rounds); })
    {
    }
    bool succeeded()
    {
        m_thread.join();
        return m_failed == 0;
    }

private:
    int m_failed = -1;
    std::thread m_thread;
};
#else
// Saves in a child process.
class Saves
{
public:
    Saves(const XMLTransformProvider &provider, int first, int rounds) : m_pid(::fork())
    {
        if (m_pid == 0)
            ::_exit(saveRounds(provider, first, rounds) == 0 ? 0 : 1);
    }
    bool succeeded()
    {
        int status = 0;
        return ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid;
};

struct FileIdentity
{
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

FileIdentity identity(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_uid, st.st_gid};
}
#endif

QStringList folderEntries(const std::string &dir)
{
    return QDir(QString::fromStdString(dir))
        .entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestFileSaving : public QObject
{
    Q_OBJECT

private slots:
    void twoProgramsSavingOneFileKeepEveryChange()
    {
        // Two processes save different items of one file 25 times each, as
        // fast as they can: every brand arrives, none is overwritten.
        constexpr int Rounds = 25;
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(itemsFile(2 * Rounds));
        Saves first(ws.provider, 1, Rounds);
        Saves second(ws.provider, Rounds + 1, Rounds);
        const bool firstSucceeded = first.succeeded();
        QVERIFY2(second.succeeded() && firstSucceeded, "a save failed");
        TablePair pair;
        ws.provider.open(pair);
        QStringList lost;
        Table &items = pair.items();
        for (items.first(); !items.eof(); items.next()) {
            const int number = items.value(fields::Item).asInteger();
            if (items.asString(fields::Marca) != "M" + std::to_string(number))
                lost << QString::number(number);
        }
        QVERIFY2(lost.isEmpty(), qPrintable("brands lost on items " + lost.join(", ")));
        QCOMPARE(folderEntries(ws.dir()),
                 (QStringList{"datapacket_to_xml2.xtr", "proposta.xml", "xml_to_datapacket2.xtr"}));
    }

    void aSaveWaitsForAnotherThenGivesUpWithChangesPending()
    {
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(itemsFile(1));
        const std::string original = readFile(path);
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setText(fields::Marca, "ACME");
        pair.items().post();

        ws.provider.saveWait = std::chrono::milliseconds(300);
        auto other = std::make_unique<SaveLock>(path, std::chrono::milliseconds(0));
        QElapsedTimer waited;
        waited.start();
        const QString msg =
            QString::fromStdString(errorOf([&] { ws.provider.applyUpdates(pair); }));
        QVERIFY(waited.elapsed() >= 300);
        QVERIFY2(msg.contains(QString::fromUtf8("está sendo gravado por outro programa")),
                 qPrintable(msg));
        QVERIFY(msg.contains(QString::fromUtf8("as alterações continuam pendentes")));
        QCOMPARE(readFile(path), original);
        QVERIFY(pair.hasPendingChanges());

        // The other save ends while this one waits: this one goes on.
        ws.provider.saveWait = std::chrono::seconds(20);
        std::thread release([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            other.reset();
        });
        const std::string error = errorOf([&] { ws.provider.applyUpdates(pair); });
        release.join();
        QVERIFY2(error.empty(), error.c_str());
        QVERIFY(!pair.hasPendingChanges());
        QVERIFY(readFile(path).find("<Marca>ACME</Marca>") != std::string::npos);
    }

#ifndef _WIN32 // owners, groups and hard links the POSIX way
    void ownerGroupAndLinksAreKept_data()
    {
        QTest::addColumn<bool>("ordinaryUser"); // saving without the right to give files away
        QTest::addColumn<bool>("otherOwner");   // the file belongs to another user
        QTest::addColumn<bool>("secondLink");   // the file has a second hard link
        QTest::addColumn<bool>("samePlace");    // the file is rewritten where it is
        QTest::newRow("another user's file") << false << true << false << false;
        QTest::newRow("a second hard link") << false << false << true << true;
        QTest::newRow("owner that cannot be kept") << true << true << false << true;
        QTest::newRow("own file of an ordinary user") << true << false << false << false;
    }
    void ownerGroupAndLinksAreKept()
    {
        QFETCH(bool, ordinaryUser);
        QFETCH(bool, otherOwner);
        QFETCH(bool, secondLink);
        QFETCH(bool, samePlace);
        if (const QString apart = testsupport::leftToRootEntry(); !apart.isEmpty())
            QSKIP(qPrintable(apart));
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        constexpr uid_t Other = 4242;
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(itemsFile(2));
        const std::string link = ws.path("ligacao.xml");
        if (secondLink)
            QCOMPARE(::link(path.c_str(), link.c_str()), 0);
        if (otherOwner)
            QCOMPARE(::chown(path.c_str(), Other, Other), 0);
        // Anyone may write the file and the folder: only the owner is at stake.
        ::chmod(path.c_str(), 0666);
        ::chmod(ws.dir().c_str(), 0777);
        const FileIdentity before = identity(path);
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(ws.path("state")));

        TablePair pair;
        ws.provider.open(pair);
        pair.items().setText(fields::Marca, "ACME");
        pair.items().post();
        std::string error;
        {
            std::optional<testsupport::AsOrdinaryUser> ordinary;
            if (ordinaryUser)
                ordinary.emplace();
            error = errorOf([&] { ws.provider.applyUpdates(pair); });
        }
        qunsetenv("XDG_STATE_HOME");
        QVERIFY2(error.empty(), error.c_str());

        const FileIdentity after = identity(path);
        QCOMPARE(after.owner, before.owner);
        QCOMPARE(after.group, before.group);
        QCOMPARE(after.inode == before.inode, samePlace);
        QVERIFY(readFile(path).find("<Marca>ACME</Marca>") != std::string::npos);
        if (secondLink)
            QCOMPARE(readFile(link), readFile(path));
        // The copy kept while rewriting in place is gone again.
        QCOMPARE(folderEntries(ws.path("state/orcavix")), QStringList());
    }
#endif

#ifndef _WIN32 // devices, modes and folders that refuse new files the POSIX way
    void outputsAreWholeOrNotThere_data()
    {
        QTest::addColumn<QString>("target"); // relative to a folder of the test, or absolute
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<QString>("reason"); // empty: written
        QTest::newRow("new file") << "nova.csv" << false << QString();
        QTest::newRow("over an existing file") << "existente.csv" << false << QString();
        QTest::newRow("full device") << "/dev/full" << false << "o disco está cheio";
        QTest::newRow("named pipe nobody reads")
            << "pipe.csv" << false << "nenhum programa está lendo do outro lado";
        QTest::newRow("folder that refuses new files")
            << "nova.csv" << true << "o usuário não tem permissão";
        QTest::newRow("missing folder")
            << "falta/nova.csv" << false << "o arquivo ou a pasta não existe";
    }
    void outputsAreWholeOrNotThere()
    {
        QFETCH(QString, target);
        QFETCH(bool, readOnlyFolder);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string path =
            target.startsWith('/') ? target.toStdString() : folder + "/" + target.toStdString();
        writeFile(folder + "/existente.csv", "antigo");
        if (target == "pipe.csv")
            QCOMPARE(::mkfifo(path.c_str(), 0600), 0); // would wait for a reader for ever
        ::chmod((folder + "/existente.csv").c_str(), 0640);
        const std::string bytes(200000, 'x');
        std::string error;
        {
            ::chmod(folder.c_str(), readOnlyFolder ? 0555 : 0755);
            testsupport::AsOrdinaryUser ordinary;
            error = errorOf([&] { writeOutputFile(path, bytes, "a planilha"); });
        }
        ::chmod(folder.c_str(), 0755);
        if (!reason.isEmpty()) {
            QVERIFY2(error.starts_with("Não foi possível gravar a planilha \"" + path +
                                       "\": " + reason.toStdString()),
                     error.c_str());
            // Nothing partial stays under any name.
            QStringList expected{"existente.csv"};
            if (target == "pipe.csv")
                expected << "pipe.csv";
            QCOMPARE(folderEntries(folder), expected);
            return;
        }
        QVERIFY2(error.empty(), error.c_str());
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(folderEntries(folder).size(), target == "nova.csv" ? 2 : 1);
        struct stat st
        {
        };
        QCOMPARE(::stat(path.c_str(), &st), 0);
        const mode_t mask = ::umask(022);
        ::umask(mask);
        QCOMPARE(st.st_mode & 0777, target == "nova.csv" ? 0666 & ~mask : 0640u);
    }
#endif

    void aSaveRemovesWhatKilledSavesOfTheFileLeft()
    {
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(itemsFile(1));
        // Temporary files of saves killed midway, and files that only look alike.
        for (const char *name :
             {".proposta.xml.saving-a1B2c3", ".proposta.xml.saving-XXXXXX",
              ".outra.xml.saving-a1B2c3", ".proposta.xml.saving-abc", "proposta.xml.saving-a1B2c3"})
            writeFile(ws.path(name), itemsFile(1).substr(0, 100));
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setText(fields::Marca, "ACME");
        pair.items().post();
        QVERIFY(ws.provider.applyUpdates(pair).written);
        QCOMPARE(folderEntries(ws.dir()),
                 (QStringList{".outra.xml.saving-a1B2c3", ".proposta.xml.saving-abc",
                              "datapacket_to_xml2.xtr", "proposta.xml",
                              "proposta.xml.saving-a1B2c3", "xml_to_datapacket2.xtr"}));
    }
};

QTEST_APPLESS_MAIN(TestFileSaving)
#include "test_file_saving.moc"
