#pragma once
// TRelatorioForm "Impressão de Proposta": the print preview window. It owns
// the report, shows its layout run in qrprvwPadrao, prints and exports PDF.
#include <QDialog>

#include <functional>
#include <memory>

class CurrentProposal;
class PreviewControl;
class QProgressDialog;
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

    // The report; nullptr until the first activation.
    TPropostaReport *report() const { return m_report; }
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
    // The print job's progress callback: shows the progress window, and
    // false once its Cancelar was clicked.
    bool printingPage(int page);

    std::unique_ptr<Ui::TRelatorioForm> ui;
    // While printing: the progress window (from the first page sent) and
    // the range being sent.
    std::unique_ptr<QProgressDialog> m_progress;
    int m_printFrom = 1, m_printTo = 1;
    TPropostaReport *m_report = nullptr;
    const CurrentProposal *m_current = nullptr;
    std::function<bool()> m_brandRequested;
    QString m_mappingDir;
    std::function<void(TPropostaReport &)> m_reportSetUp;
    bool m_activated = false;
    // The window lost activation to another window of the program that is
    // not one of its own dialogs: the next activation reloads.
    bool m_reloadOnActivate = false;
};
