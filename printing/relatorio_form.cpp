/*
 * Runs the print preview window. The first activation builds the report and its printer. Each
 * loading activation reads the proposal file in the background and then starts a layout run whose
 * pages the preview control shows. The page and zoom buttons act on the preview control and
 * refresh the two toolbar text boxes from it. Printing and PDF export take the template and
 * measurer factory of the finished preview run and lay it out again on a worker thread through
 * runOffThread, reporting any error in a dialog. The window's place is opened on first show and
 * kept on each non-spontaneous hide.
 */
#include "printing/relatorio_form.h"

#include "desktop/program_files.h"
#include "printing/preview_control.h"
#include "printing/print_job.h"
#include "printing/report_printer.h"
#include "proposal/base/error.h"
#include "proposal/files/file_saving.h"
#include "report/proposta_report.h"
#include "ui_relatorio_form.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHideEvent>
#include <QLocale>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {
// Key of this window's entry in the place store, used by both windowplace::open and
// windowplace::keep so that a kept place is found again.
const QString PlaceName = QStringLiteral("JanelaImpressao");
} // namespace

// Besides the buttons, the preview's mouse-wheel signals go to the zoom slots, so one wheel step
// changes the zoom by the same 10 points as a button.
TRelatorioForm::TRelatorioForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TRelatorioForm>())
{
    ui->setupUi(this);
    setBackgroundRole(QPalette::Button);
    ui->btnImprimir->setIcon(icons::print());
    ui->btnSetup->setIcon(icons::printerSetup());
    ui->btnPrimeira->setIcon(icons::firstPage());
    ui->btnAnterior->setIcon(icons::previousPage());
    ui->btnProxima->setIcon(icons::nextPage());
    ui->btnUltima->setIcon(icons::lastPage());
    ui->btnZoomPage->setIcon(icons::zoomPage());
    ui->btnZoomFit->setIcon(icons::zoomWidth());
    ui->btnZoomPlus->setIcon(icons::zoomIn());
    ui->btnZoomMinus->setIcon(icons::zoomOut());
    ui->btnFechar->setIcon(icons::close());
    ui->btnExportarPdf->setIcon(icons::exportPdf());

    // A window narrower than the toolbar (a small screen at a large scale)
    // scrolls it sideways rather than cut its last commands off.
    m_toolbar = new QScrollArea(ui->Panel2);
    m_toolbar->setFrameShape(QFrame::NoFrame);
    m_toolbar->setFocusPolicy(Qt::NoFocus);
    m_toolbar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_toolbar->setWidgetResizable(true);
    ui->panelLayout->replaceWidget(ui->pnlControles, m_toolbar);
    m_toolbar->setWidget(ui->pnlControles);
    // The panel may not shrink below its buttons' extent: with children reaching x = 639 its
    // minimum width is 640, and a narrower window scrolls instead of squeezing the buttons.
    ui->pnlControles->setMinimumWidth(ui->pnlControles->childrenRect().right() + 1);
    m_toolbar->setFixedHeight(ui->pnlControles->height());

    connect(ui->btnPrimeira, &QToolButton::clicked, this, &TRelatorioForm::btnPrimeiraClick);
    connect(ui->btnAnterior, &QToolButton::clicked, this, &TRelatorioForm::btnAnteriorClick);
    connect(ui->btnProxima, &QToolButton::clicked, this, &TRelatorioForm::btnProximaClick);
    connect(ui->btnUltima, &QToolButton::clicked, this, &TRelatorioForm::btnUltimaClick);
    connect(ui->btnZoomPlus, &QToolButton::clicked, this, &TRelatorioForm::btnZoomPlusClick);
    connect(ui->btnZoomMinus, &QToolButton::clicked, this, &TRelatorioForm::btnZoomMinusClick);
    connect(ui->btnZoomPage, &QToolButton::clicked, this, &TRelatorioForm::btnZoomPageClick);
    connect(ui->btnZoomFit, &QToolButton::clicked, this, &TRelatorioForm::btnZoomFitClick);
    connect(ui->btnImprimir, &QToolButton::clicked, this, &TRelatorioForm::btnImprimirClick);
    connect(ui->btnSetup, &QToolButton::clicked, this, &TRelatorioForm::btnSetupClick);
    connect(ui->btnFechar, &QToolButton::clicked, this, &TRelatorioForm::btnFecharClick);
    connect(ui->btnExportarPdf, &QToolButton::clicked, this, &TRelatorioForm::btnExportarPdfClick);
    connect(ui->qrprvwPadrao, &PreviewControl::pageAvailable, this,
            &TRelatorioForm::qrprvwPadraoPageAvailable);
    connect(ui->qrprvwPadrao, &PreviewControl::mouseWheelUp, this,
            &TRelatorioForm::btnZoomPlusClick);
    connect(ui->qrprvwPadrao, &PreviewControl::mouseWheelDown, this,
            &TRelatorioForm::btnZoomMinusClick);
}

