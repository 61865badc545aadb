#pragma once
// A print job that reaches the spooler only whole: a job cancelled half-way
// is discarded, and nothing of it is printed.
#include "report/report_output.h"

#include <QPainter>
#include <QString>

#include <functional>

class QPrinter;

namespace report {

// What "Imprimir" says when the system has no printer: QPrinter would
// otherwise write a PDF nobody asked for, or nothing would happen.
inline constexpr char NoPrinterInstalled[] = "Nenhuma impressora está instalada";

class PrintJob
{
public:
    // Starts the job on the printer; throws orcavix::Error when it cannot.
    explicit PrintJob(QPrinter &printer);
    // A job neither finished nor cancelled is cancelled.
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    QPainter &painter() { return m_painter; }
    // Hands the complete job to the printer; throws orcavix::Error.
    void finish();
    // Discards the job: nothing reaches the printer.
    void cancel();

private:
    void removeSpoolFile();

    QPrinter &m_printer;
    QPainter m_painter;
    // Where the job is written before it is sent (CUPS).
    QString m_spoolFile;
    bool m_open = false;
};

// Prints pages `from`..`to` (from 1; 0 = to the end) of a fresh layout run
// of `tpl` as one job, on the calling thread, which may be any while nothing
// else uses the printer. `progress` hears of every page laid out and may
// return false to discard the job; so may `handOver`, asked once every page
// is painted. Returns whether the job was handed to the printer; throws
// orcavix::Error when the printer fails.
bool printReport(QPrinter &printer, const ReportTemplate &tpl, const TextMeasurer &measurer,
                 int from, int to, const PageProgress &progress = {},
                 const std::function<bool()> &handOver = {});

} // namespace report
