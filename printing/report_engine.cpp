/*
 * Turns a report template into pages of drawing operations in hundredths of a millimetre, and
 * paints them on screens, printers and PDF files. LayoutRun walks the title, each detail row and
 * the summary, wrapping texts with a TextMeasurer and breaking bands over pages between a header
 * and a footer, and hands each finished page to a callback. RenderedPages keeps those pages behind
 * a mutex while a worker thread or the caller fills them, and posts pageAvailable and finished to
 * its own thread. paintPage scales a page to a device's resolution; printPages and writePdf lay
 * the template out again and paint the pages they keep.
 */
#include "printing/report_engine.h"

#include "proposal/error.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMetaObject>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// An inch is 2540 hundredths of a millimetre, so one layout pixel is 2540 / LayoutDpi of them; at
// 254 dpi, for instance, a pixel is 10 and toMm100(12.46) gives 125.
constexpr double Mm100PerLayoutPixel = 2540.0 / LayoutDpi;

int toMm100(double layoutPixels)
{
    return static_cast<int>(std::lround(layoutPixels * Mm100PerLayoutPixel));
}

// Drops trailing whitespace only: "ab  " gives "ab", and an all-blank string gives an empty one.
QString trimmedRight(const QString &s)
{
    int n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Words end after each space and each hyphen.
QStringList splitWords(const QString &text)
{
    // Each separator stays at the end of its word, so the words joined give back the text:
    // "semi-novo em uso" gives "semi-", "novo ", "em ", "uso"; a double space yields a word that
    // is a lone space, and an empty text yields no words.
    QStringList words;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u' ' || c == u'-') {
            words << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        words << text.mid(start);
    return words;
}

// The longest prefix of `word` that fits `width`.
QString cutToWidth(const QString &word, int width, const FontSpec &font, const TextMeasurer &m)
{
    // Binary search on prefix length, which relies on the width growing with the length; mid
    // rounds up so lo always advances and the loop ends. The result is empty when not even the
    // first character fits.
    int lo = 0, hi = word.size();
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (m.width(font, word.left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return word.left(lo);
}

// The source lines of a text before wrapping.
QStringList sourceLines(const QString &text, bool anyLineBreak)
{
    // An empty text still gives one empty line; "a\r\r" gives "a" and one empty line.
    QStringList lines;
    QString cur;
    // A CR always ends a line. With anyLineBreak, an LF right after it joins it as one break and a
    // lone LF also breaks; without it every LF is dropped, so "a\nb" gives the single line "ab".
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            lines << cur;
            cur.clear();
            if (anyLineBreak && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            if (anyLineBreak) {
                lines << cur;
                cur.clear();
            }
        } else {
            cur += c;
        }
    }
    // A final line break closes the last line; it does not open an empty one.
    if (!cur.isEmpty() || lines.isEmpty())
        lines << cur;
    return lines;
}

} // namespace

QStringList DrawOp::texts() const
{
    QStringList out;
    for (const PlacedLine &l : lines)
        out << l.text;
    return out;
}

QFont layoutFont(const FontSpec &spec)
{
    QFont f(spec.family);
    // Pixel size = pointSize × LayoutDpi / 72, rounded. Hinting is turned off so advances are not
    // snapped to a pixel grid and measure the same on every device.
    f.setPixelSize(static_cast<int>(std::lround(spec.pointSize * LayoutDpi / 72.0)));
    f.setBold(spec.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// ---------------------------------------------------------------- measuring

struct QtTextMeasurer::Impl
{
    struct Font
    {
        FontSpec spec;
        QFontMetricsF metrics;
        // Widths of the short texts measured so far: descriptions repeat
        // their words, and measuring is most of a layout run's cost.
        QHash<QString, int> widths;
    };
    // Held through unique_ptr so that references returned by of() stay valid when the vector
    // grows; lookup is a linear scan by equality, and a font is added on its first use.
    std::vector<std::unique_ptr<Font>> fonts;
    Font &of(const FontSpec &font)
    {
        for (auto &f : fonts)
            if (f->spec == font)
                return *f;
        fonts.push_back(std::make_unique<Font>(Font{font, QFontMetricsF(layoutFont(font)), {}}));
        return *fonts.back();
    }
};

QtTextMeasurer::QtTextMeasurer() : d(std::make_unique<Impl>()) {}
QtTextMeasurer::~QtTextMeasurer() = default;

int QtTextMeasurer::width(const FontSpec &font, const QString &text) const
{
    // Texts of up to 32 characters are cached per font, and longer ones are measured each time. A
    // cache that reaches 100000 entries is emptied whole, not trimmed. The method is const yet
    // fills the cache through d.
    constexpr qsizetype CachedLength = 32;
    constexpr qsizetype CacheLimit = 100000;
    Impl::Font &f = d->of(font);
    if (text.size() > CachedLength)
        return toMm100(f.metrics.horizontalAdvance(text));
    auto it = f.widths.constFind(text);
    if (it != f.widths.constEnd())
        return *it;
    if (f.widths.size() >= CacheLimit)
        f.widths.clear();
    const int w = toMm100(f.metrics.horizontalAdvance(text));
    f.widths.insert(text, w);
    return w;
}

int QtTextMeasurer::lineHeight(const FontSpec &font) const
{
    return toMm100(d->of(font).metrics.lineSpacing());
}

int QtTextMeasurer::ascent(const FontSpec &font) const
{
    return toMm100(d->of(font).metrics.ascent());
}

QStringList wrapText(const QString &text, int width, const FontSpec &font,
                     const TextMeasurer &measurer)
{
    QStringList lines;
    QString cur;
    int curWidth = 0; // of cur with its trailing blanks
    // Greedy: a word joins the line when the line plus the word without its trailing blank fits;
    // the blank is counted only once another word follows. With width 100 and "aa " 30 (bare 25),
    // "bb " 30, "cccc" 50: "aa bb" fits at 55, then 60 + 50 = 110 puts "cccc" on a new line.
    for (const QString &word : splitWords(text)) {
        const int wordWidth = measurer.width(font, word);
        const QString bare = trimmedRight(word);
        const int bareWidth = bare.size() == word.size() ? wordWidth : measurer.width(font, bare);
        if (!cur.isEmpty() && curWidth + bareWidth <= width) {
            cur += word;
            curWidth += wordWidth;
            continue;
        }
        if (!cur.isEmpty())
            lines << trimmedRight(cur);
        if (bareWidth > width) {
            // Too wide for any line: only what fits is printed.
            lines << cutToWidth(bare, width, font, measurer);
            cur.clear();
            curWidth = 0;
        } else {
            cur = word;
            curWidth = wordWidth;
        }
    }
    if (!cur.isEmpty())
        lines << trimmedRight(cur);
    // An empty text gives no line, and a text of blanks only gives one empty line.
    return lines;
}

// ---------------------------------------------------------------- layout run

namespace {

// One pass over the template: y is the top of the next band on the page being built, and each
// finished page goes to pageDone, numbered from 1.
class LayoutRun
{
public:
    // footerTop is where the footer starts and the lowest point other bands may reach: a page
    // 29700 high with a bottom margin of 1000 and a footer 1500 high gives 27200.
    LayoutRun(const ReportTemplate &t, const TextMeasurer &m,
              const std::function<void(Page &&)> &pageDone, const std::atomic<bool> *cancelled)
        : t(t), m(m), pageDone(pageDone), cancelled(cancelled),
          footerTop(t.pageHeight - t.marginBottom - t.pageFooter.height)
    {
    }

    void run()
    {
        // Cancellation is checked only before each detail row; a cancelled run returns without
        // finishing or handing over its current page.
        startPage();
        placeBand(t.titleBand, context(-1), true);
        for (int row = 0; row < t.rowCount; ++row) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return;
            const PrintContext ctx = context(row);
            if (t.detail.beforePrint && !t.detail.beforePrint(ctx))
                continue;
            placeBand(t.detail, ctx, true);
        }
        placeBand(t.summary, context(-1), true);
        finishPage();
    }

private:
    // A text of the band being placed, with its lines still to print.
    struct Pending
    {
        const TextItem *item = nullptr;
        QStringList lines;
        int next = 0;       // first line not yet printed
        int lineHeight = 0; // of its font
    };

    // Row −1 marks the title, summary, header and footer, which belong to no detail row.
    PrintContext context(int row) const { return PrintContext{row, pageNumber, now}; }

    void startPage()
    {
        ++pageNumber;
        page = Page{};
        page.number = pageNumber;
        page.width = t.pageWidth;
        page.height = t.pageHeight;
        // Each page takes its own time stamp, from the template's clock when one is set.
        now = t.clock ? t.clock() : QDateTime::currentDateTime();
        y = t.marginTop;
        // The header is placed without a room check, so it never forces a page break.
        placeBand(t.pageHeader, context(-1), false);
    }

    void finishPage()
    {
        // The footer always sits at footerTop, however far the page was filled.
        y = footerTop;
        placeBand(t.pageFooter, context(-1), false);
        pageDone(std::move(page));
    }

    QString textOf(const TextItem &item, const PrintContext &ctx) const
    {
        QString s = item.content ? item.content(ctx) : QString();
        // onPrint sees only non-empty text.
        if (!s.isEmpty() && item.onPrint)
            item.onPrint(s);
        return s;
    }

    // The lines a text prints before any growth limit applies.
    QStringList linesOf(const TextItem &item, const QString &s) const
    {
        if (s.isEmpty())
            return {};
        // A ToText item prints one unwrapped line: the first CR-separated line of its text.
        if (item.sizing == Sizing::ToText)
            return {sourceLines(s, false).constFirst()};
        QStringList out;
        for (const QString &line : sourceLines(s, item.anyLineBreak)) {
            if (line.isEmpty())
                out << line;
            else
                out << wrapText(line, item.width, item.font, m);
        }
        if (item.sizing == Sizing::FixedBox) {
            const int fit = std::max(1, item.height / std::max(1, m.lineHeight(item.font)));
            while (out.size() > fit)
                out.removeLast();
        }
        return out;
    }

    void emitText(const Pending &p, int bandTop, int boxHeight, int firstLine, int lineCount)
    {
        const TextItem &item = *p.item;
        DrawOp op;
        op.kind = DrawOp::Kind::Text;
        op.name = item.name;
        op.font = item.font;
        op.ascent = m.ascent(item.font);
        const int left = t.marginLeft + item.left;
        const int top = bandTop + item.top;
        if (item.sizing == Sizing::ToText) {
            // A ToText box is as wide as its text; centreOnBand centres it across the whole band,
            // ignoring the item's left and width.
            const int w = m.width(item.font, p.lines.constFirst());
            int x = left;
            if (item.centreOnBand)
                x = t.marginLeft + (t.bandWidth() - w) / 2;
            else if (item.align == Align::Right)
                x = left + item.width - w;
            else if (item.align == Align::Center)
                x = left + (item.width - w) / 2;
            op.box = QRect(x, top, w, item.height);
            op.lines.push_back({p.lines.constFirst(), x, top});
        } else {
            op.box = QRect(left, top, item.width, boxHeight);
            for (int i = 0; i < lineCount; ++i) {
                const QString &text = p.lines.at(firstLine + i);
                int x = left;
                if (item.align != Align::Left) {
                    // Other sizings align each line within the item's width: Right shifts it by
                    // the free space and Center by half of it.
                    const int free = item.width - m.width(item.font, text);
                    x += item.align == Align::Right ? free : free / 2;
                }
                op.lines.push_back({text, x, top + i * p.lineHeight});
            }
        }
        page.ops.push_back(std::move(op));
    }

    // Places a band at the current position, growing it with its stretching
    // texts and continuing unfinished ones below the next page's header.
    void placeBand(const Band &band, const PrintContext &ctx, bool checkRoom)
    {
        // A band whose base height would pass footerTop starts on a new page.
        if (checkRoom && y + band.height > footerTop) {
            finishPage();
            startPage();
        }
        std::vector<Pending> texts;
        texts.reserve(band.texts.size());
        // Each text's content is computed and wrapped once, however many pages the band then
        // spans; line items take no text.
        for (const TextItem &item : band.texts) {
            if (!item.enabled)
                continue;
            Pending p;
            p.item = &item;
            if (item.kind != TextKind::Line) {
                p.lines = linesOf(item, textOf(item, ctx));
                p.lineHeight = m.lineHeight(item.font);
            }
            texts.push_back(std::move(p));
        }
        bool firstPart = true;
        for (;;) {
            const int bandTop = y;
            int growth = 0;
            bool unfinished = false;
            std::vector<int> firstLine(texts.size());
            // Each stretching text prints the lines that fit in its box grown by `growth`, which
            // rises one line height at a time while the band stays above footerTop. Growth is
            // shared, so a later text may grow it further, and every stretching box is drawn with
            // the final growth.
            for (size_t i = 0; i < texts.size(); ++i) {
                Pending &p = texts[i];
                firstLine[i] = p.next;
                if (p.item->sizing != Sizing::Stretching)
                    continue;
                const int boxBottom = p.item->top + p.item->height;
                while (p.next < p.lines.size()) {
                    const int lineBottom = p.item->top + (p.next - firstLine[i] + 1) * p.lineHeight;
                    while (lineBottom > boxBottom + growth &&
                           bandTop + band.height + growth + p.lineHeight <= footerTop)
                        growth += p.lineHeight;
                    if (lineBottom > boxBottom + growth)
                        break;
                    ++p.next;
                }
                unfinished = unfinished || p.next < p.lines.size();
            }
            // Line items, fixed texts and ToText texts draw only on the band's first part;
            // continued parts carry just the rest of the stretching texts.
            for (size_t i = 0; i < texts.size(); ++i) {
                const Pending &p = texts[i];
                const TextItem &item = *p.item;
                if (item.kind == TextKind::Line) {
                    if (firstPart) {
                        DrawOp op;
                        op.kind = DrawOp::Kind::Line;
                        op.name = item.name;
                        op.box = QRect(t.marginLeft + item.left, bandTop + item.top, item.width,
                                       item.height);
                        page.ops.push_back(std::move(op));
                    }
                    continue;
                }
                if (item.sizing == Sizing::Stretching) {
                    // A stretching text with no line on this part draws nothing, not even its box.
                    const int count = p.next - firstLine[i];
                    if (count > 0)
                        emitText(p, bandTop, item.height + growth, firstLine[i], count);
                } else if (firstPart && !p.lines.isEmpty()) {
                    emitText(p, bandTop, item.height, 0, static_cast<int>(p.lines.size()));
                }
            }
            // Rules go over the texts' white boxes, so they stay whole.
            const int ruleThickness = mm(0.35);
            if (firstPart && band.ruleTop)
                page.ops.push_back(rule(band.name, bandTop, ruleThickness));
            if (firstPart && band.ruleBottom)
                page.ops.push_back(
                    rule(band.name, bandTop + band.height - ruleThickness, ruleThickness));
            // Each part, continued ones too, takes the band's full base height plus its growth.
            y = bandTop + band.height + growth;
            if (!unfinished)
                return;
            // An unfinished text closes this page and continues below the next page's header.
            finishPage();
            startPage();
            firstPart = false;
        }
    }

    DrawOp rule(const char *name, int top, int thickness) const
    {
        DrawOp op;
        op.kind = DrawOp::Kind::Rule;
        op.name = name;
        op.box = QRect(t.marginLeft, top, t.bandWidth(), thickness);
        return op;
    }

    const ReportTemplate &t;
    const TextMeasurer &m;
    // Held by reference, so the caller's function must outlive the run, as it does in layOut.
    const std::function<void(Page &&)> &pageDone;
    const std::atomic<bool> *cancelled;
    const int footerTop;
    Page page;
    int pageNumber = 0;
    int y = 0;
    QDateTime now;
};

} // namespace

void layOut(const ReportTemplate &tpl, const TextMeasurer &measurer,
            const std::function<void(Page &&)> &pageDone, const std::atomic<bool> *cancelled)
{
    // Runs on the caller's thread and returns when the template ends or the run is cancelled.
    LayoutRun(tpl, measurer, pageDone, cancelled).run();
}

// ---------------------------------------------------------------- painting

void paintPage(QPainter &painter, const Page &page, double dpiX, double dpiY)
{
    painter.save();
    // Dividing the device dpi by 2540 maps the units to device pixels: at 600 dpi, 2540 units (one
    // inch) become 600 pixels.
    painter.scale(dpiX / 2540.0, dpiY / 2540.0);
    painter.fillRect(QRect(0, 0, page.width, page.height), Qt::white);
    QFont font;
    FontSpec current;
    bool fontSet = false;
    for (const DrawOp &op : page.ops) {
        switch (op.kind) {
        case DrawOp::Kind::Text:
            // Each text first clears its box to white, so rules emitted after the texts stay
            // visible over it.
            painter.fillRect(op.box, Qt::white);
            // The QFont is rebuilt only when the spec differs from the previous text's; fontSet
            // makes the first text build it.
            if (!fontSet || !(op.font == current)) {
                font = layoutFont(op.font);
                current = op.font;
                fontSet = true;
            }
            painter.setFont(font);
            painter.setPen(Qt::black);
            for (const PlacedLine &line : op.lines) {
                painter.save();
                // Lines are drawn at their baseline, ascent below the line's top; the extra scale
                // turns the units back into layout pixels, so glyphs draw at the size they were
                // measured at.
                painter.translate(line.x, line.y + op.ascent);
                painter.scale(Mm100PerLayoutPixel, Mm100PerLayoutPixel);
                painter.drawText(QPointF(0, 0), line.text);
                painter.restore();
            }
            break;
        case DrawOp::Kind::Line: {
            QPen pen(Qt::black);
            pen.setWidth(0); // the device's thinnest line
            painter.setPen(pen);
            // A line item is drawn as a stroke through the middle of its box, whatever the box's
            // height.
            const double mid = op.box.top() + op.box.height() / 2.0;
            painter.drawLine(QPointF(op.box.left(), mid),
                             QPointF(op.box.left() + op.box.width(), mid));
            break;
        }
        case DrawOp::Kind::Rule:
            painter.fillRect(op.box, Qt::black);
            break;
        }
    }
    painter.restore();
}

// ---------------------------------------------------------------- rendered pages

RenderedPages::RenderedPages(std::shared_ptr<const ReportTemplate> tpl) : m_template(std::move(tpl))
{
}

RenderedPages::~RenderedPages()
{
    // Stops any worker still laying out and joins it before the pages go.
    cancel();
}

int RenderedPages::pageCount() const
{
    // Every reader locks, since a worker may be appending at the same time.
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_pages.size());
}

bool RenderedPages::isComplete() const
{
    std::lock_guard lock(m_mutex);
    return m_complete;
}

Page RenderedPages::page(int number) const
{
    std::lock_guard lock(m_mutex);
    // Numbers run from 1; an out-of-range number gives an empty Page, and a page is returned by
    // value.
    if (number < 1 || number > static_cast<int>(m_pages.size()))
        return {};
    return m_pages[number - 1];
}

void RenderedPages::append(Page &&p)
{
    int count;
    {
        std::lock_guard lock(m_mutex);
        m_pages.push_back(std::move(p));
        count = static_cast<int>(m_pages.size());
    }
    // Posted to the object's own thread, with the count taken right after this page was added, so
    // listeners never run on the worker.
    QMetaObject::invokeMethod(
        this, [this, count] { emit pageAvailable(count); }, Qt::QueuedConnection);
}

void RenderedPages::markComplete()
{
    {
        std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    // Posted the same way after every pageAvailable of the run, so it arrives after them.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void RenderedPages::startWorker(std::function<std::unique_ptr<TextMeasurer>()> makeMeasurer)
{
    // The measurer is built inside the thread and used only there.
    m_worker = std::thread([this, makeMeasurer = std::move(makeMeasurer)] {
        const std::unique_ptr<TextMeasurer> measurer = makeMeasurer();
        layOut(
            *m_template, *measurer, [this](Page &&p) { append(std::move(p)); }, &m_cancel);
        // A cancelled run keeps the pages it made but is never marked complete.
        if (!m_cancel.load())
            markComplete();
    });
}

void RenderedPages::runHere(const TextMeasurer &measurer)
{
    // The same run, synchronously on the caller's thread; the signals are still posted, not
    // emitted directly.
    layOut(
        *m_template, measurer, [this](Page &&p) { append(std::move(p)); }, &m_cancel);
    if (!m_cancel.load())
        markComplete();
}

void RenderedPages::cancel()
{
    // The layout reads the flag only between detail rows, so the join may wait for the row in
    // progress.
    m_cancel.store(true);
    wait();
}

void RenderedPages::wait()
{
    // A second call, or a call with no worker, does nothing.
    if (m_worker.joinable())
        m_worker.join();
}

// ---------------------------------------------------------------- output

int printPages(const ReportTemplate &tpl, const TextMeasurer &measurer, QPagedPaintDevice &device,
               QPainter &painter, int from, int to, const std::function<bool(int page)> &progress)
{
    int sent = 0;
    std::atomic<bool> stop{false};
    const double dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    layOut(
        tpl, measurer,
        [&](Page &&page) {
            // A from or to of 0 means no bound. Pages outside the range are still laid out, which
            // keeps the numbering, but are dropped; pages after `to` are laid out until the
            // template ends.
            if (stop.load() || (from > 0 && page.number < from) || (to > 0 && page.number > to))
                return;
            // A false answer sets stop, which the layout also reads as its cancel flag, so the run
            // ends at the next detail row.
            if (progress && !progress(page.number)) {
                stop.store(true);
                return;
            }
            // The device starts on a page, so newPage goes only between painted pages: with from 5
            // and to 8, page 5 uses the first sheet, pages 6 to 8 each follow newPage, and 4 is
            // returned.
            if (sent > 0)
                device.newPage();
            paintPage(painter, page, dpiX, dpiY);
            ++sent;
        },
        &stop);
    return sent;
}

int writePdf(const ReportTemplate &tpl, const TextMeasurer &measurer, const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At a resolution of LayoutDpi, paintPage's scale makes one layout pixel one device pixel; the
    // zero margins put page coordinates at the paper's edge.
    writer.setResolution(LayoutDpi);
    writer.setTitle(tpl.title);
    writer.setCreator(QStringLiteral("Orcavix"));
    QPainter painter;
    // A file that cannot be opened throws orcavix::Error naming the path; otherwise every page is
    // painted, with no range and no progress callback.
    if (!painter.begin(&writer))
        throw orcavix::Error("cannot write the PDF file \"" + path.toStdString() + "\"");
    const int pages = printPages(tpl, measurer, writer, painter, 0, 0);
    painter.end();
    return pages;
}

} // namespace report
