// The print preview window: activation, page and zoom commands, set-up,
// printing and PDF export, and the main window's print button.
#include "app/main_form.h"
#include "desktop/fonts.h"
#include "printing/preview_control.h"
#include "printing/relatorio_form.h"
#include "printing/report_printer.h"
#include "proposal/files/save_lock.h"
#include "proposal/tables/field_names.h"
#include "report/proposta_report.h"
#include "tests/root_tests.h"
#include "tests/scripted_dialogs.h"
#include "tests/testsupport.h"
#include "tests/window_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

using namespace orcavix;
using testsupport::ItemSpec;

using windowsupport::child;
using windowsupport::load;

namespace {

ItemSpec pricedItem(int number, const std::string &valor = "2")
{
    ItemSpec i = testsupport::item(std::to_string(number), "1", valor, valor);
    i.descBase64 =
        QByteArray("Produto %1").replace("%1", QByteArray::number(number)).toBase64().toStdString();
    return i;
}

// A priced proposal of `rows` items with the supplier data complete; 112
// rows make three pages.
std::string proposal(int rows, const std::string &valor = "2")
{
    std::vector<ItemSpec> items;
    for (int i = 1; i <= rows; ++i)
        items.push_back(pricedItem(i, valor));
    std::string p = testsupport::propostaXml(items, "ACME");
    p.replace(p.find("<CNPJCPF></CNPJCPF>"), 19, "<CNPJCPF>11.222.333/0001-81</CNPJCPF>");
    p.replace(p.find("<Microempresa></Microempresa>"), 29, "<Microempresa>V</Microempresa>");
    return testsupport::proposalFile(p);
}

// The report's clock, asked once per page header on the run's thread: it
// holds the run still at the header of page `holdAt` until released, so that
// a preview run stays unfinished with the pages before laid out.
class ClockGate
{
public:
    explicit ClockGate(int holdAt) : m_holdAt(holdAt) {}
    QDateTime now()
    {
        std::unique_lock l(m_m);
        if (++m_calls == m_holdAt) {
            m_waiting = true;
            m_cv.wait(l, [this] { return m_released; });
            m_waiting = false;
        }
        return QDateTime(QDate(2026, 12, 17), QTime(9, 5, 3));
    }
    bool isWaiting()
    {
        std::lock_guard l(m_m);
        return m_waiting;
    }
    void release()
    {
        std::lock_guard l(m_m);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    int m_holdAt;
    int m_calls = 0;
    bool m_waiting = false;
    bool m_released = false;
};

// Records the print dialogs and answers them by a script that may change the printer.
class PrintDialogs : public ScriptedDialogs
{
public:
    struct Seen
    {
        QPrinter::PrintRange range;
        int from, to;
        int minPage, maxPage;
    };
    QList<Seen> printDialogs;
    std::function<bool(QPrinter &)> onPrint = [](QPrinter &) { return false; };
    bool print(QWidget *, QPrinter *p, int minPage, int maxPage) override
    {
        printDialogs << Seen{p->printRange(), p->fromPage(), p->toPage(), minPage, maxPage};
        return onPrint(*p);
    }
};

QString text(QWidget &w, const char *name)
{
    return child<QLineEdit>(w, name)->text();
}

void click(QWidget &w, const char *name)
{
    child<QToolButton>(w, name)->click();
}

bool runComplete(TRelatorioForm &f)
{
    return f.preview()->pages() && f.preview()->pages()->isComplete();
}

// Runs `step` from the event loop every few milliseconds until it returns
// true: what a test does while the window's work goes on (an export, a print).
class Meanwhile
{
public:
    explicit Meanwhile(std::function<bool()> step) : m_step(std::move(step))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!m_done && m_step()) {
                m_done = true;
                m_timer.stop();
            }
        });
        m_timer.start(5);
    }
    bool done() const { return m_done; }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
    bool m_done = false;
};

// The window's progress window while it shows; nullptr otherwise.
QProgressDialog *progressOf(QWidget &w)
{
    auto *progress = w.findChild<QProgressDialog *>();
    return progress && progress->isVisible() ? progress : nullptr;
}

// Clicks the progress window's Cancelar as the user would.
void clickCancel(QProgressDialog &progress)
{
    for (auto *b : progress.findChildren<QPushButton *>())
        if (b->text() == "Cancelar")
            b->click();
}

// A step for Meanwhile: once the run in `w` waits at `gate` behind its
// progress window, clicks Cancelar there and lets the run go on.
std::function<bool()> cancelWhenHeld(QWidget &w, const std::shared_ptr<ClockGate> &gate)
{
    return [&w, gate] {
        QProgressDialog *progress = progressOf(w);
        if (!progress || !gate->isWaiting())
            return false;
        clickCancel(*progress);
        gate->release();
        return true;
    };
}

// The texts of the drawing operations named `name` on a page.
QStringList opTexts(const report::Page &page, const char *name)
{
    QStringList out;
    for (const report::DrawOp &op : page.ops)
        if (std::strcmp(op.name, name) == 0)
            out << op.texts().join(u'\n');
    return out;
}

// The main window's files in a folder of their own.
struct Install : windowsupport::AppFolder
{
    std::string path(const std::string &name = "proposta.xml") const
    {
        return (dir.path() + "/").toStdString() + name;
    }
    // Item 1 asks for a brand, so BrandRequested is true. Brand and supplier
    // data are complete: the check before printing finds nothing to ask.
    std::string write(int rows, const std::string &name = "proposta.xml") const
    {
        std::string bytes = proposal(rows);
        const std::pair<std::string, std::string> fills[] = {
            {"<InformarMarca>F</InformarMarca><Marca>", "<InformarMarca>V</InformarMarca><Marca>X"},
            {"<Tipo>", "<Tipo>J"},
            {"<Endereco>", "<Endereco>Rua A"},
            {"<Numero>", "<Numero>1"},
            {"<Cidade>", "<Cidade>Recife"},
            {"<Estado>", "<Estado>PE"},
            {"<CEP>", "<CEP>50000-000"}};
        for (const auto &[from, to] : fills)
            bytes.replace(bytes.find(from), from.size(), to);
        testsupport::writeFile(path(name), bytes);
        return path(name);
    }
};

