#pragma once
// A print job that reaches the spooler only whole: a job cancelled half-way
// is discarded, and nothing of it is printed.
#include <QPainter>
#include <QString>

class QPrinter;

namespace report {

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

} // namespace report
