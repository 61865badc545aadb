// A proposal file rewritten in place (it has other names, or its folder
// refuses new files) and cut short: by a killed program, a full disk, a
// failing disk. The file never loads as another proposal than the old or the
// new one, a running program puts the old content back itself, the copy it
// kept is offered until a later save succeeds, and readers wait for the save
// instead of reading half a file.
#include "proposal/base/error.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/platform_files.h"
#include "proposal/files/save_lock.h"
#include "proposal/tables/field_names.h"
#include "proposal/tables/table_pair.h"
#include "tests/testsupport.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

#ifndef _WIN32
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

#ifdef _WIN32
constexpr files::ErrorCode DiskFull = 112; // ERROR_DISK_FULL
#else
constexpr files::ErrorCode DiskFull = ENOSPC;
#endif

std::string itemsFile(int count, const std::string &nome = "")
{
    std::vector<ItemSpec> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(item(std::to_string(i), "2", std::to_string(i) + ".5"));
    return proposalFile(propostaXml(items, nome));
}

// The program dies: nothing after the stop runs, no handler puts anything back.
struct Killed
{
};

// Stops the writes to one file after `stopAt` bytes: by "killing" the
// writer, or by failing as a full disk does (for a moment, or for good).
class StoppingDisk : public files::WriteSeam
{
public:
    enum class How { Kill, DiskFull, DiskFullForGood };
    StoppingDisk(std::string path, uint64_t stopAt, How how)
        : m_path(std::move(path)), m_stopAt(stopAt), m_how(how)
    {
        files::setWriteSeam(this);
    }
    ~StoppingDisk() override { files::setWriteSeam(nullptr); }

    files::ErrorCode beforeWrite(const std::string &path, uint64_t offset, size_t &size) override
    {
        if (path != m_path)
            return 0;
        if (m_failed) {
            if (m_how == How::DiskFull)
                return 0; // room again
            size = 0;
            return DiskFull;
        }
        if (offset + size <= m_stopAt)
            return 0;
        if (offset < m_stopAt) {
            size = static_cast<size_t>(m_stopAt - offset); // written; the rest stops
            return 0;
        }
        if (m_how == How::Kill)
            throw Killed{};
        size = 0;
        m_failed = true;
        return DiskFull;
    }

private:
    std::string m_path;
    uint64_t m_stopAt;
    How m_how;
    bool m_failed = false;
};

// Whether the file loads, and as which content.
std::optional<ProposalContent> loaded(const XMLTransformProvider &provider)
{
    try {
        return provider.read();
    } catch (const Error &) {
        return std::nullopt;
    }
}

bool sameContent(const ProposalContent &a, const ProposalContent &b)
{
    if (a.records.size() != b.records.size())
        return false;
    for (size_t p = 0; p < a.records.size(); ++p) {
        if (a.records[p].values != b.records[p].values ||
            a.records[p].items.size() != b.records[p].items.size())
            return false;
        for (size_t i = 0; i < a.records[p].items.size(); ++i)
            if (a.records[p].items[i].values != b.records[p].items[i].values)
                return false;
    }
    return true;
}

} // namespace

class TestInterruptedSave : public QObject
{
    Q_OBJECT

    QTemporaryDir m_state;

private slots:
    void init()
    {
        // Copies are kept in a folder of the test, never the user's.
        QDir(m_state.path()).removeRecursively();
        QDir().mkpath(m_state.path());
        qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
        qputenv("LOCALAPPDATA", m_state.path().toUtf8());
    }