#ifdef Q_OS_UNIX
bool runsAsRoot()
{
    return ::geteuid() == 0;
}

// The home folder of this process's user in the user database (not $HOME).
QString userHome()
{
    const passwd *user = ::getpwuid(::geteuid());
    return QString::fromLocal8Bit(user ? user->pw_dir : "/root");
}
#else
// Without root there: the test goes on to find no CUPS and skips.
bool runsAsRoot()
{
    return true;
}

QString userHome()
{
    return QDir::homePath();
}
#endif

// A CUPS scheduler of the test's own: its configuration, spool, logs and
// socket live in a temporary folder, so the machine's printing set-up is
// neither used nor changed. The process talks to this scheduler only (even
// before it runs, when no printer is installed). Starting it needs root
// (the cups-pdf backend runs as root) and the Debian packages cups and
// printer-driver-cups-pdf, which the test command installs; its queue
// "PDF" writes each job as a PDF file in the submitting user's ~/PDF.
class PrivateCups
{
public:
    PrivateCups() { qputenv("CUPS_SERVER", socket().toLocal8Bit()); }
    ~PrivateCups() { stop(); }

    // Why the scheduler cannot run here; empty when it can.
    static QString unavailable()
    {
        if (!runsAsRoot())
            return "starting CUPS needs root";
        if (program("cupsd").isEmpty() || program("lpadmin").isEmpty() ||
            !QFile::exists("/usr/lib/cups/backend/cups-pdf") || !QFile::exists(PdfDriver))
            return "CUPS with cups-pdf is not installed";
        return {};
    }

    // Starts the scheduler with the queue PDF; true once the queue accepts jobs.
    bool start()
    {
        if (m_cupsd.state() != QProcess::NotRunning)
            return true;
        // The scheduler's helpers run as the user lp and must reach the spool.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
        for (const char *sub : {"spool", "cache", "state", "log"})
            QDir(m_dir.path()).mkpath(sub);
        writeConfiguration();
        // cups-pdf names a job's file by title and job number: numbering goes
        // on after the files already there, so that none is written over, and
        // from a random offset, so that the jobs of another run printing at the
        // same time (another checkout's tests) are told apart by their numbers.
        int next = 1;
        for (const QString &name : output().entryList({"*.pdf"}, QDir::Files))
            next = std::max(next, jobNumber(name) + 1);
        s_firstJob = next + QRandomGenerator::global()->bounded(1000) * JobsPerRun;
        testsupport::writeFile(path("cache/job.cache").toStdString(),
                               "NextJobId " + std::to_string(s_firstJob) + "\n");
        m_cupsd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_cupsd.start(program("cupsd"),
                      {"-f", "-c", path("cupsd.conf"), "-s", path("cups-files.conf")});
        if (!m_cupsd.waitForStarted())
            return false;
        // The scheduler takes a moment before it accepts a new queue.
        const QStringList queue = {"-p", "PDF", "-E", "-v", "cups-pdf:/", "-P", PdfDriver};
        return QTest::qWaitFor(
            [&] {
                if (QProcess::execute(program("lpadmin"), queue) == 0)
                    return !QPrinterInfo::printerInfo("PDF").isNull();
                QThread::msleep(200);
                return false;
            },
            20000);
    }

