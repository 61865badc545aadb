#pragma once
// A banded report engine: a template of bands and texts, a layout run that
// places them on pages as lists of drawing operations, and one paint function.
// All lengths are integer hundredths of a millimetre.
#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace report {

// Millimetres to hundredths, rounded.
constexpr int mm(double millimetres)
{
    return static_cast<int>(millimetres * 100.0 + (millimetres < 0 ? -0.5 : 0.5));
}

struct FontSpec
{
    QString family = QStringLiteral("Arial");
    int pointSize = 10;
    bool bold = false;
    bool operator==(const FontSpec &) const = default;
};

// Measures text for layout; lengths in hundredths of a millimetre.
class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    virtual int width(const FontSpec &font, const QString &text) const = 0;
    // The distance from one line to the next.
    virtual int lineHeight(const FontSpec &font) const = 0;
    // From a line's top to its baseline.
    virtual int ascent(const FontSpec &font) const = 0;
};

// Qt font metrics of pixel-size fonts at 1200 units per inch, so that layout
// does not depend on the device drawn on. One per thread.
class QtTextMeasurer : public TextMeasurer
{
public:
    QtTextMeasurer();
    ~QtTextMeasurer() override;
    int width(const FontSpec &font, const QString &text) const override;
    int lineHeight(const FontSpec &font) const override;
    int ascent(const FontSpec &font) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The QFont both measuring and painting use: pixel size at 1200 units per inch.
QFont layoutFont(const FontSpec &font);
inline constexpr int LayoutDpi = 1200;

enum class Align { Left, Right, Center };
enum class Sizing { ToText, FixedBox, Stretching };
enum class TextKind { Label, DataText, SystemText, Line };
enum class BandKind { PageHeader, Title, Detail, Summary, PageFooter };

// What a text's content and the detail rule may read while a band is laid out.
struct PrintContext
{
    int row = -1;       // the detail row, -1 outside the detail band
    int pageNumber = 0; // from 1
    QDateTime now;      // taken when the page header is laid out
};

// One text of a band: position and size relative to the band's top-left corner.
struct TextItem
{
    const char *name = "";
    TextKind kind = TextKind::Label;
    int left = 0, top = 0, width = 0, height = 0;
    FontSpec font;
    Sizing sizing = Sizing::ToText;
    Align align = Align::Left;
    bool centreOnBand = false;
    // Description texts: CR, LF and CRLF all start a new line. Otherwise CR
    // ends a line and LF is ignored.
    bool anyLineBreak = false;
    // The text the box would print.
    std::function<QString(const PrintContext &)> content;
    // The print-time rule; runs only on non-empty text.
    std::function<void(QString &)> onPrint;
    bool enabled = true;
};

struct Band
{
    const char *name = "";
    BandKind kind = BandKind::Detail;
    int height = 0;
    bool ruleTop = false;
    bool ruleBottom = false;
    std::vector<TextItem> texts;
    // Detail rule: false leaves the row out.
    std::function<bool(const PrintContext &)> beforePrint;
};

// The whole template with the data it reads (captured by its functions), so
// a run needs nothing else and may go on another thread.
struct ReportTemplate
{
    int pageWidth = mm(210), pageHeight = mm(297);
    int marginTop = mm(10), marginBottom = mm(10), marginLeft = mm(4), marginRight = mm(5);
    QString title;
    Band pageHeader, titleBand, detail, summary, pageFooter;
    int rowCount = 0;
    std::function<QDateTime()> clock;
    int bandWidth() const { return pageWidth - marginLeft - marginRight; }
};

// One line of a text, placed: x is the line's left edge, y its top.
struct PlacedLine
{
    QString text;
    int x = 0;
    int y = 0;
};

// One drawing operation, in page coordinates.
struct DrawOp
{
    enum class Kind { Text, Line, Rule };
    Kind kind = Kind::Text;
    const char *name = ""; // the template's name of the text or band
    QRect box;             // filled white before a text; a rule's bar; a line's box
    FontSpec font;
    int ascent = 0;
    std::vector<PlacedLine> lines;
    // The lines' texts, for tests and tools.
    QStringList texts() const;
};

struct Page
{
    int number = 0;
    int width = 0, height = 0;
    std::vector<DrawOp> ops;
};

// The layout run itself: walks the template and hands over each finished page.
// `cancelled` is polled between bands.
void layOut(const ReportTemplate &tpl, const TextMeasurer &measurer,
            const std::function<void(Page &&)> &pageDone,
            const std::atomic<bool> *cancelled = nullptr);

// Word wrap after spaces and hyphens; a word wider than `width` is cut.
QStringList wrapText(const QString &text, int width, const FontSpec &font,
                     const TextMeasurer &measurer);

// Draws a page onto a device of the given resolution, the page's top-left
// corner at the painter's origin.
void paintPage(QPainter &painter, const Page &page, double dpiX, double dpiY);

// The pages of one layout run, filled on a worker thread for the preview or
// at once for printing; readers on other threads see the pages laid out so far.
class RenderedPages : public QObject
{
    Q_OBJECT
public:
    explicit RenderedPages(std::shared_ptr<const ReportTemplate> tpl);
    ~RenderedPages() override;

    int pageCount() const;
    bool isComplete() const;
    // A copy of page `number` (from 1); an empty page when out of range.
    Page page(int number) const;
    const ReportTemplate &reportTemplate() const { return *m_template; }

    // Lays out on a worker thread, announcing each page with pageAvailable.
    void startWorker(std::function<std::unique_ptr<TextMeasurer>()> makeMeasurer);
    // Lays out on the caller's thread.
    void runHere(const TextMeasurer &measurer);
    // Stops the worker and waits for it.
    void cancel();
    // Waits for the worker to finish (tests, tools).
    void wait();

signals:
    // Queued to the object's thread; `count` pages are available.
    void pageAvailable(int count);
    void finished();

private:
    void append(Page &&p);
    void markComplete();

    std::shared_ptr<const ReportTemplate> m_template;
    mutable std::mutex m_mutex;
    std::vector<Page> m_pages;
    bool m_complete = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};

// Lays the template out on the caller's thread and writes an A4 PDF whose
// document title is the template's title. Returns the page count.
int writePdf(const ReportTemplate &tpl, const TextMeasurer &measurer, const QString &path);

// Paints pages `from`..`to` (from 1; 0 = all) of a fresh run on a paged device.
// `progress` may return false to stop. Returns the pages sent.
int printPages(const ReportTemplate &tpl, const TextMeasurer &measurer, QPagedPaintDevice &device,
               QPainter &painter, int from, int to,
               const std::function<bool(int page)> &progress = {});

} // namespace report
