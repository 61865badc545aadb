#pragma once
#include <QPageLayout>

#include <memory>

class QPrinter;
class QWidget;
class TPropostaReport;

// The printer of a report's preview: kept with its settings while the
// preview is open, chosen through the print dialog, set for each run.
class ReportPrinter
{
public:
    explicit ReportPrinter(TPropostaReport &report);
    ~ReportPrinter();

    // The printer, with its initial settings on first use.
    QPrinter &printer();
    // The printer set for a print run (A4 turned as the report is, the whole
    // sheet, the report's title); nullptr when no printer is installed. The
    // run itself is report::printReport's, on any thread.
    QPrinter *printerForRun();
    // The print dialog through the dialog seam; `pageCount` 0 while the
    // preview's run is not complete. Confirmed, its orientation becomes the
    // report's.
    bool printerSetup(QWidget *parent, int pageCount);

private:
    TPropostaReport &m_report;
    std::unique_ptr<QPrinter> m_printer;
};