    void stop()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            m_cupsd.waitForFinished();
        }
    }

    // The number cups-pdf gives a job's file; 0 for other files.
    static int jobNumber(const QString &fileName)
    {
        static const QRegularExpression numbered("-job_(\\d+)\\.pdf$");
        const QRegularExpressionMatch m = numbered.match(fileName);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    // Whether a file of the output folder is a job of this run's scheduler:
    // its number lies in this run's block of a thousand (another run's block
    // may lie above it as well as below).
    static bool isOurs(const QString &fileName)
    {
        const int n = jobNumber(fileName);
        return n >= s_firstJob && n < s_firstJob + JobsPerRun;
    }

    // Where cups-pdf puts the jobs of this process's user.
    static QDir output() { return QDir(userHome() + "/PDF"); }

private:
    static constexpr const char *PdfDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

    // The administrator's programs may lie outside the search path.
    static QString program(const QString &name)
    {
        const QString found = QStandardPaths::findExecutable(name);
        return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin"}) : found;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString socket() const { return path("cups.sock"); }

    void writeConfiguration() const
    {
        const QString d = m_dir.path();
        testsupport::writeFile(path("cups-files.conf").toStdString(),
                               QString("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool\n"
                                       "CacheDir %1/cache\nStateDir %1/state\n"
                                       "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                       "PageLog %1/log/page_log\nPrintcap %1/printcap\n"
                                       "User lp\nGroup lp\nSystemGroup root\n")
                                   .arg(d)
                                   .toStdString());
        testsupport::writeFile(path("cupsd.conf").toStdString(),
                               QString("Listen %1\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n"
                                       "</Location>\n<Policy default>\n  <Limit All>\n"
                                       "    Order deny,allow\n  </Limit>\n</Policy>\n")
                                   .arg(socket())
                                   .toStdString());
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    static inline int s_firstJob = 1;
    static constexpr int JobsPerRun = 1000;
};

// The jobs that cups-pdf writes from now on, read with pdfinfo (poppler-utils).
class JobOutput
{
public:
    JobOutput() : m_dir(PrivateCups::output()), m_before(files()) {}
    ~JobOutput()
    {
        for (const QString &name : files())
            if (!m_before.contains(name))
                QFile::remove(m_dir.filePath(name));
    }
    // pdfinfo's report on the next job to arrive; empty when none comes.
    QByteArray nextJob() const
    {
        QString arrived;
        const bool came = QTest::qWaitFor(
            [&] {
                for (const QString &name : files())
                    if (!m_before.contains(name) && !m_seen.contains(name) &&
                        QFileInfo(m_dir.filePath(name)).size() > 0)
                        arrived = name;
                return !arrived.isEmpty();
            },
            30000);
        if (!came)
            return {};
        m_seen << arrived;
        QTest::qWait(500); // cups-pdf may still be writing
        QProcess info;
        info.start("pdfinfo", {m_dir.filePath(arrived)});
        if (!info.waitForFinished())
            return "pdfinfo (poppler-utils) is needed";
        return info.readAllStandardOutput();
    }
    // The jobs that arrived so far.
    int arrived() const
    {
        int n = 0;
        for (const QString &name : files())
            n += m_before.contains(name) ? 0 : 1;
        return n;
    }

private:
    QStringList files() const
    {
        QStringList ours;
        for (const QString &name : m_dir.entryList({"*.pdf"}, QDir::Files))
            if (PrivateCups::isOurs(name))
                ours << name;
        return ours;
    }
    QDir m_dir;
    QStringList m_before;
    mutable QStringList m_seen;
};

// What a print request's preview window showed once its run was complete.
struct PreviewSeen
{
    QPointer<TRelatorioForm> form;
    QString proposalFile;
    QString edital;    // the notice number printed on page 1
    double valor1 = 0; // the report's own price of item 1
    int rows = 0;      // the report's own item count
    bool brand = false;
};

// Watches for the modal preview windows print requests open; each is looked
// at once its run is complete, then closed by its close button.
class PreviewProbe : public QObject
{
public:
    QList<PreviewSeen> seen;
    PreviewProbe()
    {
        connect(&m_timer, &QTimer::timeout, this, &PreviewProbe::look);
        m_timer.start(5);
    }

private:
    void look()
    {
        auto *f = qobject_cast<TRelatorioForm *>(QApplication::activeModalWidget());
        if (!f || (!seen.isEmpty() && seen.last().form == f))
            return;
        m_timer.stop();
        PreviewSeen s;
        s.form = f;
        if (QTest::qWaitFor([f] { return runComplete(*f); })) {
            TPropostaReport &r = *f->report();
            s.proposalFile = f->ProposalFile;
            s.edital = opTexts(f->preview()->pages()->page(1), "QRDBText1").join("");
            r.cdsItens().first();
            s.valor1 = r.cdsItens().asFloat(fields::Valor);
            s.rows = r.cdsItens().recordCount();
            s.brand = r.brandColumn();
        }
        seen << s;
        child<QToolButton>(*f, "btnFechar")->click();
        m_timer.start(5);
    }
    QTimer m_timer;
};

} // namespace

class TestPreview : public QObject
{
    Q_OBJECT

    testsupport::Workspace *m_ws = nullptr;
    PrivateCups *m_cups = nullptr;

    // Starts the test's own printer, or says why the test cannot run here.
    bool printerStarted(QString &why)
    {
        why = testsupport::leftToRootEntry();
        if (why.isEmpty())
            why = PrivateCups::unavailable();
        return why.isEmpty() && m_cups->start();
    }

    // Points the report's printer at the queue PDF through the set-up, with
    // whatever else `choose` changes.
    static void setUpPdfQueue(TRelatorioForm &f, PrintDialogs &dialogs,
                              std::function<void(QPrinter &)> choose = {})
    {
        dialogs.onPrint = [choose](QPrinter &p) {
            p.setPrinterName("PDF");
            if (choose)
                choose(p);
            return true;
        };
        click(f, "btnSetup");
    }

    // A preview window over a file of the workspace, not yet shown.
    std::unique_ptr<TRelatorioForm> form(const std::string &file,
                                         std::shared_ptr<ClockGate> gate = {})
    {
        auto f = std::make_unique<TRelatorioForm>();
        f->ProposalFile = QString::fromStdString(file);
        f->setMappingDirectory(QString::fromStdString(m_ws->dir()));
        if (gate)
            f->setReportSetUp(
                [gate](TPropostaReport &r) { r.setClock([gate] { return gate->now(); }); });
        return f;
    }

    // Shows the window and waits for its layout run to complete.
    static bool showAndRun(TRelatorioForm &f)
    {
        f.show();
        if (!QTest::qWaitForWindowActive(&f) || !QTest::qWaitFor([&] { return runComplete(f); }))
            return false;
        // The pages' announcements were posted before the run was marked complete.
        QCoreApplication::processEvents();
        return true;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        fonts::installSubstitutions();
        m_ws = new testsupport::Workspace;
        m_cups = new PrivateCups;
    }
    void cleanupTestCase()
    {
        delete m_cups;
        delete m_ws;
    }

    void toolbarHasEveryControlAtItsPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("hint");
        QTest::newRow("btnImprimir") << "btnImprimir" << 4 << 85 << "Imprimir";
        QTest::newRow("btnSetup") << "btnSetup" << 90 << 85 << "";
        QTest::newRow("btnPrimeira") << "btnPrimeira" << 186 << 25 << "Primeira Página (Alt+P)";
        QTest::newRow("btnAnterior") << "btnAnterior" << 212 << 25 << "Página Anterior (Alt+A)";
        QTest::newRow("txtPagina") << "txtPagina" << 238 << 90 << "";
        QTest::newRow("btnProxima") << "btnProxima" << 329 << 25 << "Próxima Página (Alt+X)";
        QTest::newRow("btnUltima") << "btnUltima" << 355 << 25 << "Última Página (Alt+U)";
        QTest::newRow("btnZoomPage") << "btnZoomPage" << 390 << 25 << "Página Inteira (Alt+N)";
        QTest::newRow("btnZoomFit") << "btnZoomFit" << 416 << 25 << "Largura da Página (Alt+L)";
        QTest::newRow("btnZoomPlus") << "btnZoomPlus" << 442 << 25 << "Aumentar Zoom (Alt+M)";
        QTest::newRow("txtZoom") << "txtZoom" << 468 << 50 << "Zoom Atual";
        QTest::newRow("btnZoomMinus") << "btnZoomMinus" << 519 << 25 << "Diminuir Zoom (Alt+D)";
        QTest::newRow("btnFechar closes") << "btnFechar" << 556 << 25 << "Fechar (Alt+R)";
        QTest::newRow("btnExportarPdf") << "btnExportarPdf" << 591 << 25 << "Exportar PDF (Alt+E)";
        QTest::newRow("bvlLinha01") << "bvlLinha01" << 180 << 3 << "";
        QTest::newRow("Bevel1") << "Bevel1" << 384 << 3 << "";
        QTest::newRow("Bevel2") << "Bevel2" << 549 << 3 << "";
        QTest::newRow("Bevel3") << "Bevel3" << 585 << 3 << "";
    }
    void toolbarHasEveryControlAtItsPlace()
    {
        QFETCH(QString, name);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(QString, hint);
        TRelatorioForm f;
        QWidget *w = f.findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), QString("pnlControles"));
        QCOMPARE(w->x(), left);
        QCOMPARE(w->width(), width);
        QCOMPARE(w->toolTip(), hint);
    }

    // Every command of the toolbar has an Alt key, shown in its caption or
    // hint, and the key presses it.
    void altKeysPressTheToolbarButtons()
    {
        const std::string file = m_ws->writeProposal(proposal(2), "keys.xml");
        ScriptedDialogs dialogs;
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        const std::pair<const char *, char> keys[] = {
            {"btnImprimir", 'I'},  {"btnSetup", 'C'},   {"btnPrimeira", 'P'},
            {"btnAnterior", 'A'},  {"btnProxima", 'X'}, {"btnUltima", 'U'},
            {"btnZoomPage", 'N'},  {"btnZoomFit", 'L'}, {"btnZoomPlus", 'M'},
            {"btnZoomMinus", 'D'}, {"btnFechar", 'R'},  {"btnExportarPdf", 'E'}};
        for (const auto &[name, letter] : keys) {
            auto *button = child<QToolButton>(*f, name);
            const QString alt = QString("Alt+%1").arg(letter);
            QVERIFY2(button->text().contains(QString("&") + letter) ||
                         button->toolTip().endsWith("(" + alt + ")"),
                     name);
            // What each command does is tested above: here only that the key reaches it.
            QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(f.get(), Qt::Key(Qt::Key_A + (letter - 'A')), Qt::AltModifier);
            QTRY_VERIFY2(clicked.size() == 1, name);
        }
        QVERIFY(dialogs.shown.isEmpty());
    }

    void pageCounterHoldsFiveDigitCounts()
    {
        TRelatorioForm f;
        const QLineEdit *counter = child<QLineEdit>(f, "txtPagina");
        const QFontMetrics metrics(counter->font());
        int widest = 0;
        for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
            widest = std::max(
                widest, metrics.horizontalAdvance(QString(5, digit) + " / " + QString(5, digit)));
        // The text, the line edit's margins of 2 pixels and its 1-pixel border.
        QVERIFY2(counter->width() >= widest + 2 * 2 + 2 * 1,
                 qPrintable(QString("%1 < %2").arg(counter->width()).arg(widest + 6)));
        QVERIFY(child<QToolButton>(f, "btnProxima")->x() > counter->geometry().right());
    }

    void windowOpensMaximizedWithItsInitialTexts()
    {
        const std::string file = m_ws->writeProposal(proposal(2), "two.xml");
        ScriptedDialogs dialogs;
        auto f = form(file);
        QCOMPARE(f->windowTitle(), QString("Impressão de Proposta"));
        QVERIFY(
            !(f->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(text(*f, "txtPagina"), QString("0 / 0"));
        QCOMPARE(text(*f, "txtZoom"), QString("0 %"));
        QCOMPARE(child<QToolButton>(*f, "btnImprimir")->shortcut(), QKeySequence("Alt+I"));
        QVERIFY(showAndRun(*f));
        QVERIFY(f->isMaximized());
        // Page 1 arrives fitted to the width; the zoom box keeps its text.
        QCOMPARE(f->preview()->fit(), PreviewControl::Fit::PageWidth);
        QVERIFY(f->preview()->zoom() != 100);
        QCOMPARE(text(*f, "txtZoom"), QString("0 %"));
        QCOMPARE(text(*f, "txtPagina"), QString("1 / 1"));
        QVERIFY(child<QToolButton>(*f, "btnFechar")->isEnabled());
        QVERIFY(dialogs.shown.isEmpty());
    }

    void zoomStepsStopAtTheirLimits_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("once");
        QTest::addColumn<int>("twice");
        QTest::newRow("in from 200") << 200 << "btnZoomPlus" << 210 << 210;
        QTest::newRow("out from 20") << 20 << "btnZoomMinus" << 10 << 10;
        QTest::newRow("wheel forward") << 200 << "wheelUp" << 210 << 210;
        QTest::newRow("wheel backward") << 20 << "wheelDown" << 10 << 10;
        QTest::newRow("in from 100") << 100 << "btnZoomPlus" << 110 << 120;
    }
    void zoomStepsStopAtTheirLimits()
    {
        QFETCH(int, start);
        QFETCH(QString, command);
        QFETCH(int, once);
        QFETCH(int, twice);
        // No pages: the zoom commands still act on the empty preview.
        TRelatorioForm f;
        f.preview()->setZoom(start);
        auto run = [&] {
            if (command.startsWith("wheel")) {
                const QPoint at(50, 50);
                QWheelEvent wheel(at, f.preview()->viewport()->mapToGlobal(at), QPoint(),
                                  QPoint(0, command == "wheelUp" ? 120 : -120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(f.preview()->viewport(), &wheel);
            } else {
                click(f, qPrintable(command));
            }
        };
        run();
        QCOMPARE(f.preview()->zoom(), once);
        QCOMPARE(text(f, "txtZoom"), QString("%1%").arg(once));
        run();
        QCOMPARE(f.preview()->zoom(), twice);
        QCOMPARE(text(f, "txtZoom"), QString("%1%").arg(twice));
    }

    void fittedZoomBelowTwentyOnlyZoomsIn()
    {
        ScriptedDialogs dialogs; // the empty file name's error
        TRelatorioForm f;
        f.setWindowState(Qt::WindowNoState);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // An A4 page 297 mm high at 96 dpi: 190 pixels of preview fit it at 15 %.
        f.preview()->resize(1000, 190);
        click(f, "btnZoomPage");
        QCOMPARE(f.preview()->zoom(), 15);
        QCOMPARE(text(f, "txtZoom"), QString("15%"));
        click(f, "btnZoomMinus");
        QCOMPARE(f.preview()->zoom(), 15);
        click(f, "btnZoomPlus");
        QCOMPARE(f.preview()->zoom(), 25);
        QCOMPARE(f.preview()->fit(), PreviewControl::Fit::None);
    }

    void fittedZoomFollowsResizing()
    {
        PreviewControl p;
        p.resize(800, 600);
        p.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p));
        p.zoomToWidth();
        const int narrow = p.zoom();
        p.resize(1200, 600);
        QTRY_VERIFY(p.zoom() > narrow);
        p.setZoom(50);
        p.resize(800, 600);
        QTest::qWait(20);
        QCOMPARE(p.zoom(), 50);
        // Out-of-range settings are ignored.
        p.setZoom(1);
        p.setZoom(2001);
        QCOMPARE(p.zoom(), 50);
        p.setZoom(2);
        p.setZoom(2000);
        QCOMPARE(p.zoom(), 2000);
    }

    void pageCommandsRewriteTheCounterAtBothEnds_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("counters");
        QTest::newRow("one page") << 2
                                  << QStringList{"btnPrimeira", "btnAnterior", "btnProxima",
                                                 "btnUltima"}
                                  << QStringList{"1 / 1", "1 / 1", "1 / 1", "1 / 1"};
        QTest::newRow("three pages")
            << 112 << QStringList{"btnAnterior", "btnProxima",  "btnUltima",
                                  "btnProxima",  "btnAnterior", "btnPrimeira"}
            << QStringList{"1 / 3", "2 / 3", "3 / 3", "3 / 3", "2 / 3", "1 / 3"};
    }
    void pageCommandsRewriteTheCounterAtBothEnds()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, commands);
        QFETCH(QStringList, counters);
        const std::string file = m_ws->writeProposal(proposal(rows), "pages.xml");
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        for (int i = 0; i < commands.size(); ++i) {
            // The counter is rewritten even when the page stays.
            child<QLineEdit>(*f, "txtPagina")->clear();
            click(*f, qPrintable(commands[i]));
            QCOMPARE(text(*f, "txtPagina"), counters[i]);
            QCOMPARE(f->preview()->pageNumber(), counters[i].left(1).toInt());
        }
    }

    void pagesShowFromTheirTopLeftCorner()
    {
        const std::string file = m_ws->writeProposal(proposal(112), "topleft.xml");
        auto f = form(file);
        // A window wider than the page (the test's screen is narrower),
        // before the first activation reads the file: fitting its width
        // zooms in.
        f->show();
        f->setWindowState(Qt::WindowNoState);
        f->resize(1600, 900);
        QVERIFY(showAndRun(*f));
        QVERIFY(f->preview()->zoom() > 100);
        QScrollBar *down = f->preview()->verticalScrollBar();
        QScrollBar *across = f->preview()->horizontalScrollBar();
        QVERIFY(down->maximum() > 0);
        // Page 1 opens at its top left: the notice number and title show.
        QCOMPARE(down->value(), 0);
        QCOMPARE(across->value(), 0);
        for (const char *command : {"btnProxima", "btnUltima", "btnAnterior", "btnPrimeira"}) {
            down->setValue(down->maximum());
            click(*f, command);
            QVERIFY2(down->value() == 0 && across->value() == 0, command);
        }
    }

    void readingTheFileLeavesTheWindowAnswering()
    {
        // Another program saves the proposal (holds its save lock) until the
        // test has seen the window say that it is reading: the read waits.
        const std::string file = m_ws->writeProposal(proposal(2), "slow.xml");
        std::atomic<bool> seen{false};
        std::atomic<bool> locked{false};
        std::thread writer([&] {
            const orcavix::SaveLock lock(file, orcavix::SaveLock::DefaultWait);
            locked.store(true);
            for (int i = 0; i < 500 && !seen.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        QVERIFY(QTest::qWaitFor([&] { return locked.load(); }, 3000));
        ScriptedDialogs dialogs;
        auto f = form(file);
        f->show();
        const bool reading = QTest::qWaitFor(
            [&] { return f->preview()->message() == QString("Lendo a proposta..."); }, 3000);
        // Meanwhile commands are answered at once.
        click(*f, "btnZoomPlus");
        const QString zoom = text(*f, "txtZoom");
        seen.store(true);
        writer.join();
        QVERIFY(reading);
        QCOMPARE(zoom, QString("110%"));
        QVERIFY(!child<QToolButton>(*f, "btnFechar")->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return runComplete(*f); }));
        QCoreApplication::processEvents();
        QCOMPARE(text(*f, "txtPagina"), QString("1 / 1"));
        QVERIFY(f->preview()->message().isEmpty());
        QVERIFY(child<QToolButton>(*f, "btnFechar")->isEnabled());
        QVERIFY(dialogs.shown.isEmpty());
    }

    void commandsDuringARunReachThePagesLaidOutSoFar()
    {
        const std::string file = m_ws->writeProposal(proposal(112), "run.xml");
        auto gate = std::make_shared<ClockGate>(3);
        ScriptedDialogs dialogs;
        auto f = form(file, gate);
        f->show();
        QVERIFY(QTest::qWaitFor([&] { return gate->isWaiting(); }));
        QCoreApplication::processEvents();
        QVERIFY(!runComplete(*f));
        const auto run = f->preview()->pages();
        const int sofar = 2;
        QCOMPARE(run->pageCount(), sofar);
        QCOMPARE(text(*f, "txtPagina"), QString("1 / 2"));
        click(*f, "btnUltima");
        QCOMPARE(text(*f, "txtPagina"), QString("%1 / %1").arg(sofar));

        // Print, export and an activation meanwhile do nothing; the run goes on.
        dialogs.files << QString::fromStdString(m_ws->path("during.pdf"));
        click(*f, "btnImprimir");
        click(*f, "btnExportarPdf");
        f->FormActivate();
        QVERIFY(dialogs.fileRequests.isEmpty());
        QCOMPARE(f->preview()->pages(), run);
        QVERIFY(child<QToolButton>(*f, "btnFechar")->isEnabled());

        gate->release();
        QVERIFY(QTest::qWaitFor([&] { return runComplete(*f); }));
        QCoreApplication::processEvents();
        QCOMPARE(f->preview()->pages(), run);
        QCOMPARE(text(*f, "txtPagina"), QString("%1 / 3").arg(sofar));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void everyActivationReloadsTheFileIntoANewRun()
    {
        const std::string file = m_ws->writeProposal(proposal(2), "reload.xml");
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        TPropostaReport *report = f->report();
        const auto first = f->preview()->pages();
        m_ws->writeProposal(proposal(112), "reload.xml");
        f->FormActivate();
        QVERIFY(QTest::qWaitFor([&] { return runComplete(*f); }));
        QCOMPARE(f->report(), report); // the report is kept
        QVERIFY(f->preview()->pages() != first);
        QCOMPARE(f->preview()->pageCount(), 3);
        QCOMPARE(f->preview()->pageNumber(), 1);
    }

    void unreadableFileShowsTheErrorAndLeavesThePreviewEmpty()
    {
        PrintDialogs dialogs;
        auto f = form(m_ws->path("missing.xml"));
        f->show();
        QVERIFY(QTest::qWaitForWindowActive(f.get()));
        QTRY_COMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
        QVERIFY(!f->preview()->pages());
        QVERIFY(!child<QToolButton>(*f, "btnFechar")->isEnabled());
        // Page commands, print, set-up and export do nothing; zoom still works.
        for (const char *b :
             {"btnPrimeira", "btnUltima", "btnImprimir", "btnSetup", "btnExportarPdf"})
            click(*f, b);
        QCOMPARE(text(*f, "txtPagina"), QString("0 / 0"));
        QVERIFY(dialogs.printDialogs.isEmpty() && dialogs.fileRequests.isEmpty());
        QCOMPARE(dialogs.shown.size(), 1);
        click(*f, "btnZoomPlus");
        QCOMPARE(text(*f, "txtZoom"), QString("110%"));
        // The close box still closes it.
        QVERIFY(f->close());
        QVERIFY(!f->isVisible());
    }

    void setUpPresetsTheRangeAndCancelChangesNothing()
    {
        const std::string file = m_ws->writeProposal(proposal(112), "setup.xml");
        PrintDialogs dialogs;
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        QPrinter &printer = f->printer()->printer();
        dialogs.onPrint = [](QPrinter &p) {
            p.setPrintRange(QPrinter::PageRange);
            p.setFromTo(2, 3);
            p.setCopyCount(2);
            return true;
        };
        click(*f, "btnSetup");
        QCOMPARE(dialogs.printDialogs.size(), 1);
        QCOMPARE(dialogs.printDialogs[0].range, QPrinter::AllPages);
        QCOMPARE(dialogs.printDialogs[0].from, 1);
        QCOMPARE(dialogs.printDialogs[0].to, 3);
        // A complete run limits the range to its pages.
        QCOMPARE(dialogs.printDialogs[0].minPage, 1);
        QCOMPARE(dialogs.printDialogs[0].maxPage, 3);
        QCOMPARE(printer.printRange(), QPrinter::PageRange);

        dialogs.onPrint = [](QPrinter &p) {
            p.setFromTo(1, 1);
            p.setCopyCount(5);
            p.setPageOrientation(QPageLayout::Landscape);
            return false;
        };
        click(*f, "btnSetup");
        QCOMPARE(printer.printRange(), QPrinter::PageRange);
        QCOMPARE(printer.fromPage(), 2);
        QCOMPARE(printer.toPage(), 3);
        QCOMPARE(printer.copyCount(), 2);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        // The preview keeps its run.
        QCOMPARE(f->preview()->pageCount(), 3);
    }

    void exportWritesTheLaidOutReportAsPdf()
    {
        const std::string file = m_ws->writeProposal(proposal(112), "export.xml");
        ScriptedDialogs dialogs;
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        const QString out = QString::fromStdString(m_ws->path("exported"));
        dialogs.files << out;
        click(*f, "btnExportarPdf");
        QCOMPARE(dialogs.fileRequests.size(), 1);
        QCOMPARE(dialogs.fileRequests[0].filter, QString("Arquivos PDF (*.pdf)"));
        QVERIFY(dialogs.shown.isEmpty());
        QFile pdf(out + ".pdf");
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        // Page objects, not the page tree ("/Type /Pages").
        const int pages = bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") +
                          bytes.count("/Type /Page/") + bytes.count("/Type /Page>");
        QCOMPARE(pages, 3);
        // PDF/A-1b, named after the notice (the XMP packet is stored as text).
        QVERIFY(bytes.contains("<pdfaid:part>1</pdfaid:part>"));
        QVERIFY(bytes.contains("<pdfaid:conformance>B</pdfaid:conformance>"));
        QVERIFY(bytes.contains(QString("Proposta — Edital 12/2026").toUtf8()));

        // A folder that cannot be written: the error box.
        dialogs.files << QString::fromStdString(m_ws->path("no/such/folder/x.pdf"));
        click(*f, "btnExportarPdf");
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
    }

    void exportLeavesTheWindowAnswering()
    {
        const std::string file = m_ws->writeProposal(proposal(112), "answering.xml");
        // The export's run holds at its page 2 (the preview's run asks the
        // clock three times) while the test looks at the window.
        auto gate = std::make_shared<ClockGate>(5);
        ScriptedDialogs dialogs;
        auto f = form(file, gate);
        QVERIFY(showAndRun(*f));
        const QString out = QString::fromStdString(m_ws->path("answering.pdf"));
        dialogs.files << out;
        const int zoom = f->preview()->zoom();
        QString label;
        bool answered = false, held = false;
        int ticks = 0;
        Meanwhile meanwhile([&] {
            QProgressDialog *progress = progressOf(*f);
            if (label.isEmpty()) {
                // The progress window tells of page 1 laid out.
                if (!progress || !gate->isWaiting() ||
                    (!progress->labelText().contains("1 de") && ++ticks < 400))
                    return false;
                label = progress->labelText();
                // A click queued meanwhile is handled while the run waits.
                QMetaObject::invokeMethod(child<QToolButton>(*f, "btnZoomPlus"), "click",
                                          Qt::QueuedConnection);
                ticks = 0;
                return false;
            }
            answered = f->preview()->zoom() == zoom + 10 &&
                       text(*f, "txtZoom") == QString("%1%").arg(zoom + 10);
            if (!answered && ++ticks < 400)
                return false;
            held = gate->isWaiting();
            gate->release();
            return true;
        });
        click(*f, "btnExportarPdf");
        QVERIFY(meanwhile.done());
        QCOMPARE(label, QString("Gerando o PDF... página 1 de 3"));
        QVERIFY(answered);
        QVERIFY(held);
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        QVERIFY(!progressOf(*f));
        const QByteArray bytes =
            QByteArray::fromStdString(testsupport::readFile(out.toStdString()));
        QCOMPARE(bytes.count("/Type /Page\n"), 3);
    }

    void cancelledExportLeavesNoFile_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new name") << false;
        QTest::newRow("name of an earlier file") << true;
    }
    void cancelledExportLeavesNoFile()
    {
        QFETCH(bool, existing);
        const std::string file = m_ws->writeProposal(proposal(112), "cancelexport.xml");
        auto gate = std::make_shared<ClockGate>(5);
        ScriptedDialogs dialogs;
        auto f = form(file, gate);
        QVERIFY(showAndRun(*f));
        QTemporaryDir folder;
        const QString out = folder.filePath("cancelled.pdf");
        if (existing)
            testsupport::writeFile(out.toStdString(), "earlier");
        dialogs.files << out;
        Meanwhile canceller(cancelWhenHeld(*f, gate));
        click(*f, "btnExportarPdf");
        QVERIFY(canceller.done());
        QVERIFY(dialogs.shown.isEmpty());
        // Nothing under the name, nothing beside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 existing ? QStringList{"cancelled.pdf"} : QStringList{});
        if (existing)
            QCOMPARE(testsupport::readFile(out.toStdString()), std::string("earlier"));
        // The window goes on: a second export writes the file.
        dialogs.files << out;
        click(*f, "btnExportarPdf");
        QVERIFY(testsupport::readFile(out.toStdString()).starts_with("%PDF-"));
    }

    // Prints for real through the test's own CUPS queue "PDF".
    void printSendsTheChosenPagesToThePrinter()
    {
        const std::string file = m_ws->writeProposal(proposal(112), "print.xml");
        PrintDialogs dialogs;
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        // No printer installed: nothing is printed, and the supplier is told.
        m_cups->stop();
        click(*f, "btnImprimir");
        QCOMPARE(dialogs.texts(), QStringList{"Nenhuma impressora está instalada."});
        QCOMPARE(dialogs.shown[0].icon, dialogs::Icon::Error);
        QVERIFY(dialogs.printDialogs.isEmpty());
        dialogs.shown.clear();
        QString why;
        if (!printerStarted(why))
            QSKIP(qPrintable(why));

        setUpPdfQueue(*f, dialogs, [](QPrinter &p) {
            p.setPrintRange(QPrinter::PageRange);
            p.setFromTo(2, 3);
        });
        const JobOutput out;
        click(*f, "btnImprimir");
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        // Laid out as three pages, two sent, under the report title. (The
        // queue's PostScript round trip leaves no extractable text to check.)
        const QByteArray details = out.nextJob();
        QVERIFY2(details.contains("Pages:           2"), details.constData());
        QVERIFY(details.contains("Proposta de Fornecimento de Produtos"));
        // The preview keeps all its pages.
        QCOMPARE(f->preview()->pageCount(), 3);
    }

    void cancelledPrintSendsNothing()
    {
        QString why;
        if (!printerStarted(why))
            QSKIP(qPrintable(why));
        const std::string file = m_ws->writeProposal(proposal(112), "cancel.xml");
        PrintDialogs dialogs;
        // The print run holds at its page 2 (the preview's run asks the
        // clock three times) until Cancelar was clicked.
        auto gate = std::make_shared<ClockGate>(5);
        auto f = form(file, gate);
        QVERIFY(showAndRun(*f));
        setUpPdfQueue(*f, dialogs);
        const JobOutput out;
        Meanwhile canceller(cancelWhenHeld(*f, gate));
        click(*f, "btnImprimir");
        QVERIFY(canceller.done());
        QVERIFY(dialogs.shown.isEmpty());
        // A whole job sent afterwards is the first to arrive: the cancelled
        // one never reached the queue.
        setUpPdfQueue(*f, dialogs, [](QPrinter &p) {
            p.setPrintRange(QPrinter::PageRange);
            p.setFromTo(2, 3);
        });
        click(*f, "btnImprimir");
        const QByteArray details = out.nextJob();
        QVERIFY2(details.contains("Pages:           2"), details.constData());
        QCOMPARE(out.arrived(), 1);
    }

    void landscapeSetUpLaysOutAndPrintsLandscapeA4()
    {
        QString why;
        if (!printerStarted(why))
            QSKIP(qPrintable(why));
        const std::string file = m_ws->writeProposal(proposal(112), "landscape.xml");
        PrintDialogs dialogs;
        auto f = form(file);
        QVERIFY(showAndRun(*f));
        QCOMPARE(f->preview()->pageCount(), 3);
        // Landscape on the paper the dialog offered: the preview is laid out
        // again on landscape A4, fewer rows to the page.
        setUpPdfQueue(*f, dialogs, [](QPrinter &p) {
            p.setPageOrientation(QPageLayout::Landscape);
            p.setPageSize(QPageSize(QPageSize::Letter));
        });
        QVERIFY(QTest::qWaitFor([&] { return runComplete(*f) && f->preview()->pageCount() == 4; }));
        const report::Page first = f->preview()->pages()->page(1);
        QCOMPARE(first.width, 29700);
        QCOMPARE(first.height, 21000);
        const JobOutput out;
        click(*f, "btnImprimir");
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('|')));
        const QByteArray details = out.nextJob();
        QVERIFY2(details.contains("Pages:           4"), details.constData());
        QVERIFY2(details.contains("(A4)"), details.constData());
    }

    void printRequestOffersToSaveFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("previewed");
        QTest::addColumn<QString>("error");
        QTest::newRow("yes saves, then previews") << "yes"
                                                  << "" << true << true << "";
        QTest::newRow("no previews the file as last saved") << "no"
                                                            << "" << false << true << "";
        QTest::newRow("save stopped: no preview")
            << "yes"
            << "readonly" << false << false << "somente leitura";
        QTest::newRow("refused change: reported, previewed")
            << "yes"
            << "conflict" << false << true << "Registro não encontrado";
    }
    void printRequestOffersToSaveFirst()
    {
        QFETCH(QString, answer);
        QFETCH(QString, fault);
        QFETCH(bool, saved);
        QFETCH(bool, previewed);
        QFETCH(QString, error);
        Install install;
        const std::string file = install.write(2);
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, file);
        // A notice number and a price not yet saved.
        f.cdsLicitacao().edit();
        f.cdsLicitacao().setText(fields::NumeroEdital, "99/2026");
        f.cdsLicitacao().post();
        f.cdsItens().first();
        f.cdsItens().setFloat(fields::Valor, 4);
        f.cdsItens().post();
        if (fault == "readonly")
            ::chmod(file.c_str(), 0444);
        if (fault == "conflict") {
            // Another program priced item 1 meanwhile: the change is refused.
            std::string bytes = testsupport::readFile(file);
            bytes.replace(bytes.find("<Valor>2</Valor>"), 16, "<Valor>3</Valor>");
            testsupport::writeFile(file, bytes);
        }
        dialogs.answers << (answer == "yes" ? dialogs::Button::Yes : dialogs::Button::No);
        PreviewProbe probe;
        child<QToolButton>(f, "Imprimirbtn")->click();
        ::chmod(file.c_str(), 0644);

        QCOMPARE(dialogs.shown.value(0).text,
                 QString("As Alterações não foram Salvas, Deseja Salvar?"));
        QCOMPARE(dialogs.shown.size(), error.isEmpty() ? 1 : 2);
        if (!error.isEmpty())
            QVERIFY2(dialogs.shown[1].text.contains(error), qPrintable(dialogs.shown[1].text));
        QCOMPARE(testsupport::readFile(file).find("<Valor>4</Valor>") != std::string::npos, saved);
        QCOMPARE(probe.seen.size(), previewed ? 1 : 0);
        if (!previewed)
            return;
        const PreviewSeen &s = probe.seen[0];
        QVERIFY(!s.form); // released with its modal showing
        QCOMPARE(s.proposalFile, QString::fromStdString(file));
        // The report reads the file; the notice number is the main window's.
        QCOMPARE(s.valor1, saved ? 4.0 : fault == "conflict" ? 3.0 : 2.0);
        QCOMPARE(s.edital, QString("Edital: 99/2026"));
        QVERIFY(s.brand);
    }

    void cellEditIsHandedOverBeforeTheQuestion()
    {
        Install install;
        const std::string file = install.write(2);
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        load(f, file);
        ItemsGrid *grid = f.itemsGrid();
        grid->setFocus();
        grid->setCurrentIndex(f.itemsModel()->index(0, 4));
        for (QChar c : QString("7"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QVERIFY(grid->isEditing());
        dialogs.answers << dialogs::Button::Yes;
        PreviewProbe probe;
        f.ImprimirbtnClick();
        QCOMPARE(dialogs.texts(), QStringList{"As Alterações não foram Salvas, Deseja Salvar?"});
        QCOMPARE(probe.seen.size(), 1);
        QCOMPARE(probe.seen[0].valor1, 7.0);
    }

    void eachRequestHasItsOwnWindowOverThePathTyped()
    {
        Install install;
        const std::string first = install.write(2);
        const std::string second = install.write(3, "outra.xml");
        ScriptedDialogs dialogs;
        TMainForm f(install.env());
        load(f, first);
        PreviewProbe probe;
        f.ImprimirbtnClick();
        // A path typed after the last load is the file the report reads.
        f.findChild<QLineEdit *>("PropostaEdit")->setText(QString::fromStdString(second));
        f.ImprimirbtnClick();
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(probe.seen.size(), 2);
        QCOMPARE(probe.seen[0].rows, 2);
        QCOMPARE(probe.seen[1].rows, 3);
        QCOMPARE(probe.seen[1].proposalFile, QString::fromStdString(second));
        QVERIFY(!probe.seen[0].form && !probe.seen[1].form);
        QVERIFY(f.findChildren<TRelatorioForm *>().isEmpty());
        QVERIFY(f.findChildren<TPropostaReport *>().isEmpty());
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