// The report (a child) goes with the window; its run is cancelled and waited for.
TRelatorioForm::~TRelatorioForm()
{
    ui->qrprvwPadrao->setPages(nullptr);
}

void TRelatorioForm::setVisible(bool visible)
{
    // Placed once, as it is first shown: by then the place store is known.
    // It opens maximized; its restored size fits the screen, centred.
    if (visible && !m_placed) {
        m_placed = true;
        windowplace::open(*this, m_places, PlaceName, true);
    }
    QDialog::setVisible(visible);
}

void TRelatorioForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Room for the toolbar's scroll bar only while it shows.
    const bool scrolls = m_toolbar->width() < ui->pnlControles->minimumWidth();
    m_toolbar->setFixedHeight(
        ui->pnlControles->minimumHeight() +
        (scrolls ? m_toolbar->horizontalScrollBar()->sizeHint().height() : 0));
}

void TRelatorioForm::hideEvent(QHideEvent *event)
{
    // Closed, not minimized with the program.
    if (!event->spontaneous())
        windowplace::keep(*this, m_places, PlaceName);
    QDialog::hideEvent(event);
}

PreviewControl *TRelatorioForm::preview() const
{
    return ui->qrprvwPadrao;
}

// Walks from w up its parent chain: true for this window itself and for any widget under it, false
// for nullptr.
bool TRelatorioForm::isOwnWindow(const QWidget *w) const
{
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

bool TRelatorioForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowDeactivate) {
        // Qt has already made the new window active. Our own dialogs and other
        // applications hand the activation back without a reload.
        const QWidget *next = QApplication::activeWindow();
        m_reloadOnActivate = next && !isOwnWindow(next);
    } else if (e->type() == QEvent::WindowActivate) {
        // The first activation always loads, whatever the flag; later ones load only after a
        // deactivation set it.
        if (!m_activated || m_reloadOnActivate) {
            m_activated = true;
            m_reloadOnActivate = false;
            FormActivate();
        }
    }
    return QDialog::event(e);
}

void TRelatorioForm::FormActivate()
{
    // Close stays disabled until reportProposalOpened has started the preview run, or until a run
    // still going is kept below.
    ui->btnFechar->setEnabled(false);
    // Built once per window: later activations reuse the report, its printer and its connections,
    // so the set-up hook runs only here.
    if (!m_report) {
        m_report = new TPropostaReport(this);
        m_printer = std::make_unique<ReportPrinter>(*m_report);
        m_report->setCurrentProposal(m_current);
        if (!m_mappingDir.isEmpty())
            m_report->setMappingDirectory(m_mappingDir);
        if (m_reportSetUp)
            m_reportSetUp(*m_report);
        // QuickRepPreview: the run's pages go to this window's preview.
        connect(m_report, &TPropostaReport::QuickRepPreview, ui->qrprvwPadrao,
                &PreviewControl::setPages);
        connect(m_report, &TPropostaReport::proposalOpened, this,
                &TRelatorioForm::reportProposalOpened);
    }
    // A reading still going on finishes this activation's steps; an output
    // run goes on over the tables it has.
    if (m_report->isOpening() || m_outputRunning)
        return;
    // A run still going on keeps its tables and pages: this activation
    // skips the reload and the new run (the engine would ignore it).
    const auto &running = ui->qrprvwPadrao->pages();
    if (running && !running->isComplete()) {
        ui->btnFechar->setEnabled(true);
        return;
    }
    // The file is read off the user-interface thread; meanwhile the window
    // answers, with nothing to page through, print or export.
    m_report->ProposalFile = ProposalFile;
    // Dropping the previous pages also makes runComplete false, so print and export refuse until
    // the new run finishes.
    ui->qrprvwPadrao->setPages(nullptr);
    ui->qrprvwPadrao->setMessage(QStringLiteral("Lendo a proposta..."));
    setCursor(Qt::BusyCursor);
    m_report->OpenProposalInBackground();
}

