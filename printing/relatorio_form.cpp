#include "printing/relatorio_form.h"

#include "printing/preview_control.h"
#include "printing/proposta_report.h"
#include "widgets/dialogs.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

constexpr int ToolbarHeight = 29;

// A separator line: a lowered vertical line along the left side of its box.
class SeparatorLine : public QFrame
{
public:
    SeparatorLine(const char *name, int left, QWidget *parent) : QFrame(parent)
    {
        setObjectName(QLatin1String(name));
        setGeometry(left, 2, 3, 25);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(1, 0, 1, height() - 1);
    }
};

QToolButton *toolButton(const char *name, int left, int width, const QIcon &icon,
                        const QString &hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(left, 2, width, 25);
    b->setAutoRaise(true);
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QLineEdit *textBox(const char *name, int left, int width, const QString &text, const QString &hint,
                   QWidget *parent)
{
    auto *t = new QLineEdit(text, parent);
    t->setObjectName(QLatin1String(name));
    t->setGeometry(left, 5, width, 20);
    t->setAlignment(Qt::AlignCenter);
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    t->setFont(QFont(QStringLiteral("Tahoma"), 9));
    t->setToolTip(hint);
    t->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); "
                                    "background: palette(base); }"));
    return t;
}

} // namespace

TRelatorioForm::TRelatorioForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("RelatorioForm"));
    setWindowTitle(QStringLiteral("Impressão de Proposta"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setBackgroundRole(QPalette::Button);
    setUpControls();

    // Restored size centred on the screen; the window opens maximized.
    resize(1032, 587);
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    setWindowState(Qt::WindowMaximized);

    connect(btnPrimeira, &QToolButton::clicked, this, &TRelatorioForm::btnPrimeiraClick);
    connect(btnAnterior, &QToolButton::clicked, this, &TRelatorioForm::btnAnteriorClick);
    connect(btnProxima, &QToolButton::clicked, this, &TRelatorioForm::btnProximaClick);
    connect(btnUltima, &QToolButton::clicked, this, &TRelatorioForm::btnUltimaClick);
    connect(btnZoomPlus, &QToolButton::clicked, this, &TRelatorioForm::btnZoomPlusClick);
    connect(btnZoomMinus, &QToolButton::clicked, this, &TRelatorioForm::btnZoomMinusClick);
    connect(btnZoomPage, &QToolButton::clicked, this, &TRelatorioForm::btnZoomPageClick);
    connect(btnZoomFit, &QToolButton::clicked, this, &TRelatorioForm::btnZoomFitClick);
    connect(btnImprimir, &QToolButton::clicked, this, &TRelatorioForm::btnImprimirClick);
    connect(btnSetup, &QToolButton::clicked, this, &TRelatorioForm::btnSetupClick);
    connect(btnFechar, &QToolButton::clicked, this, &TRelatorioForm::btnFecharClick);
    connect(btnExportarPdf, &QToolButton::clicked, this, &TRelatorioForm::btnExportarPdfClick);
    connect(qrprvwPadrao, &PreviewControl::pageAvailable, this,
            &TRelatorioForm::qrprvwPadraoPageAvailable);
    connect(qrprvwPadrao, &PreviewControl::mouseWheelUp, this, &TRelatorioForm::btnZoomPlusClick);
    connect(qrprvwPadrao, &PreviewControl::mouseWheelDown, this,
            &TRelatorioForm::btnZoomMinusClick);
}

// The report (a child) goes with the window; its run is cancelled and waited for.
TRelatorioForm::~TRelatorioForm()
{
    qrprvwPadrao->setPages(nullptr);
}

void TRelatorioForm::setUpControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Sunken);
    Panel2->setLineWidth(2);
    outer->addWidget(Panel2);
    auto *inner = new QVBoxLayout(Panel2);
    inner->setContentsMargins(2, 2, 2, 2);
    inner->setSpacing(0);

    pnlControles = new QFrame(Panel2);
    pnlControles->setObjectName(QStringLiteral("pnlControles"));
    pnlControles->setFixedHeight(ToolbarHeight);
    pnlControles->setAutoFillBackground(true);
    QPalette toolbar = pnlControles->palette();
    toolbar.setColor(QPalette::Window, QColor(243, 243, 243));
    pnlControles->setPalette(toolbar);
    inner->addWidget(pnlControles);

    QWidget *bar = pnlControles;
    btnImprimir = toolButton("btnImprimir", 4, 85, icons::print(), QStringLiteral("Imprimir"), bar);
    btnImprimir->setText(QStringLiteral("&Imprimir"));
    btnImprimir->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnSetup = toolButton("btnSetup", 90, 85, icons::printerSetup(), QString(), bar);
    btnSetup->setText(QStringLiteral("Configurar"));
    btnSetup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    new SeparatorLine("bvlLinha01", 180, bar);
    btnPrimeira = toolButton("btnPrimeira", 186, 25, icons::firstPage(),
                             QStringLiteral("Primeira Página"), bar);
    btnAnterior = toolButton("btnAnterior", 212, 25, icons::previousPage(),
                             QStringLiteral("Página Anterior"), bar);
    txtPagina = textBox("txtPagina", 238, 64, QStringLiteral("0 / 0"), QString(), bar);
    btnProxima =
        toolButton("btnProxima", 303, 25, icons::nextPage(), QStringLiteral("Próxima Página"), bar);
    btnUltima =
        toolButton("btnUltima", 329, 25, icons::lastPage(), QStringLiteral("Última Página"), bar);
    new SeparatorLine("Bevel1", 358, bar);
    btnZoomPage = toolButton("btnZoomPage", 364, 25, icons::zoomPage(),
                             QStringLiteral("Página Inteira"), bar);
    btnZoomFit = toolButton("btnZoomFit", 390, 25, icons::zoomWidth(),
                            QStringLiteral("Largura da Página"), bar);
    btnZoomPlus =
        toolButton("btnZoomPlus", 416, 25, icons::zoomIn(), QStringLiteral("Aumentar Zoom"), bar);
    txtZoom = textBox("txtZoom", 442, 50, QStringLiteral("0 %"), QStringLiteral("Zoom Atual"), bar);
    btnZoomMinus =
        toolButton("btnZoomMinus", 493, 25, icons::zoomOut(), QStringLiteral("Diminuir Zoom"), bar);
    new SeparatorLine("Bevel2", 523, bar);
    // It closes the window, so its hint says so.
    btnFechar = toolButton("btnFechar", 530, 25, icons::close(), QStringLiteral("Fechar"), bar);
    new SeparatorLine("Bevel3", 559, bar);
    btnExportarPdf = toolButton("btnExportarPdf", 565, 25, icons::exportPdf(),
                                QStringLiteral("Exportar PDF"), bar);
    new SeparatorLine("Bevel4", 594, bar);

    qrprvwPadrao = new PreviewControl(Panel2);
    qrprvwPadrao->setObjectName(QStringLiteral("qrprvwPadrao"));
    inner->addWidget(qrprvwPadrao, 1);
}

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
    btnFechar->setEnabled(false);
    try {
        if (!m_report) {
            m_report = new TPropostaReport(this);
            m_report->setCurrentProposal(m_current);
            if (!m_mappingDir.isEmpty())
                m_report->setMappingDirectory(m_mappingDir);
            if (m_reportSetUp)
                m_reportSetUp(*m_report);
            // QuickRepPreview: the run's pages go to this window's preview.
            connect(m_report, &TPropostaReport::QuickRepPreview, qrprvwPadrao,
                    &PreviewControl::setPages);
        }
        // A run still going on keeps its tables and pages: this activation
        // skips the reload and the new run (the engine would ignore it).
        const auto &running = qrprvwPadrao->pages();
        if (!running || running->isComplete()) {
            m_report->ProposalFile = ProposalFile;
            m_report->OpenProposal();
            m_report->setBrandColumn(m_brandRequested && m_brandRequested());
            qrprvwPadrao->setPageNumber(1);
            m_report->startPreview();
        }
    } catch (const std::exception &e) {
        dialogs::showError(this, e.what());
        return;
    }
    btnFechar->setEnabled(true);
}

