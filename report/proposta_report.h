#pragma once
// TPropostaReport: the printed proposal form over a table pair of its own.
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/tables/table_pair.h"
#include "proposal/values/text_forms.h"
#include "report/rendered_pages.h"
#include "report/report_layout.h"
#include "report/report_output.h"

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

using MeasurerFactory = std::function<std::unique_ptr<report::TextMeasurer>()>;

// The main window's current proposal record, as far as the report reads it.
class CurrentProposal
{
public:
    virtual ~CurrentProposal() = default;
    // Display text of NumeroEdital (UTF-8 text).
    virtual QString noticeNumberText() const = 0;
};

// A CurrentProposal over a table's current record (the main window's cdsLicitacao).
class TableCurrentProposal : public CurrentProposal
{
public:
    explicit TableCurrentProposal(const orcavix::Table &table) : m_table(table) {}
    QString noticeNumberText() const override;

private:
    const orcavix::Table &m_table;
};

// What the print-time rules read: the report's data at the start of a run.
struct PropostaData
{
    std::shared_ptr<const orcavix::TablePair> tables;
    QString tipo;
    QString microempresa;
    // The total as printed, from its exact decimal sum; empty without one.
    std::string totalText;
    std::optional<orcavix::DecimalDigits> exactTotal;
    orcavix::NumberSeparators separators;
};

class TPropostaReport : public QObject
{
    Q_OBJECT
public:
    static const QString ReportTitle;
    static const QString EppStatement;

    explicit TPropostaReport(QObject *parent = nullptr);
    ~TPropostaReport() override;

    // The full path of the proposal file, set before OpenProposal.
    QString ProposalFile;

    // Reads ProposalFile into the report's own tables; throws orcavix::Error.
    void OpenProposal();
    // The same on a worker thread, for a window that must stay responsive:
    // proposalOpened follows on the report's thread. Ignored while reading.
    void OpenProposalInBackground();
    bool isOpening() const { return m_opening.joinable(); }

    orcavix::TablePair &tables() { return *m_tables; }
    orcavix::Table &cdsLicitacao() { return m_tables->header(); }
    orcavix::Table &cdsItens() { return m_tables->items(); }

    // The brand column (qrlMarca, qrtMarca) and the width of descProdText.
    void setBrandColumn(bool on) { m_brand = on; }
    bool brandColumn() const { return m_brand; }

    // The page orientation of later layout runs, on A4 paper (portrait until
    // the printer set-up chooses another: printing/report_printer.h).
    void setOrientation(QPageLayout::Orientation o) { m_orientation = o; }
    QPageLayout::Orientation orientation() const { return m_orientation; }

    // Where the notice number comes from; nullptr: the file's own first record.
    void setCurrentProposal(const CurrentProposal *source) { m_current = source; }
    // The mapping documents' folder (the executable's by default).
    void setMappingDirectory(const QString &dir) { m_mappingDir = dir; }
    // The clock of sysDataHora (the system's by default).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // How texts are measured (Qt font metrics by default); called once per run.
    void setMeasurerFactory(MeasurerFactory f) { m_measurerFactory = std::move(f); }

    // The template over a snapshot of the current tables.
    std::shared_ptr<const report::ReportTemplate> buildTemplate() const;

    // Starts a layout run for the preview on a worker thread and raises
    // QuickRepPreview with it; ignored (nullptr) while a preview run goes on.
    std::shared_ptr<report::RenderedPages> startPreview();
    // Stops the preview run, if one goes on, so that a new one may start.
    void cancelPreview();
    // A whole layout run on the caller's thread.
    std::vector<report::Page> layOutPages() const;
    // What the report's PDF tells about itself: the notice, the supplier,
    // the entity and the procurement.
    report::DocumentInfo documentInfo() const;
    // Writes an A4 PDF/A; returns the page count.
    int writePdf(const QString &path) const;

    // The print-time rules.
    static void QRDBText1Print(QString &text);
    static void QRLabel1Print(const PropostaData &d, QString &text);
    static void QRLabel4Print(const PropostaData &d, QString &text);
    static void EppLabelPrint(const PropostaData &d, QString &text);
    static bool QRBand3BeforePrint(const PropostaData &d, int row);
    static void TotalLabelPrint(const PropostaData &d, QString &text);
    static void TotalExtensoLabelPrint(const PropostaData &d, QString &text);
    static void QRDBText7Print(const PropostaData &d, QString &text);

signals:
    // The report's preview event: a preview run has started.
    void QuickRepPreview(std::shared_ptr<report::RenderedPages> pages);
    // OpenProposalInBackground is done: `error` says what stopped the
    // reading, empty when the tables hold the file.
    void proposalOpened(const QString &error);

private:
    std::unique_ptr<report::TextMeasurer> makeMeasurer() const;
    // The exchange over the mapping documents and ProposalFile.
    orcavix::XMLTransformProvider exchange() const;
    void readInBackground(std::shared_ptr<orcavix::TablePair> tables,
                          const orcavix::XMLTransformProvider &exchange);
    void finishOpening(const QString &error);

    std::shared_ptr<orcavix::TablePair> m_tables;
    std::thread m_opening;
    bool m_brand = false;
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    const CurrentProposal *m_current = nullptr;
    QString m_mappingDir;
    std::function<QDateTime()> m_clock;
    MeasurerFactory m_measurerFactory;
    std::shared_ptr<report::RenderedPages> m_previewRun;
};