    void aKilledRewriteNeverLoadsAsAnotherProposal_data()
    {
        QTest::addColumn<int>("oldItems");
        QTest::addColumn<int>("newItems");
        QTest::addColumn<double>("stop"); // where the writer dies, as a share of the new bytes
        QTest::addColumn<int>("back");    // ... less this many bytes
        for (const auto &[oldItems, newItems] : {std::pair{12, 10}, std::pair{10, 12}}) {
            const std::string sizes = std::to_string(oldItems) + " to " + std::to_string(newItems);
            QTest::newRow((sizes + ", right after emptying").c_str())
                << oldItems << newItems << 0.0 << 0;
            QTest::newRow((sizes + ", after one byte").c_str())
                << oldItems << newItems << 0.0 << -1;
            QTest::newRow((sizes + ", a third in").c_str()) << oldItems << newItems << 1.0 / 3 << 0;
            QTest::newRow((sizes + ", mid-item").c_str()) << oldItems << newItems << 0.5 << 0;
            QTest::newRow((sizes + ", before the end tag").c_str())
                << oldItems << newItems << 1.0 << 14;
            QTest::newRow((sizes + ", before the last byte").c_str())
                << oldItems << newItems << 1.0 << 1;
        }
    }
    void aKilledRewriteNeverLoadsAsAnotherProposal()
    {
        QFETCH(int, oldItems);
        QFETCH(int, newItems);
        QFETCH(double, stop);
        QFETCH(int, back);
        testsupport::Workspace ws;
        const std::string oldBytes = itemsFile(oldItems, "Antiga");
        const std::string newBytes = itemsFile(newItems, "Nova");
        const std::string path = ws.writeProposal(oldBytes);
        const ProposalContent oldContent = ws.provider.read();
        const std::string newPath = ws.writeProposal(newBytes, "nova.xml");
        const ProposalContent newContent = ws.provider.read();
        ws.provider.configure(ws.dir(), path);

        const auto stopAt = static_cast<uint64_t>(stop * double(newBytes.size())) - back;
        bool killed = false;
        try {
            const StoppingDisk disk(path, stopAt, StoppingDisk::How::Kill);
            rewriteInPlace(path, newBytes);
        } catch (const Killed &) {
            killed = true;
        }
        QVERIFY(killed);

        const std::optional<ProposalContent> now = loaded(ws.provider);
        QVERIFY2(!now || sameContent(*now, newContent) || sameContent(*now, oldContent),
                 "a cut-short file loads as another proposal");
        // The old content waits in the kept copy, tied to this file only.
        const std::vector<KeptCopy> copies = keptCopiesOf(path);
        QCOMPARE(copies.size(), size_t(1));
        QCOMPARE(readFile(copies[0].copyPath), oldBytes);
        QVERIFY(keptCopiesOf(newPath).empty());
        QVERIFY(keptCopyNotice(path).find(copies[0].copyPath) != std::string::npos);

        // Put back, the old content is there again; what the file held is
        // kept in turn only when it loads.
        restoreKeptProposal(copies[0]);
        QCOMPARE(readFile(path), oldBytes);
        QCOMPARE(keptCopiesOf(path).size(), size_t(now ? 1 : 0));
    }

    void aFailedRewriteIsPutBackWhileTheProgramRuns_data()
    {
        QTest::addColumn<bool>("forGood"); // the disk keeps failing: nothing can be put back
        QTest::newRow("disk full for a moment") << false;
        QTest::newRow("disk failing for good") << true;
    }
    void aFailedRewriteIsPutBackWhileTheProgramRuns()
    {
        QFETCH(bool, forGood);
        testsupport::Workspace ws;
        const std::string oldBytes = itemsFile(20);
        const std::string path = ws.writeProposal(oldBytes);
        TablePair pair;
        ws.provider.open(pair);
        pair.items().setText(fields::Marca, "ACME");
        pair.items().post();

        std::string error;
        {
            const StoppingDisk disk(path, oldBytes.size() / 2,
                                    forGood ? StoppingDisk::How::DiskFullForGood
                                            : StoppingDisk::How::DiskFull);
            error = errorOf([&] { rewriteInPlace(path, oldBytes + "<!-- -->"); });
        }
        QVERIFY2(error.find(files::reason(DiskFull)) != std::string::npos, error.c_str());
        const std::vector<KeptCopy> copies = keptCopiesOf(path);
        if (!forGood) {
            QVERIFY2(error.find("restaurado com o conteúdo anterior") != std::string::npos,
                     error.c_str());
            QCOMPARE(readFile(path), oldBytes);
            QVERIFY(copies.empty());
            return;
        }
        QCOMPARE(copies.size(), size_t(1));
        QVERIFY2(error.find("\"" + copies[0].copyPath + "\"") != std::string::npos, error.c_str());
        QCOMPARE(readFile(copies[0].copyPath), oldBytes);
        // A later save of the file that succeeds makes the copy needless.
        writeFile(path, oldBytes);
        QVERIFY(ws.provider.applyUpdates(pair).written);
        QVERIFY(keptCopiesOf(path).empty());
        QCOMPARE(QDir(m_state.path() + "/orcavix").entryList(QDir::Files), QStringList());
    }