// ---------------------------------------------------------------- pages

void TRelatorioForm::refreshPageCounter()
{
    txtPagina->setText(
        QStringLiteral("%1 / %2").arg(qrprvwPadrao->pageNumber()).arg(qrprvwPadrao->pageCount()));
}

void TRelatorioForm::btnPrimeiraClick()
{
    qrprvwPadrao->setPageNumber(1);
    refreshPageCounter();
}

void TRelatorioForm::btnAnteriorClick()
{
    qrprvwPadrao->setPageNumber(qrprvwPadrao->pageNumber() - 1);
    refreshPageCounter();
}

void TRelatorioForm::btnProximaClick()
{
    qrprvwPadrao->setPageNumber(qrprvwPadrao->pageNumber() + 1);
    refreshPageCounter();
}

void TRelatorioForm::btnUltimaClick()
{
    qrprvwPadrao->setPageNumber(qrprvwPadrao->pageCount());
    refreshPageCounter();
}

void TRelatorioForm::qrprvwPadraoPageAvailable(int)
{
    refreshPageCounter();
}

// ---------------------------------------------------------------- zoom

void TRelatorioForm::refreshZoomBox()
{
    txtZoom->setText(QString::number(qrprvwPadrao->zoom()) + u'%');
}

void TRelatorioForm::btnZoomPlusClick()
{
    if (qrprvwPadrao->zoom() <= 200)
        qrprvwPadrao->setZoom(qrprvwPadrao->zoom() + 10);
    refreshZoomBox();
}