void TRelatorioForm::reportProposalOpened(const QString &error)
{
    unsetCursor();
    ui->qrprvwPadrao->setMessage(QString());
    if (!error.isEmpty()) {
        dialogs::showError(this, error.toStdString());
        return;
    }
    // Read on each load; an empty source counts as false, so the brand column is left out.
    m_report->setBrandColumn(m_brandRequested && m_brandRequested());
    ui->qrprvwPadrao->setPageNumber(1);
    m_report->startPreview();
    ui->btnFechar->setEnabled(true);
}

// ---------------------------------------------------------------- pages

void TRelatorioForm::refreshPageCounter()
{
    // Shows, for example, "3 / 12": the current page over the pages laid out so far;
    // qrprvwPadraoPageAvailable refreshes it as a run adds pages.
    ui->txtPagina->setText(QStringLiteral("%1 / %2")
                               .arg(ui->qrprvwPadrao->pageNumber())
                               .arg(ui->qrprvwPadrao->pageCount()));
}

void TRelatorioForm::btnPrimeiraClick()
{
    ui->qrprvwPadrao->setPageNumber(1);
    refreshPageCounter();
}

void TRelatorioForm::btnAnteriorClick()
{
    // Previous and next pass pageNumber − 1 and + 1 as they are; any bound on the number is the
    // preview control's.
    ui->qrprvwPadrao->setPageNumber(ui->qrprvwPadrao->pageNumber() - 1);
    refreshPageCounter();
}

void TRelatorioForm::btnProximaClick()
{
    ui->qrprvwPadrao->setPageNumber(ui->qrprvwPadrao->pageNumber() + 1);
    refreshPageCounter();
}

void TRelatorioForm::btnUltimaClick()
{
    ui->qrprvwPadrao->setPageNumber(ui->qrprvwPadrao->pageCount());
    refreshPageCounter();
}

void TRelatorioForm::qrprvwPadraoPageAvailable(int)
{
    refreshPageCounter();
}

// ---------------------------------------------------------------- zoom

void TRelatorioForm::refreshZoomBox()
{
    ui->txtZoom->setText(QString::number(ui->qrprvwPadrao->zoom()) + u'%');
}

void TRelatorioForm::btnZoomPlusClick()
{
    // Up steps only from 200 or below, down only from 20 or above: 200 goes to 210 and stops
    // there, 20 goes to 10 and stops there.
    if (ui->qrprvwPadrao->zoom() <= 200)
        ui->qrprvwPadrao->setZoom(ui->qrprvwPadrao->zoom() + 10);
    refreshZoomBox();
}

void TRelatorioForm::btnZoomMinusClick()
{
    // A zoom set by fitting, such as 25, steps to 15 and then stays, since 15 is below 20.
    if (ui->qrprvwPadrao->zoom() >= 20)
        ui->qrprvwPadrao->setZoom(ui->qrprvwPadrao->zoom() - 10);
    refreshZoomBox();
}

void TRelatorioForm::btnZoomPageClick()
{
    ui->qrprvwPadrao->zoomToFit();
    refreshZoomBox();
}

void TRelatorioForm::btnZoomFitClick()
{
    ui->qrprvwPadrao->zoomToWidth();
    refreshZoomBox();
}

// ---------------------------------------------------------------- print, set-up, export

bool TRelatorioForm::runComplete() const
{
    // Print and export need all three, since both lay the run's template out again and take its
    // page count.
    return m_report && ui->qrprvwPadrao->pages() && ui->qrprvwPadrao->pages()->isComplete();
}

