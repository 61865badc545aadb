#pragma once
// Output of laid-out pages: painting one page on any device, printing the
// pages of a fresh layout run, and writing them as a PDF file.
#include "printing/report_layout.h"

#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace report {

// Draws a page onto a device of the given resolution, the page's top-left
// corner at the painter's origin.
void paintPage(QPainter &painter, const Page &page, double dpiX, double dpiY);

// Paints pages `from`..`to` (from 1; 0 = all) of a fresh run on a paged device.
// `progress` may return false to stop. Returns the pages sent.
int printPages(const ReportTemplate &tpl, const TextMeasurer &measurer, QPagedPaintDevice &device,
               QPainter &painter, int from, int to,
               const std::function<bool(int page)> &progress = {});

// Lays the template out on the caller's thread and writes an A4 PDF, turned
// as the template's page is, whose document title is the template's title. Returns the page count;
// throws orcavix::Error when the file cannot be written.
int writePdf(const ReportTemplate &tpl, const TextMeasurer &measurer, const QString &path);

} // namespace report