void TRelatorioForm::btnZoomMinusClick()
{
    if (qrprvwPadrao->zoom() >= 20)
        qrprvwPadrao->setZoom(qrprvwPadrao->zoom() - 10);
    refreshZoomBox();
}

void TRelatorioForm::btnZoomPageClick()
{
    qrprvwPadrao->zoomToFit();
    refreshZoomBox();
}

void TRelatorioForm::btnZoomFitClick()
{
    qrprvwPadrao->zoomToWidth();
    refreshZoomBox();
}

// ---------------------------------------------------------------- print, set-up, export

bool TRelatorioForm::runComplete() const
{
    return m_report && qrprvwPadrao->pages() && qrprvwPadrao->pages()->isComplete();
}

void TRelatorioForm::btnImprimirClick()
{
    if (!runComplete())
        return;
    QPrinter &printer = m_report->printer();
    const bool range = printer.printRange() == QPrinter::PageRange;
    const int from = range ? printer.fromPage() : 1;
    const int to = range ? printer.toPage() : qrprvwPadrao->pageCount();
    // The progress window appears with the first page sent.
    std::optional<QProgressDialog> progress;
    auto onPage = [&](int page) {
        if (!progress) {
            progress.emplace(QStringLiteral("Imprimindo..."), QStringLiteral("Cancelar"), 0,
                             std::max(1, to - from + 1), this);
            progress->setWindowTitle(windowTitle());
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(0);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->show();
        }
        progress->setLabelText(QStringLiteral("Imprimindo página %1").arg(page));
        progress->setValue(std::max(0, page - from));
        QCoreApplication::processEvents();
        if (progress->wasCanceled()) {
            printer.abort();
            return false;
        }
        return true;
    };
    try {
        if (m_report->print(onPage) && printer.printerState() == QPrinter::Error)
            throw std::runtime_error("The printer could not print the proposal");
    } catch (const std::exception &e) {
        progress.reset();
        dialogs::showError(this, e.what());
    }
}

void TRelatorioForm::btnSetupClick()
{
    const auto &pages = qrprvwPadrao->pages();
    if (!m_report || !pages)
        return;
    QPrinter &printer = m_report->printer();
    // What a cancelled dialog must leave as it was.
    const QString name = printer.printerName();
    const int copies = printer.copyCount();
    const QPageLayout::Orientation orientation = printer.pageLayout().orientation();
    const QPrinter::PrintRange range = printer.printRange();
    const int from = printer.fromPage(), to = printer.toPage();
    // The dialog opens with the whole document selected.
    printer.setPrintRange(QPrinter::AllPages);
    if (m_report->printerSetup(this, pages->isComplete() ? pages->pageCount() : 0))
        return;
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
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        m_report->writePdf(path);
    } catch (const std::exception &e) {
        dialogs::showError(this, e.what());
    }
}