    void aCopyOfAnUntouchedFileIsNotOffered()
    {
        // The rewrite died after keeping the copy and before it wrote: the
        // file is still as the record describes it.
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(itemsFile(3));
        const std::string folder = m_state.path().toStdString() + "/orcavix";
        std::filesystem::create_directories(folder);
        const std::string copy = folder + "/proposta.abcdef.xml";
        writeFile(copy, readFile(path));
        const files::Facts facts = files::describe(path);
        writeFile(copy + ".origem",
                  "orcavix-copia 1\n" + std::filesystem::weakly_canonical(path).string() + "\n" +
                      std::to_string(facts.size) + "\n" + std::to_string(facts.modified) + "\n");
        QVERIFY(keptCopiesOf(path).empty());
        QCOMPARE(QDir(QString::fromStdString(folder)).entryList(QDir::Files), QStringList());
    }

    void aLoadWaitsForASaveInProgress()
    {
        // Another program holds the save lock while the file is half-written.
        testsupport::Workspace ws;
        const std::string whole = itemsFile(30);
        const std::string path = ws.writeProposal(whole);
        std::atomic<bool> locked{false};
        std::thread saver([&] {
            const SaveLock lock(path, SaveLock::DefaultWait);
            writeFile(path, whole.substr(0, whole.size() / 2));
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            writeFile(path, whole);
        });
        while (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string error = errorOf([&] { ws.provider.read(); });
        saver.join();
        QVERIFY2(error.empty(), error.c_str());

        // A save that does not end in time: the load says so.
        ws.provider.readWait = std::chrono::milliseconds(100);
        const SaveLock held(path, SaveLock::DefaultWait);
        const std::string waited = errorOf([&] { ws.provider.read(); });
        QVERIFY2(waited.find("sendo gravado por outro programa") != std::string::npos,
                 waited.c_str());
    }

#ifndef _WIN32
    void loadsBesideInPlaceSavesNeverReadATornFile()
    {
        // A second name makes every save rewrite the file in place.
        constexpr int Items = 400;
        constexpr int Saves = 30;
        testsupport::Workspace ws;
        const std::string path = ws.writeProposal(itemsFile(Items));
        QCOMPARE(::link(path.c_str(), ws.path("outro-nome.xml").c_str()), 0);
        const pid_t saver = ::fork();
        if (saver == 0) {
            int failed = 0;
            for (int round = 0; round < Saves; ++round) {
                try {
                    TablePair pair;
                    ws.provider.open(pair);
                    pair.items().setText(fields::Marca, "M" + std::to_string(round));
                    pair.items().post();
                    failed += ws.provider.applyUpdates(pair).written ? 0 : 1;
                } catch (const Error &) {
                    ++failed;
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        int reads = 0;
        QStringList torn;
        int status = 0;
        while (::waitpid(saver, &status, WNOHANG) == 0) {
            try {
                const ProposalContent c = ws.provider.read();
                if (c.records.size() != 1 || c.records[0].items.size() != size_t(Items))
                    torn << "wrong item count";
            } catch (const Error &e) {
                torn << QString::fromUtf8(e.what()).left(120);
            }
            ++reads;
        }
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a save failed");
        QVERIFY2(torn.isEmpty(), qPrintable(torn.join(" | ")));
        QVERIFY(reads > 0);
    }
#endif
};

QTEST_GUILESS_MAIN(TestInterruptedSave)
#include "test_interrupted_save.moc"
