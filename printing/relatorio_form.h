#pragma once
// TRelatorioForm "Impressão de Proposta": the print preview window. It owns
// the report, shows its layout run in qrprvwPadrao, prints and exports PDF.
#include "widgets/window_place.h"

#include <QDialog>

#include <functional>
#include <memory>

class CurrentProposal;
class QScrollArea;
class PreviewControl;
class ReportPrinter;
class TPropostaReport;

namespace Ui {
class TRelatorioForm;
}

class TRelatorioForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRelatorioForm(QWidget *parent = nullptr);
    ~TRelatorioForm() override;

    // The full path of the proposal file, set before the window is shown.
    QString ProposalFile;

    // Where the report takes the notice number (not owned; nullptr: the file).
    void setCurrentProposal(const CurrentProposal *source) { m_current = source; }
    // Read at every activation: whether the brand column is printed.
    void setBrandRequested(std::function<bool()> source) { m_brandRequested = std::move(source); }
    // The mapping documents' folder (the executable's by default).
    void setMappingDirectory(const QString &dir) { m_mappingDir = dir; }
    // Runs on the report when the first activation creates it (clock, measurer).
    void setReportSetUp(std::function<void(TPropostaReport &)> f) { m_reportSetUp = std::move(f); }

    // Where the window's place is kept between openings (not owned); set
    // before the window is shown, it opens at the kept place.
    void setWindowPlaces(const windowplace::Store *store) { m_places = store; }
    void setVisible(bool visible) override;

    // The report; nullptr until the first activation.
    TPropostaReport *report() const { return m_report; }
    // The report's printer; nullptr until the first activation.
    ReportPrinter *printer() const { return m_printer.get(); }
    PreviewControl *preview() const;

public slots:
    void FormActivate();
    void btnPrimeiraClick();
    void btnAnteriorClick();
    void btnProximaClick();
    void btnUltimaClick();
    void btnZoomPlusClick();
    void btnZoomMinusClick();
    void btnZoomPageClick();
    void btnZoomFitClick();
    void btnImprimirClick();
    void btnSetupClick();
    void btnFecharClick();
    void btnExportarPdfClick();

protected:
    bool event(QEvent *e) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void qrprvwPadraoPageAvailable(int count);
    // The rest of an activation once the report has read the file.
    void reportProposalOpened(const QString &error);
    void refreshPageCounter();
    void refreshZoomBox();
    // A layout run is attached and complete.
    bool runComplete() const;
    // A window this one opened (message box, print dialog, progress window).
    bool isOwnWindow(const QWidget *w) const;
    // Runs long output work (a PDF, a print job) on a worker thread while
    // the window answers, behind a progress window that tells `describe(page)`
    // of each page laid out, pages 1 to `last`. The work is given the
    // progress callback, false once Cancelar was clicked, and `handOver`, to
    // ask just before its result leaves the program (a file written, a job
    // sent): false when cancelled, and once true Cancelar no longer acts.
    // Returns the error that stopped the work; empty when none.
    using OutputWork = std::function<void(const std::function<bool(int page)> &progress,
                                          const std::function<bool()> &handOver)>;
    QString runOffThread(const std::function<QString(int page)> &describe, int last,
                         const QString &failure, const OutputWork &work);

    std::unique_ptr<Ui::TRelatorioForm> ui;
    const windowplace::Store *m_places = nullptr;
    bool m_placed = false;
    QScrollArea *m_toolbar = nullptr;
    // An output run is going on (runOffThread).
    bool m_outputRunning = false;
    TPropostaReport *m_report = nullptr;
    std::unique_ptr<ReportPrinter> m_printer;
    const CurrentProposal *m_current = nullptr;
    std::function<bool()> m_brandRequested;
    QString m_mappingDir;
    std::function<void(TPropostaReport &)> m_reportSetUp;
    bool m_activated = false;
    // The window lost activation to another window of the program that is
    // not one of its own dialogs: the next activation reloads.
    bool m_reloadOnActivate = false;
};