namespace {

// Page numbers as the user reads them: "8.360".
QString pageNumber(int n)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

} // namespace

QString TRelatorioForm::runOffThread(const std::function<QString(int page)> &describe, int last,
                                     const QString &failure, const OutputWork &work)
{
    // Shared with the worker. The state leaves Running only by compare-exchange, to Cancelled or
    // to HandedOver, so whichever of Cancelar and handOver comes first wins and the other has no
    // effect.
    enum class State { Running, Cancelled, HandedOver };
    std::atomic<State> state{State::Running};
    std::atomic<int> laidOut{0};
    QString error;

    // The range is at least 0 to 1, so a run of zero pages still gets a bar rather than Qt's busy
    // indicator for a 0-to-0 range.
    QProgressDialog progress(describe(0), QStringLiteral("Cancelar"), 0, std::max(1, last), this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // Left on, QProgressDialog would hide or reset itself once the value reaches the maximum,
    // which the last page does before the work has handed over or ended.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Cancelar (or the window's close box, or Esc) stops the work until it
    // hands its result over.
    const auto cancel = [&state] {
        State running = State::Running;
        state.compare_exchange_strong(running, State::Cancelled);
    };
    connect(&progress, &QProgressDialog::canceled, this, cancel);
    progress.show();
    // The worker only counts pages; the window reads the count.
    QTimer ticker;
    // The button is removed once, on the first tick after hand-over, because from then on the
    // compare-exchange ignores a cancel.
    bool cancelShown = true;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (progress.wasCanceled())
            cancel();
        const int page = laidOut.load();
        progress.setLabelText(describe(page));
        progress.setValue(std::min(page, progress.maximum()));
        if (cancelShown && state.load() == State::HandedOver) {
            progress.setCancelButtonText(QString());
            cancelShown = false;
        }
    });
    ticker.start(50);

    // Set for the whole run so that an activation meanwhile, such as the progress window giving
    // focus back, neither reloads nor replaces the run's pages.
    m_outputRunning = true;
    // A local loop keeps the window answering until the worker posts quit; the queued call runs on
    // this thread, where the loop lives.
    QEventLoop loop;
    // The worker captures these locals by reference; they stay valid because the function joins it
    // before returning.
    std::thread worker([&] {
        const auto pageDone = [&](int page) {
            laidOut.store(page);
            // True only in Running: after a cancel or a hand-over every later page report answers
            // false.
            return state.load() == State::Running;
        };
        const auto handOver = [&] {
            State running = State::Running;
            return state.compare_exchange_strong(running, State::HandedOver);
        };
        try {
            work(pageDone, handOver);
        } catch (const orcavix::Error &e) {
            // An orcavix::Error shows its own message; any other std::exception shows the caller's
            // `failure` text.
            error = QString::fromStdString(e.what());
        } catch (const std::exception &) {
            error = failure;
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    m_outputRunning = false;
    return error;
}

void TRelatorioForm::btnImprimirClick()
{
    if (!runComplete())
        return;
    // nullptr means no printer can be used, and nothing is laid out.
    QPrinter *printer = m_printer->printerForRun();
    if (!printer) {
        dialogs::showError(this, report::NoPrinterInstalled);
        return;
    }
    // A fresh run of the preview's template, measured alike: the pages
    // printed are the pages shown.
    const auto &run = ui->qrprvwPadrao->pages();
    const auto tpl = run->sharedTemplate();
    const auto makeMeasurer = run->measurerFactory();
    // With a page range, from and to are the user's; otherwise they are 1 and the page count.
    // Example: range 5–8 labels pages 1–4 "Preparando a impressão... página 3 de 8" and pages 5–8
    // "Imprimindo...", over a bar whose maximum is 8.
    const bool range = printer->printRange() == QPrinter::PageRange;
    const int from = range ? printer->fromPage() : 1;
    const int to = range ? printer->toPage() : run->pageCount();
    const auto describe = [from, to](int page) {
        // The pages before the range are laid out, not printed.
        return QStringLiteral("%1 página %2 de %3")
            .arg(page < from ? QStringLiteral("Preparando a impressão...")
                             : QStringLiteral("Imprimindo..."),
                 pageNumber(page), pageNumber(to));
    };
    const QString error = runOffThread(
        describe, to, QStringLiteral("A impressora não conseguiu imprimir a proposta"),
        [&](const report::PageProgress &progress, const std::function<bool()> &handOver) {
            const auto measurer = makeMeasurer();
            // Both bounds are 0 when the whole document prints; the measurer above is built on the
            // worker thread for this run alone.
            report::printReport(*printer, *tpl, *measurer, range ? from : 0, range ? to : 0,
                                progress, handOver);
        });
    if (!error.isEmpty())
        dialogs::showError(this, error.toStdString());
}

void TRelatorioForm::btnSetupClick()
{
    const auto &pages = ui->qrprvwPadrao->pages();
    if (!m_report || !pages)
        return;
    QPrinter &printer = m_printer->printer();
    // What a cancelled dialog must leave as it was.
    const QString name = printer.printerName();
    const int copies = printer.copyCount();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    const QPrinter::PrintRange range = printer.printRange();
    const int from = printer.fromPage(), to = printer.toPage();
    // The dialog opens with the whole document selected.
    printer.setPrintRange(QPrinter::AllPages);
    const QPageLayout::Orientation laidOut = m_report->orientation();
    // The dialog gets the page count only for a complete run, and 0 while the run is still going.
    if (m_printer->printerSetup(this, pages->isComplete() ? pages->pageCount() : 0)) {
        // Another orientation: the preview shows the pages as they will print.
        if (m_report->orientation() != laidOut) {
            // The current run is cancelled before a new one lays the pages out in the new
            // orientation.
            m_report->cancelPreview();
            m_report->startPreview();
        }
        return;
    }
    // The printer name is put back only if the dialog changed it; the copies, orientation and
    // range follow.
    if (printer.printerName() != name)
        printer.setPrinterName(name);
    printer.setCopyCount(copies);
    printer.setPageOrientation(orientation);
    printer.setPrintRange(range);
    printer.setFromTo(from, to);
}

void TRelatorioForm::btnFecharClick()
{
    close();
}

void TRelatorioForm::btnExportarPdfClick()
{
    if (!runComplete())
        return;
    dialogs::FileRequest request;
    request.title = QStringLiteral("Exportar PDF");
    request.filter = QStringLiteral("Arquivos PDF (*.pdf)");
    request.directory = QFileInfo(ProposalFile).absolutePath();
    QString path = dialogs::provider().saveFile(this, request);
    if (path.isEmpty())
        return;
    // A name with no suffix gets ".pdf": "proposta" becomes "proposta.pdf", while "proposta.v2" is
    // kept as it is, since its suffix is "v2".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    const auto &run = ui->qrprvwPadrao->pages();
    const auto tpl = run->sharedTemplate();
    const auto makeMeasurer = run->measurerFactory();
    // Read here on the window's thread, before the worker starts, like the template, the measurer
    // factory and the page total.
    const report::DocumentInfo info = m_report->documentInfo();
    const int total = run->pageCount();
    const auto describe = [total](int page) {
        return QStringLiteral("Gerando o PDF... página %1 de %2")
            .arg(pageNumber(page), pageNumber(total));
    };
    const QString error = runOffThread(
        describe, total, QStringLiteral("Não foi possível gerar o PDF"),
        [&](const report::PageProgress &progress, const std::function<bool()> &handOver) {
            const auto measurer = makeMeasurer();
            const auto pdf = report::renderPdf(*tpl, *measurer, info, path, progress);
            // Cancelled, nothing is written: the chosen name is left as it was.
            if (!pdf || !handOver())
                return;
            // The whole PDF is held in memory and written in one call, only after handOver has
            // won.
            orcavix::writeOutputFile(programfiles::corePath(path),
                                     std::string_view(pdf->bytes.constData(), pdf->bytes.size()),
                                     "o arquivo PDF");
        });
    if (!error.isEmpty())
        dialogs::showError(this, error.toStdString());
}
