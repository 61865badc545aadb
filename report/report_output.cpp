/*
 * Turns laid-out pages into painting on a Qt paint device and into PDF bytes. paintPage scales
 * page coordinates (hundredths of a millimetre) to the device, blanks all text boxes, and then
 * draws each operation in order. printPages runs a layout and paints the pages that arrive through
 * its callback, using one shared atomic flag both to end the layout early and to ignore pages
 * handed over after that. renderPdf sets up a PDF/A-1b writer over an in-memory buffer, begins
 * painting only once the writer's own creation date matches the XMP date, and then calls
 * printPages. writePdf saves the result to a file.
 */
#include "report/report_output.h"

#include "desktop/program_files.h"
#include "proposal/base/error.h"
#include "proposal/files/file_saving.h"
#include "resources/version.h"

#include <QBuffer>
#include <QDateTime>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cstdlib>

namespace report {

namespace {

void paintText(QPainter &painter, const DrawOp &op)
{
    painter.setPen(Qt::black);
    for (const PlacedLine &line : op.lines) {
        // Each line gets its own transform, and save/restore keeps translations and scales from
        // adding up across lines.
        painter.save();
        // drawText places text by its baseline, so the line's top is moved down by the font's
        // ascent.
        painter.translate(line.x, line.y + op.ascent);
        // Font sizes are in layout pixels, so glyphs are scaled up to page units; the stretch
        // narrows them horizontally only, leaving their height as it is.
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
    // A line item draws no box; it draws one horizontal stroke through the vertical middle of its
    // box.
    const double mid = op.box.top() + op.box.height() / 2.0;
    painter.drawLine(QPointF(op.box.left(), mid), QPointF(op.box.left() + op.box.width(), mid));
}

} // namespace

void paintPage(QPainter &painter, const Page &page, double dpiX, double dpiY)
{
    painter.save();
    // There are 2540 hundredths of a millimetre in an inch, so at 300 dpi a page width of 21000
    // becomes 21000 × 300 / 2540 ≈ 2480 device pixels.
    painter.scale(dpiX / 2540.0, dpiY / 2540.0);
    painter.fillRect(QRect(0, 0, page.width, page.height), Qt::white);
    // Text boxes are opaque, but all of them are filled before any text is
    // drawn: where boxes overlap, a later box never covers an earlier text.
    for (const DrawOp &op : page.ops)
        if (op.kind == DrawOp::Kind::Text)
            painter.fillRect(op.box, Qt::white);
    QFont font;
    FontSpec current;
    bool fontSet = false;
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Kind::Text:
            // A QFont is built again only when the spec differs from the previous text's spec.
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

std::optional<int> printPages(const ReportTemplate &tpl, const TextMeasurer &measurer,
                              QPagedPaintDevice &device, QPainter &painter, int from, int to,
                              const PageProgress &progress)
{
    int sent = 0;
    // `stopped` records only a stop requested by progress; `stop` is also set when the range ends,
    // and that case still returns a count.
    bool stopped = false;
    std::atomic<bool> stop{false};
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    const auto sendPage = [&](Page &&page) {
        // The layout checks `stop` only between rows, so it can still hand over pages after a
        // stop; those pages are ignored.
        if (stop.load())
            return;
        if (progress && !progress(page.number)) {
            stopped = true;
            stop.store(true);
            return;
        }
        // Example: with from = 3 and to = 4, progress hears of pages 1 and 2 but they are not
        // painted, pages 3 and 4 are painted, the run then stops, and 2 is returned.
        if (from > 0 && page.number < from)
            return;
        // The device already holds a first page when painting begins, so a new page is needed only
        // between painted pages.
        if (sent > 0)
            device.newPage();
        paintPage(painter, page, dpiX, dpiY);
        ++sent;
        // The pages after the range are not laid out at all.
        if (to > 0 && page.number >= to)
            stop.store(true);
    };
    layOut(tpl, measurer, sendPage, &stop);
    if (stopped)
        return std::nullopt;
    return sent;
}

QString creatorName()
{
    return QStringLiteral("Orcavix ") + QString::fromUtf8(orcavix::kVersion);
}

QPageLayout a4Layout(int width, int height)
{
    return QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter),
                       width > height ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

// A moment as the PDF writer dates its document information ("D:" form)
// and as XMP dates it: PDF/A wants the two to agree.
QByteArray infoDate(const QDateTime &t)
{
    QByteArray d = t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    // The offset is in seconds: −10800 gives 180 minutes and appends "-03'00'", while UTC appends
    // "Z".
    const int offset = t.offsetFromUtc();
    if (offset == 0)
        return d + 'Z';
    const int minutes = std::abs(offset) / 60;
    return d + (offset < 0 ? '-' : '+') +
           QString::asprintf("%02d'%02d'", minutes / 60, minutes % 60).toLatin1();
}

QString xmpDate(const QDateTime &t)
{
    QString d = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int offset = t.offsetFromUtc();
    if (offset == 0)
        return d + u'Z';
    // The same offset as in infoDate, written as "-03:00" the way XMP writes it.
    const int minutes = std::abs(offset) / 60;
    return d + (offset < 0 ? u'-' : u'+') +
           QString::asprintf("%02d:%02d", minutes / 60, minutes % 60);
}

// The XMP packet of a PDF/A-1b document: the identification, and the same
// title, creator, producer and date as the document information, plus the
// author, subject and keywords, which Qt's writer puts nowhere else.
QByteArray xmpMetadata(const DocumentInfo &info, const QDateTime &created)
{
    const auto esc = [](const QString &s) { return s.toHtmlEscaped(); };
    QString x =
        QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                       "<rdf:Description rdf:about=\"\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                       "<dc:format>application/pdf</dc:format>\n");
    x += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt>"
                        "</dc:title>\n")
             .arg(esc(info.title));
    if (!info.author.isEmpty())
        x += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n")
                 .arg(esc(info.author));
    if (!info.subject.isEmpty())
        x += QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li>"
                            "</rdf:Alt></dc:description>\n")
                 .arg(esc(info.subject));
    x += QStringLiteral(
             "</rdf:Description>\n"
             "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
             "<xmp:CreatorTool>%1</xmp:CreatorTool>\n"
             "<xmp:CreateDate>%2</xmp:CreateDate>\n"
             "</rdf:Description>\n"
             "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
             "<pdf:Producer>%3</pdf:Producer>\n")
             .arg(esc(creatorName()), xmpDate(created),
                  esc(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    if (!info.keywords.isEmpty())
        x += QStringLiteral("<pdf:Keywords>%1</pdf:Keywords>\n").arg(esc(info.keywords));
    x += QStringLiteral("</rdf:Description>\n"
                        "<rdf:Description rdf:about=\"\" "
                        "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                        "<pdfaid:part>1</pdfaid:part>\n"
                        "<pdfaid:conformance>B</pdfaid:conformance>\n"
                        "</rdf:Description>\n"
                        "</rdf:RDF>\n"
                        "</x:xmpmeta>\n"
                        "<?xpacket end=\"w\"?>");
    return x.toUtf8();
}

} // namespace

std::optional<RenderedPdf> renderPdf(const ReportTemplate &tpl, const TextMeasurer &measurer,
                                     const DocumentInfo &info, const QString &path,
                                     const PageProgress &progress)
{
    // Thrown when the painter cannot begin or end on the writer; the message names the file by the
    // path given.
    const auto cannot = [&] {
        return orcavix::Error("Não foi possível gravar o arquivo PDF \"" +
                              programfiles::corePath(path) + "\": o PDF não pôde ser montado");
    };
    // The whole PDF is made in memory and then written as one output, so
    // that a failed write (a full disk) is seen and leaves no partial file.
    QBuffer pdf;
    QPdfWriter writer(&pdf);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
    writer.setPageLayout(a4Layout(tpl.pageWidth, tpl.pageHeight));
    // Painting at the layout's resolution gives the PDF the same device units that the measurer
    // used.
    writer.setResolution(LayoutDpi);
    writer.setTitle(info.title);
    writer.setCreator(creatorName());
    QPainter painter;
    // The writer dates the document information itself when painting
    // begins; the XMP date is set just before. Should a second pass in
    // between, the document is begun again (nothing is painted yet).
    for (int attempt = 1;; ++attempt) {
        const QDateTime now = QDateTime::currentDateTime();
        writer.setDocumentXmpMetadata(xmpMetadata(info, now));
        // The writer wrote its header, including the creation date, to the buffer on the previous
        // begin, so the buffer is emptied before painting begins again.
        pdf.close();
        pdf.setData(QByteArray());
        pdf.open(QIODevice::WriteOnly);
        if (!painter.begin(&writer))
            throw cannot();
        // The date that was written is looked for in the buffer. After a third attempt the output
        // is accepted even if the dates still differ.
        if (attempt == 3 || pdf.data().contains("/CreationDate (D:" + infoDate(now) + ")"))
            break;
        painter.end();
    }
    const std::optional<int> pages = printPages(tpl, measurer, writer, painter, 0, 0, progress);
    const bool ended = painter.end();
    // A run stopped by progress returns nothing, whether or not ending the painter failed.
    if (!pages)
        return std::nullopt;
    if (!ended)
        throw cannot();
    return RenderedPdf{pdf.data(), *pages};
}

int writePdf(const ReportTemplate &tpl, const TextMeasurer &measurer, const DocumentInfo &info,
             const QString &path)
{
    // No progress is passed here, so printPages never reports a stop, and the optional always
    // holds a value.
    const RenderedPdf pdf = *renderPdf(tpl, measurer, info, path);
    orcavix::writeOutputFile(programfiles::corePath(path),
                             std::string_view(pdf.bytes.constData(), pdf.bytes.size()),
                             "o arquivo PDF");
    return pdf.pages;
}

} // namespace report
