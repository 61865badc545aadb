/*
 * Turns laid-out pages into output. paintPage draws one page. printPages runs a fresh layout and
 * paints each page in the requested range as the layout hands it over. writePdf sends printPages
 * to a PDF writer on an in-memory buffer and writes the bytes only after the painter has closed
 * without error.
 */
#include "printing/report_output.h"

#include "proposal/error.h"
#include "proposal/file_saving.h"
#include "widgets/program_files.h"

#include <QBuffer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace report {

namespace {

void paintText(QPainter &painter, const DrawOp &op)
{
    painter.setPen(Qt::black);
    for (const PlacedLine &line : op.lines) {
        painter.save();
        // A line's y is its top, but drawText draws on the baseline, so the origin moves down by
        // the ascent.
        painter.translate(line.x, line.y + op.ascent);
        painter.scale(Mm100PerLayoutPixel * op.stretch, Mm100PerLayoutPixel);
        painter.drawText(QPointF(0, 0), line.text);
        painter.restore();
    }
}

void paintLine(QPainter &painter, const DrawOp &op)
{
    QPen pen(Qt::black);
    pen.setWidth(0); // the device's thinnest line
    painter.setPen(pen);
    // A box at top 1000 with height 30 gives a line at y 1015.
    const double mid = op.box.top() + op.box.height() / 2.0;
    painter.drawLine(QPointF(op.box.left(), mid), QPointF(op.box.left() + op.box.width(), mid));
}

} // namespace

void paintPage(QPainter &painter, const Page &page, double dpiX, double dpiY)
{
    painter.save();
    // An inch is 2540 hundredths of a millimetre, so at 1200 dpi a width of 21000 becomes about
    // 9921 device units.
    painter.scale(dpiX / 2540.0, dpiY / 2540.0);
    painter.fillRect(QRect(0, 0, page.width, page.height), Qt::white);
    // Text boxes are opaque, but all of them are filled before any text is
    // drawn: where boxes overlap, a later box never covers an earlier text.
    for (const DrawOp &op : page.ops)
        if (op.kind == DrawOp::Kind::Text)
            painter.fillRect(op.box, Qt::white);
    // The QFont is rebuilt only when the spec changes. fontSet forces the first build, since a
    // default FontSpec may equal the first text's spec.
    QFont font;
    FontSpec current;
    bool fontSet = false;
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Kind::Text:
            if (!fontSet || !(op.font == current)) {
                font = layoutFont(op.font);
                current = op.font;
                fontSet = true;
            }
            painter.setFont(font);
            paintText(painter, op);
            break;
        case DrawOp::Kind::Line:
            paintLine(painter, op);
            break;
        case DrawOp::Kind::Rule:
            painter.fillRect(op.box, Qt::black);
            break;
        }
    }
    painter.restore();
}

int printPages(const ReportTemplate &tpl, const TextMeasurer &measurer, QPagedPaintDevice &device,
               QPainter &painter, int from, int to, const std::function<bool(int page)> &progress)
{
    int sent = 0;
    // layOut also polls this flag, so a refusal from progress ends the layout as well.
    std::atomic<bool> stop{false};
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    const auto sendPage = [&](Page &&page) {
        // Pages outside from..to are still laid out but dropped here. With from 3 and to 5, pages
        // 1 and 2 are skipped and page 3 is painted first.
        if (stop.load() || (from > 0 && page.number < from) || (to > 0 && page.number > to))
            return;
        if (progress && !progress(page.number)) {
            stop.store(true);
            return;
        }
        // The device already stands on its first page, so a new page starts only before each later
        // page.
        if (sent > 0)
            device.newPage();
        paintPage(painter, page, dpiX, dpiY);
        ++sent;
    };
    layOut(tpl, measurer, sendPage, &stop);
    return sent;
}

int writePdf(const ReportTemplate &tpl, const TextMeasurer &measurer, const QString &path)
{
    const std::string target = programfiles::corePath(path);
    // The whole PDF is made in memory and then written as one output, so
    // that a failed write (a full disk) is seen and leaves no partial file.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        QPdfWriter writer(&pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(tpl.pageWidth > tpl.pageHeight ? QPageLayout::Landscape
                                                                 : QPageLayout::Portrait);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At this resolution printPages reads 1200 dpi, a scale of 1200/2540 per unit.
        writer.setResolution(LayoutDpi);
        writer.setTitle(tpl.title);
        writer.setCreator(QStringLiteral("Orcavix"));
        QPainter painter;
        bool drawn = painter.begin(&writer);
        if (drawn) {
            pages = printPages(tpl, measurer, writer, painter, 0, 0);
            drawn = painter.end();
        }
        // A failed begin or end throws before anything is written.
        if (!drawn)
            throw orcavix::Error("Não foi possível gravar o arquivo PDF \"" + target +
                                 "\": o PDF não pôde ser montado");
    }
    const QByteArray &bytes = pdf.data();
    orcavix::writeOutputFile(target, std::string_view(bytes.constData(), bytes.size()),
                             "o arquivo PDF");
    return pages;
}

} // namespace report
