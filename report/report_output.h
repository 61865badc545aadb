#pragma once
// Output of laid-out pages: painting one page on any device, printing the
// pages of a fresh layout run, and writing them as a PDF file.
#include "report/report_layout.h"

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QPagedPaintDevice;

namespace report {

// Told of each page as a run lays it out; returns false to stop the run.
using PageProgress = std::function<bool(int page)>;

// What a PDF tells about itself (its document information and metadata).
struct DocumentInfo
{
    QString title;
    QString author;
    QString subject;
    QString keywords;
};

// "Orcavix" and its version: the creator of the program's PDFs.
QString creatorName();

// An A4 page without margins, turned as a page of `width` × `height` is:
// the paper every output of the report asks for, given in millimetres.
QPageLayout a4Layout(int width, int height);

// Draws a page onto a device of the given resolution, the page's top-left
// corner at the painter's origin.
void paintPage(QPainter &painter, const Page &page, double dpiX, double dpiY);

// Paints pages `from`..`to` (from 1; 0 = to the end) of a fresh run on a
// paged device; the run stops after `to`. `progress` hears of every page laid
// out, those before `from` too. Returns the pages sent; nothing when
// `progress` stopped the run.
std::optional<int> printPages(const ReportTemplate &tpl, const TextMeasurer &measurer,
                              QPagedPaintDevice &device, QPainter &painter, int from, int to,
                              const PageProgress &progress = {});

struct RenderedPdf
{
    QByteArray bytes;
    int pages = 0;
};

// Lays the template out on the caller's thread (any thread) and makes a PDF/A-1b
// document of it on A4, turned as the template's page is, with `info` in its
// document information and XMP metadata. `path` only names the file in
// messages. Nothing when `progress` stopped the run; throws orcavix::Error
// when the PDF cannot be made.
std::optional<RenderedPdf> renderPdf(const ReportTemplate &tpl, const TextMeasurer &measurer,
                                     const DocumentInfo &info, const QString &path,
                                     const PageProgress &progress = {});

// renderPdf, then the file written beside `path` and renamed over it. Returns
// the page count; throws orcavix::Error when the file cannot be written.
int writePdf(const ReportTemplate &tpl, const TextMeasurer &measurer, const DocumentInfo &info,
             const QString &path);

} // namespace report
