#include "printing/report_printer.h"

#include "report/proposta_report.h"
#include "widgets/dialogs.h"

#include <QPrinter>
#include <QPrinterInfo>

ReportPrinter::ReportPrinter(TPropostaReport &report) : m_report(report) {}

ReportPrinter::~ReportPrinter() = default;

QPrinter &ReportPrinter::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
        m_printer->setPageOrientation(QPageLayout::Portrait);
        m_printer->setFullPage(true);
        m_printer->setCopyCount(1);
        m_printer->setPaperSource(QPrinter::Auto);
        m_printer->setDuplex(QPrinter::DuplexNone);
        m_printer->setPrintRange(QPrinter::AllPages);
        m_printer->setDocName(TPropostaReport::ReportTitle);
    }
    return *m_printer;
}

QPrinter *ReportPrinter::printerForRun()
{
    // With no printer installed QPrinter would silently write a PDF instead.
    if (QPrinterInfo::availablePrinters().isEmpty())
        return nullptr;
    QPrinter &p = printer();
    p.setOutputFormat(QPrinter::NativeFormat);
    p.setDocName(TPropostaReport::ReportTitle);
    // The report is laid out for A4, whatever paper the dialog offered.
    p.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
    p.setPageOrientation(m_report.orientation());
    p.setFullPage(true);
    return &p;
}

bool ReportPrinter::printerSetup(QWidget *parent, int pageCount)
{
    // With the run complete the range is limited to its pages and preset to
    // them; before that, 0 to 9999 and not preset. The whole document is
    // the choice the dialog opens on.
    QPrinter &p = printer();
    p.setPrintRange(QPrinter::AllPages);
    if (pageCount > 0)
        p.setFromTo(1, pageCount);
    const bool accepted = pageCount > 0 ? dialogs::provider().print(parent, &p, 1, pageCount)
                                        : dialogs::provider().print(parent, &p, 0, 9999);
    if (accepted)
        m_report.setOrientation(p.pageLayout().orientation());
    return accepted;
}
