// Big proposals in the main window: item numbers of many digits, and a load
// read on a worker thread while the window paints, answers and tells its
// progress.
#include "app/main_form.h"
#include "bench/proposal_generator.h"
#include "desktop/fonts.h"
#include "proposal/files/save_lock.h"
#include "proposal/tables/field_names.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <optional>

using namespace orcavix;
using testsupport::item;
using testsupport::proposalFile;
using testsupport::propostaXml;
using windowsupport::child;
using windowsupport::load;

namespace {

struct Install : windowsupport::AppFolder
{
    QString write(const std::string &bytes, const QString &name) const
    {
        const QString path = dir.path() + "/" + name;
        testsupport::writeFile(path.toStdString(), bytes);
        return path;
    }
    QString generated(int items, const QString &name) const
    {
        return write(bench::generateProposalFile(items), name);
    }
};

// A main window on screen over a folder of its own, its boxes scripted.
struct Session
{
    Install install;
    ScriptedDialogs dialogs;
    TMainForm f{install.env()};
    Session() { f.show(); }
    bool exposed() { return QTest::qWaitForWindowExposed(&f); }
};

// Runs `step` every few milliseconds from the event loop until it returns
// true: what the test does while the window is busy loading.
class Meanwhile
{
public:
    explicit Meanwhile(std::function<bool()> step) : m_step(std::move(step))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            ++m_ticks;
            if (!m_done && m_step()) {
                m_done = true;
                m_timer.stop();
            }
        });
        m_timer.start(5);
    }
    bool done() const { return m_done; }
    int ticks() const { return m_ticks; }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
    bool m_done = false;
    int m_ticks = 0;
};

// The window's progress window while it shows; nullptr otherwise.
QProgressDialog *progressOf(QWidget &w)
{
    auto *progress = w.findChild<QProgressDialog *>();
    return progress && progress->isVisible() ? progress : nullptr;
}

// Loads `path` while another program holds its save and, once the progress
// shows, does `act` there; true when the load then ended within seconds, not
// after the minute the read would wait.
bool loadStoppedFromProgress(TMainForm &f, const QString &path,
                             const std::function<void(QProgressDialog &)> &act)
{
    const SaveLock save(path.toStdString(), SaveLock::DefaultWait);
    bool acted = false;
    Meanwhile meanwhile([&] {
        QProgressDialog *progress = progressOf(f);
        if (!progress)
            return false;
        act(*progress);
        return acted = true;
    });
    QElapsedTimer clock;
    clock.start();
    load(f, path);
    return acted && clock.elapsed() < 10000;
}

int itemRows(TMainForm &f)
{
    return f.cdsItens().isActive() ? f.cdsItens().recordCount() : -1;
}

} // namespace

class TestBigLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        fonts::installSubstitutions();
    }

    void itemColumnFitsTheWidestItemNumber_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("storedWidth"); // grids.ini's, 0 for none
        QTest::addColumn<bool>("widened");
        QTest::newRow("six digits, designed width")
            << QStringList{"7", "123456", "99"} << 0 << true;
        QTest::newRow("five digits, a narrow stored width")
            << QStringList{"10000", "10001"} << 28 << true;
        QTest::newRow("six digits, a wide stored width stays")
            << QStringList{"123456"} << 150 << false;
        QTest::newRow("short numbers keep the designed width")
            << QStringList{"1", "2", "3"} << 0 << false;
    }
    void itemColumnFitsTheWidestItemNumber()
    {
        QFETCH(QStringList, numbers);
        QFETCH(int, storedWidth);
        QFETCH(bool, widened);
        Install install;
        if (storedWidth > 0)
            testsupport::writeFile(install.exe("grids.ini").toStdString(),
                                   "[MAINFORM]\nCOLUNA[0]=" + std::to_string(storedWidth) + "\n");
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const int position = f.itemsModel()->positionOf(fields::Item);
        QCOMPARE(position, 0);
        const int before = f.itemsGrid()->columnWidth(position);
        QCOMPARE(before, storedWidth > 0 ? storedWidth : 30);
        std::vector<testsupport::ItemSpec> items;
        for (const QString &n : numbers)
            items.push_back(item(n.toStdString(), "1"));
        load(f, install.write(proposalFile(propostaXml(items)), "p.xml"));
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        // Rows come in item order; each shows its whole number.
        QStringList shown;
        for (int row = 0; row < numbers.size(); ++row) {
            const QModelIndex index = f.itemsModel()->index(row, position);
            shown << f.itemsGrid()->shownText(index);
            QCOMPARE(shown.last(), index.data().toString());
        }
        shown.sort();
        numbers.sort();
        QCOMPARE(shown, numbers);
        const int after = f.itemsGrid()->columnWidth(position);
        QCOMPARE(f.itemsModel()->columns()[position].width, after);
        if (widened)
            QVERIFY2(after > before, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
        else
            QCOMPARE(after, before);
    }

    void theWindowAnswersAndTellsProgressWhileItReads()
    {
        Session s;
        QVERIFY(s.exposed());
        TMainForm &f = s.f;
        ScriptedDialogs &dialogs = s.dialogs;
        const QString path = s.install.generated(50000, "grande.xml");
        f.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f));
        auto *box = child<QLineEdit>(f, "PropostaEdit");
        // Another program saves the file: the read waits until the test,
        // having seen the progress, lets the save end.
        std::optional<SaveLock> save;
        save.emplace(path.toStdString(), SaveLock::DefaultWait);
        QVERIFY(save->held());
        QStringList labels;
        bool inputIgnored = false, triedInput = false;
        Meanwhile meanwhile([&] {
            if (!triedInput) {
                // Before the progress shows, keys, shortcuts and clicks
                // aimed at the window do nothing.
                triedInput = true;
                QTest::keyClicks(box, "x");
                QTest::keyClick(box, Qt::Key_O, Qt::ControlModifier);
                QTest::mouseClick(child<QPushButton>(f, "BuscaBtn"), Qt::LeftButton);
            }
            QProgressDialog *progress = progressOf(f);
            if (!progress)
                return false;
            // Looked at once the input had time to arrive.
            if (labels.isEmpty())
                inputIgnored = box->text() == path && dialogs.fileRequests.isEmpty();
            if (labels.isEmpty() || labels.last() != progress->labelText())
                labels << progress->labelText();
            save.reset();
            return false;
        });
        load(f, path);
        QVERIFY2(meanwhile.ticks() > 20, qPrintable(QString::number(meanwhile.ticks())));
        QVERIFY(!save);
        QVERIFY(inputIgnored);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        QVERIFY(!progressOf(f));
        QCOMPARE(f.cdsLicitacao().recordCount(), 1);
        QCOMPARE(itemRows(f), 50000);
        QCOMPARE(f.itemsModel()->rowCount(), 50000);
        QCOMPARE(QString::fromStdString(f.XMLTransformProvider.xmlDataFile), path);
        // The progress went forward only, from the wait's 0 %.
        QCOMPARE(labels.value(0), QString("Carregando a proposta... 0 %"));
        const QRegularExpression form("^Carregando a proposta\\.\\.\\. ([0-9]{1,3}) %$");
        int last = -1;
        for (const QString &l : labels) {
            const QRegularExpressionMatch m = form.match(l);
            QVERIFY2(m.hasMatch(), qPrintable(l));
            QVERIFY2(m.captured(1).toInt() > last && m.captured(1).toInt() <= 100,
                     qPrintable(labels.join('|')));
            last = m.captured(1).toInt();
        }
        // The window takes input again.
        QTest::keyClicks(box, "x");
        QCOMPARE(box->text(), path + "x");
        // The keyboard is back with the window.
        QTRY_COMPARE(QApplication::activeWindow(), &f);
        QTest::keyClick(box, Qt::Key_O, Qt::ControlModifier);
        QTRY_COMPARE(dialogs.fileRequests.size(), 1);
        QTest::mouseClick(child<QPushButton>(f, "BuscaBtn"), Qt::LeftButton);
        QTRY_COMPARE(dialogs.fileRequests.size(), 2);
    }

    void cancelledLoadKeepsTheProposalShown()
    {
        Session s;
        QVERIFY(s.exposed());
        TMainForm &f = s.f;
        ScriptedDialogs &dialogs = s.dialogs;
        const QString first = s.install.write(
            proposalFile(propostaXml({item("1", "2"), item("2", "3")})), "primeira.xml");
        const QString second = s.install.generated(2000, "segunda.xml");
        const auto cancel = [](QProgressDialog &progress) {
            for (auto *b : progress.findChildren<QPushButton *>())
                if (b->text() == "Cancelar")
                    b->click();
        };
        // With nothing shown yet, the path typed stays for another try.
        QVERIFY(loadStoppedFromProgress(f, second, cancel));
        QVERIFY(!f.tables().isOpen());
        QCOMPARE(child<QLineEdit>(f, "PropostaEdit")->text(), second);
        load(f, first);
        QCOMPARE(itemRows(f), 2);
        QVERIFY(loadStoppedFromProgress(f, second, cancel));
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        QCOMPARE(itemRows(f), 2);
        QCOMPARE(child<QLineEdit>(f, "PropostaEdit")->text(), first);
        // A save still goes to the file shown.
        QCOMPARE(QString::fromStdString(f.XMLTransformProvider.xmlDataFile), first);
    }

    void closingDuringALoadStopsItAndCloses()
    {
        Session s;
        QVERIFY(s.exposed());
        TMainForm &f = s.f;
        ScriptedDialogs &dialogs = s.dialogs;
        const QString path = s.install.generated(2000, "fechar.xml");
        bool refusedAtOnce = false;
        QVERIFY(loadStoppedFromProgress(f, path, [&](QProgressDialog &) {
            // The close box while reading: the read stops, the window stays
            // until it has.
            refusedAtOnce = !f.close() && f.isVisible();
        }));
        QVERIFY(refusedAtOnce);
        QTRY_VERIFY(!f.isVisible());
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        QVERIFY(!f.tables().isOpen());
    }

    void aFailedReadIsShownAsBefore()
    {
        Session s;
        QVERIFY(s.exposed());
        TMainForm &f = s.f;
        ScriptedDialogs &dialogs = s.dialogs;
        const QString good =
            s.install.write(proposalFile(propostaXml({item("1", "2")})), "boa.xml");
        const QString bad = s.install.write("<Proposta><Item>", "ruim.xml");
        load(f, good);
        QCOMPARE(itemRows(f), 1);
        load(f, bad);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown[0].text.startsWith("Erro no XML:"), qPrintable(dialogs.texts()[0]));
        QVERIFY(!f.tables().isOpen());
        QCOMPARE(f.itemsModel()->rowCount(), 0);
        QCOMPARE(QString::fromStdString(f.XMLTransformProvider.xmlDataFile), bad);
    }
};

QTEST_MAIN(TestBigLoad)
#include "test_big_load.moc"
