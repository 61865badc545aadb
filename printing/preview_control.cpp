/*
 * Shows one page of a layout run at a time in a scroll area, drawn at a zoom percentage with a
 * margin of background around it. setPages attaches a run and listens for its pageAvailable
 * signal; when the page on display arrives it is loaded into m_current and fitted to the page
 * width. The zoom is either set directly or kept fitted (whole page or page width), and a fitted
 * zoom is computed again on each resize. Scroll bar ranges follow from the page's pixel size at
 * the current zoom, and paintEvent reads the scroll values to place the page.
 */
#include "printing/preview_control.h"

#include "report/report_output.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using report::RenderedPages;

PreviewControl::PreviewControl(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Button);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    updateScrollBars();
}

PreviewControl::~PreviewControl() = default;

void PreviewControl::setPages(std::shared_ptr<RenderedPages> pages)
{
    if (m_pages)
        disconnect(m_pages.get(), nullptr, this, nullptr);
    m_pages = std::move(pages);
    m_current.reset();
    m_pageNumber = m_pages ? 1 : 0;
    if (m_pages) {
        // onPageAvailable both loads the displayed page once it is complete and re-emits the
        // count, so owners only watch this control's signal; calling it directly for pages already
        // laid out re-emits that count too.
        connect(m_pages.get(), &RenderedPages::pageAvailable, this,
                &PreviewControl::onPageAvailable);
        // Pages announced before we connected.
        if (const int count = m_pages->pageCount(); count > 0)
            onPageAvailable(count);
    }
    scrollToTopLeft();
    updateScrollBars();
    viewport()->update();
}

int PreviewControl::pageCount() const
{
    return m_pages ? m_pages->pageCount() : 0;
}

void PreviewControl::setPageNumber(int number)
{
    if (!m_pages || number < 1 || number > pageCount() || number == m_pageNumber)
        return;
    m_pageNumber = number;
    // The zoom stays as it was: a fitted zoom is not computed again for the new page's size until
    // the next resize or fit call.
    loadCurrentPage();
    scrollToTopLeft();
}

