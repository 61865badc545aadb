#include "printing/print_job.h"

#include "proposal/base/error.h"

#include <QDir>
#include <QFile>
#include <QPrintEngine>
#include <QPrinter>
#include <QTemporaryFile>

#ifdef ORCAVIX_CUPS
#include <cups/cups.h>
#endif

namespace report {

namespace {

const char *const CannotStart = "A impressora não pôde iniciar a impressão";
const char *const CannotPrint = "A impressora não conseguiu imprimir a proposta";

#ifdef ORCAVIX_CUPS

// A new empty file for the job's document, named without a ".pdf" ending so
// that the printer keeps its CUPS engine.
QString newSpoolFile()
{
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("orcavix-job-XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open())
        throw orcavix::Error(CannotStart);
    return file.fileName();
}

// The job options that Qt's CUPS engine gives a job it sends itself.
int addJobOptions(const QPrinter &printer, cups_option_t **options)
{
    int n = 0;
    const QPageLayout layout = printer.pageLayout();
    n = cupsAddOption("media", layout.pageSize().key().toUtf8().constData(), n, options);
    if (printer.copyCount() > 1) {
        n = cupsAddOption("copies", QByteArray::number(printer.copyCount()).constData(), n,
                          options);
        if (printer.collateCopies())
            n = cupsAddOption("Collate", "True", n, options);
    }
    const bool portrait = layout.orientation() == QPageLayout::Portrait;
    const char *sides = "one-sided";
    if (printer.duplex() == QPrinter::DuplexLongSide ||
        (printer.duplex() == QPrinter::DuplexAuto && portrait))
        sides = "two-sided-long-edge";
    else if (printer.duplex() != QPrinter::DuplexNone)
        sides = "two-sided-short-edge";
    n = cupsAddOption("sides", sides, n, options);
    if (!portrait)
        n = cupsAddOption("landscape", "", n, options);
    // Options the print dialog set for CUPS (page sets, banners...), in the
    // engine's property that carries them as name, value pairs.
    const auto cupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    const QStringList extra = printer.printEngine()->property(cupsOptionsKey).toStringList();
    for (qsizetype i = 0; i + 1 < extra.size(); i += 2)
        n = cupsAddOption(extra[i].toUtf8().constData(), extra[i + 1].toUtf8().constData(), n,
                          options);
    return n;
}

// Sends the finished document to the printer's queue.
void sendToQueue(const QPrinter &printer, const QString &document)
{
    cups_option_t *options = nullptr;
    const int count = addJobOptions(printer, &options);
    // The queue's name without an instance ("queue/instance").
    const QByteArray queue = printer.printerName().section(u'/', 0, 0).toUtf8();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.constData(),
                                   QFile::encodeName(document).constData(),
                                   printer.docName().toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    if (job == 0)
        throw orcavix::Error(std::string(CannotPrint) + ": " + cupsLastErrorString());
}

#endif

} // namespace

PrintJob::PrintJob(QPrinter &printer) : m_printer(printer)
{
#ifdef ORCAVIX_CUPS
    // Qt's CUPS engine sends the job when painting ends, and cannot abort
    // it: the job is written to a file of ours and sent by finish().
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty()) {
        m_spoolFile = newSpoolFile();
        printer.setOutputFileName(m_spoolFile);
    }
#endif
    if (!m_painter.begin(&printer)) {
        removeSpoolFile();
        throw orcavix::Error(CannotStart);
    }
    m_open = true;
}

PrintJob::~PrintJob()
{
    cancel();
}

void PrintJob::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    // Where the platform's engine can abort, the spooler discards the job.
    m_printer.abort();
    m_painter.end();
    removeSpoolFile();
}

void PrintJob::finish()
{
    if (!m_open)
        return;
    m_open = false;
    m_painter.end();
    const bool failed = m_printer.printerState() == QPrinter::Error;
#ifdef ORCAVIX_CUPS
    if (!m_spoolFile.isEmpty() && !failed) {
        const QString document = m_spoolFile;
        m_printer.setOutputFileName(QString());
        try {
            sendToQueue(m_printer, document);
        } catch (...) {
            removeSpoolFile();
            throw;
        }
    }
#endif
    removeSpoolFile();
    if (failed)
        throw orcavix::Error(CannotPrint);
}

bool printReport(QPrinter &printer, const ReportTemplate &tpl, const TextMeasurer &measurer,
                 int from, int to, const PageProgress &progress,
                 const std::function<bool()> &handOver)
{
    PrintJob job(printer);
    const std::optional<int> sent =
        printPages(tpl, measurer, printer, job.painter(), from, to, progress);
    if (!sent || (handOver && !handOver())) {
        job.cancel();
        return false;
    }
    job.finish();
    return true;
}

void PrintJob::removeSpoolFile()
{
    if (m_spoolFile.isEmpty())
        return;
    if (m_printer.outputFileName() == m_spoolFile)
        m_printer.setOutputFileName(QString());
    QFile::remove(m_spoolFile);
    m_spoolFile.clear();
}

} // namespace report
