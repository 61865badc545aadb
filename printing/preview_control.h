#pragma once
// The preview control: shows one page of a layout run's RenderedPages at a
// zoom percentage, with scroll bars, while the run may still go on.
#include "report/rendered_pages.h"

#include <QAbstractScrollArea>

#include <memory>

class PreviewControl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Fit { None, WholePage, PageWidth };

    explicit PreviewControl(QWidget *parent = nullptr);
    ~PreviewControl() override;

    // Attaches a run's pages and starts again at page 1; nullptr detaches.
    void setPages(std::shared_ptr<report::RenderedPages> pages);
    const std::shared_ptr<report::RenderedPages> &pages() const { return m_pages; }
    // Pages laid out so far; 0 with none attached.
    int pageCount() const;

    int pageNumber() const { return m_pageNumber; }
    // Ignored below 1, above the page count, with no pages or for the page
    // already on display; otherwise shows the page from its top-left corner.
    void setPageNumber(int number);

    int zoom() const { return m_zoom; }
    // Ignored below 2 or above 2000; ends a fitted zoom.
    void setZoom(int percent);
    // Fitted zooms stay in force (fitted again on resize) until setZoom.
    void zoomToFit();
    void zoomToWidth();
    Fit fit() const { return m_fit; }

    // A line shown in the empty area while no page is on display.
    void setMessage(const QString &text);
    const QString &message() const { return m_message; }

    static constexpr int MinZoom = 2;
    static constexpr int MaxZoom = 2000;
    // Pixels of background around the page.
    static constexpr int Margin = 10;

signals:
    // A page of the attached run is complete; `count` pages are available.
    void pageAvailable(int count);
    void mouseWheelUp();
    void mouseWheelDown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void onPageAvailable(int count);
    void loadCurrentPage();
    void scrollToTopLeft();
    void applyZoom(int percent);
    void applyFit();
    // The page's size in hundredths of a millimetre (A4 with nothing shown).
    QSize pageSizeMm100() const;
    // The page's size in pixels at the current zoom.
    QSize pageSizePixels() const;
    void updateScrollBars();

    std::shared_ptr<report::RenderedPages> m_pages;
    int m_pageNumber = 0;
    int m_zoom = 100;
    Fit m_fit = Fit::None;
    // The page on display, once it is available.
    std::unique_ptr<report::Page> m_current;
    QString m_message;
};