void PreviewControl::scrollToTopLeft()
{
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void PreviewControl::setZoom(int percent)
{
    if (percent < MinZoom || percent > MaxZoom)
        return;
    m_fit = Fit::None;
    applyZoom(percent);
}

void PreviewControl::zoomToFit()
{
    m_fit = Fit::WholePage;
    applyFit();
}

void PreviewControl::zoomToWidth()
{
    m_fit = Fit::PageWidth;
    applyFit();
}

void PreviewControl::setMessage(const QString &text)
{
    m_message = text;
    viewport()->update();
}

void PreviewControl::onPageAvailable(int count)
{
    // The page on display arrives: it is shown fitted to the page width.
    if (!m_current && m_pageNumber >= 1 && m_pageNumber <= count) {
        loadCurrentPage();
        zoomToWidth();
        scrollToTopLeft();
    }
    emit pageAvailable(count);
}

void PreviewControl::loadCurrentPage()
{
    m_current = std::make_unique<report::Page>(m_pages->page(m_pageNumber));
    updateScrollBars();
    viewport()->update();
}

void PreviewControl::applyZoom(int percent)
{
    // Keep the view's centre on the same spot of the page.
    const QSize before = pageSizePixels();
    // The view's centre as a fraction of the page plus margins. For example, scroll value 0 with a
    // 400-pixel viewport over a 794-pixel page gives 200 / 814 ≈ 0.246; at twice the zoom the page
    // is 1587 pixels, so the bar is set to 0.246 × 1607 − 200 ≈ 194.
    const double cx = (horizontalScrollBar()->value() + viewport()->width() / 2.0) /
                      std::max(1, before.width() + 2 * Margin);
    const double cy = (verticalScrollBar()->value() + viewport()->height() / 2.0) /
                      std::max(1, before.height() + 2 * Margin);
    m_zoom = percent;
    // Ranges are widened before the values are set, since QScrollBar clamps a value to its current
    // range.
    updateScrollBars();
    const QSize after = pageSizePixels();
    horizontalScrollBar()->setValue(
        static_cast<int>(cx * (after.width() + 2 * Margin) - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(
        static_cast<int>(cy * (after.height() + 2 * Margin) - viewport()->height() / 2.0));
    viewport()->update();
}

void PreviewControl::applyFit()
{
    const QSize mm100 = pageSizeMm100();
    // Pixels per hundredth of a millimetre at 100 %.
    const double pxX = logicalDpiX() / 2540.0, pxY = logicalDpiY() / 2540.0;
    const int frame = 2 * frameWidth();
    // Page width leaves room for the vertical scroll bar, so that the bar
    // appearing does not change the fit.
    const int availW = width() - frame - 2 * Margin -
                       (m_fit == Fit::PageWidth ? verticalScrollBar()->sizeHint().width() : 0);
    const int availH = height() - frame - 2 * Margin;
    // At 96 dpi, a control 1000 pixels wide with no frame, fitting a page 21000 hundredths of a
    // millimetre wide to its width with a 15-pixel bar, has 1000 − 20 − 15 = 965 pixels; 100 × 965
    // / 793.7 ≈ 121.6, floored to 121.
    double zoom = 100.0 * availW / (mm100.width() * pxX);
    if (m_fit == Fit::WholePage)
        zoom = std::min(zoom, 100.0 * availH / (mm100.height() * pxY));
    applyZoom(std::clamp(static_cast<int>(std::floor(zoom)), MinZoom, MaxZoom));
}

QSize PreviewControl::pageSizeMm100() const
{
    // A laid-out page with a positive width gives its own size; otherwise the template's paper
    // size is used, so ranges and fits are right before the page arrives.
    if (m_current && m_current->width > 0)
        return {m_current->width, m_current->height};
    if (m_pages)
        return {m_pages->reportTemplate().pageWidth, m_pages->reportTemplate().pageHeight};
    return {report::mm(210), report::mm(297)};
}

QSize PreviewControl::pageSizePixels() const
{
    const QSize mm100 = pageSizeMm100();
    const double f = m_zoom / 100.0 / 2540.0;
    return {static_cast<int>(std::lround(mm100.width() * logicalDpiX() * f)),
            static_cast<int>(std::lround(mm100.height() * logicalDpiY() * f))};
}

void PreviewControl::updateScrollBars()
{
    const QSize page = pageSizePixels();
    const QSize view = viewport()->size();
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    // The content is the page plus a Margin on each side; a view larger than that gives a range of
    // 0, and that axis cannot scroll.
    h->setRange(0, std::max(0, page.width() + 2 * Margin - view.width()));
    h->setPageStep(view.width());
    v->setRange(0, std::max(0, page.height() + 2 * Margin - view.height()));
    v->setPageStep(view.height());
}

void PreviewControl::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Button));
    if (!m_current) {
        // An empty area until the page is available, with its message.
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, m_message);
        return;
    }
    const QSize page = pageSizePixels();
    // A page narrower than the view is centred and ignores the horizontal bar; otherwise it starts
    // a Margin in, shifted by the scroll value. Vertically it always starts at the top margin.
    const int left = page.width() + 2 * Margin < viewport()->width()
                         ? (viewport()->width() - page.width()) / 2
                         : Margin - horizontalScrollBar()->value();
    const int top = Margin - verticalScrollBar()->value();
    painter.fillRect(QRect(left + 3, top + 3, page.width(), page.height()),
                     palette().color(QPalette::Shadow));
    painter.setClipRect(QRect(left, top, page.width(), page.height()));
    painter.translate(left, top);
    const double f = m_zoom / 100.0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    report::paintPage(painter, *m_current, logicalDpiX() * f, logicalDpiY() * f);
}

void PreviewControl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_fit != Fit::None)
        applyFit();
    else
        updateScrollBars();
}

void PreviewControl::wheelEvent(QWheelEvent *event)
{
    // The wheel does not scroll: it only tells the owner which way it turned, and accepting it
    // keeps it from reaching the parent.
    const int dy = event->angleDelta().y();
    if (dy > 0)
        emit mouseWheelUp();
    else if (dy < 0)
        emit mouseWheelDown();
    event->accept();
}

void PreviewControl::scrollContentsBy(int, int)
{
    // A scroll only repaints, since paintEvent places the page from the bar values; the viewport's
    // pixels are not shifted.
    viewport()->update();
}
