#include "report/report_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace report {

namespace {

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
    QStringList lines;
    QString cur;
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

QStringList wrapText(const QString &text, int width, const FontSpec &font,
                     const TextMeasurer &measurer)
{
    QStringList lines;
    QString cur;
    int curWidth = 0; // of cur with its trailing blanks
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
    return lines;
}

namespace {

// Between the box of a text printed whole and its neighbour.
constexpr int WholeTextGap = mm(1.0);
// Left free beside a text drawn narrower.
constexpr int WholeTextAir = mm(0.5);
// Between the glyphs of a number and those of a neighbouring number or
// caption: less and "1 999,990" reads as one number.
constexpr int NumberClearance = mm(1.5);
// Beyond any page: no limit on that side.
constexpr int Far = 1 << 28;

class LayoutRun
{
public:
    LayoutRun(const ReportTemplate &t, const TextMeasurer &m,
              const std::function<void(Page &&)> &pageDone, const std::atomic<bool> *cancelled)
        : t(t), m(m), pageDone(pageDone), cancelled(cancelled),
          footerTop(t.pageHeight - t.marginBottom - t.pageFooter.height)
    {
    }

    void run()
    {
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
        int first = 0;      // first line of the part being placed
    };

    // One part of a band on one page: a band continued on the next page has
    // a part there too.
    struct Part
    {
        int top = 0;
        int growth = 0;
        bool first = true;       // the band's first part prints everything
        bool unfinished = false; // a stretching text goes on below the next header
    };

    PrintContext context(int row) const { return PrintContext{row, pageNumber, now}; }

    void startPage()
    {
        ++pageNumber;
        page = Page{};
        page.number = pageNumber;
        page.width = t.pageWidth;
        page.height = t.pageHeight;
        now = t.clock ? t.clock() : QDateTime::currentDateTime();
        y = t.marginTop;
        placeBand(t.pageHeader, context(-1), false);
    }

    void finishPage()
    {
        y = footerTop;
        placeBand(t.pageFooter, context(-1), false);
        pageDone(std::move(page));
    }

    void nextPage()
    {
        finishPage();
        startPage();
    }

    // Places a band at the current position, growing it with its stretching
    // texts and continuing unfinished ones below the next page's header.
    void placeBand(const Band &band, const PrintContext &ctx, bool checkRoom)
    {
        if (checkRoom && y + band.height > footerTop)
            nextPage();
        std::vector<Pending> texts = prepareTexts(band, ctx);
        for (bool first = true;; first = false) {
            Part part{.top = y, .first = first};
            fitStretchingLines(band, texts, part);
            emitPart(band, texts, part);
            y = part.top + band.height + part.growth;
            if (!part.unfinished)
                return;
            nextPage();
        }
    }

    // The band's enabled texts with the lines each would print.
    std::vector<Pending> prepareTexts(const Band &band, const PrintContext &ctx) const
    {
        std::vector<Pending> texts;
        texts.reserve(band.texts.size());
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
        return texts;
    }

    QString textOf(const TextItem &item, const PrintContext &ctx) const
    {
        QString s = item.content ? item.content(ctx) : QString();
        if (!s.isEmpty() && item.onPrint)
            item.onPrint(s);
        return s;
    }

    // The lines a text prints before any growth limit applies.
    QStringList linesOf(const TextItem &item, const QString &s) const
    {
        if (s.isEmpty())
            return {};
        if (item.sizing == Sizing::ToText)
            return {sourceLines(s, false).constFirst()};
        if (item.whole)
            return {trimmedRight(sourceLines(s, false).constFirst())};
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

    // Takes the stretching texts' next lines into this part, growing the band
    // a line at a time while it stays above the footer area.
    void fitStretchingLines(const Band &band, std::vector<Pending> &texts, Part &part) const
    {
        for (Pending &p : texts) {
            p.first = p.next;
            if (p.item->sizing != Sizing::Stretching)
                continue;
            const int boxBottom = p.item->top + p.item->height;
            while (p.next < p.lines.size()) {
                const int lineBottom = p.item->top + (p.next - p.first + 1) * p.lineHeight;
                while (lineBottom > boxBottom + part.growth &&
                       part.top + band.height + part.growth + p.lineHeight <= footerTop)
                    part.growth += p.lineHeight;
                if (lineBottom > boxBottom + part.growth)
                    break;
                ++p.next;
            }
            part.unfinished = part.unfinished || p.next < p.lines.size();
        }
    }

    // The drawing operations of one part: lines and fixed texts with the
    // first part only, stretching texts with every part, then the rules.
    void emitPart(const Band &band, const std::vector<Pending> &texts, const Part &part)
    {
        for (const Pending &p : texts) {
            const TextItem &item = *p.item;
            if (item.kind == TextKind::Line) {
                if (part.first)
                    emitLine(item, part.top);
            } else if (item.sizing == Sizing::Stretching) {
                const int count = p.next - p.first;
                if (count > 0)
                    emitText(p, part.top, item.height + part.growth, p.first, count);
            } else if (part.first && !p.lines.isEmpty()) {
                if (item.whole)
                    emitWholeText(p, texts, part.top);
                else
                    emitText(p, part.top, item.height, 0, static_cast<int>(p.lines.size()));
            }
        }
        // Rules go over the texts' white boxes, so they stay whole.
        const int ruleThickness = mm(0.35);
        if (part.first && band.ruleTop)
            page.ops.push_back(rule(band.name, part.top, ruleThickness));
        if (part.first && band.ruleBottom)
            page.ops.push_back(
                rule(band.name, part.top + band.height - ruleThickness, ruleThickness));
    }

    void emitLine(const TextItem &item, int bandTop)
    {
        DrawOp op;
        op.kind = DrawOp::Kind::Line;
        op.name = item.name;
        op.box = QRect(t.marginLeft + item.left, bandTop + item.top, item.width, item.height);
        page.ops.push_back(std::move(op));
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
            const int w = m.width(item.font, p.lines.constFirst());
            const int x = t.marginLeft + sizedToTextLeft(item, w);
            op.box = QRect(x, top, w, item.height);
            op.lines.push_back({p.lines.constFirst(), x, top});
        } else {
            op.box = QRect(left, top, item.width, boxHeight);
            for (int i = 0; i < lineCount; ++i) {
                const QString &text = p.lines.at(firstLine + i);
                int x = left;
                if (item.align != Align::Left) {
                    const int free = item.width - m.width(item.font, text);
                    x += item.align == Align::Right ? free : free / 2;
                }
                op.lines.push_back({text, x, top + i * p.lineHeight});
            }
        }
        page.ops.push_back(std::move(op));
    }

    // Where a text sized to its text of width `w` starts, from the band's left.
    int sizedToTextLeft(const TextItem &item, int w) const
    {
        if (item.centreOnBand)
            return (t.bandWidth - w) / 2;
        if (item.align == Align::Right)
            return item.left + item.width - w;
        if (item.align == Align::Center)
            return item.left + (item.width - w) / 2;
        return item.left;
    }

    // A stretch of a band's width, from its left edge.
    struct Span
    {
        int left = 0, right = 0;
    };

    // What a text of the band covers on its line; nothing for an empty text.
    std::optional<Span> extentOf(const Pending &p) const
    {
        const TextItem &item = *p.item;
        if (item.kind == TextKind::Line)
            return Span{item.left, item.left + item.width};
        if (p.lines.isEmpty())
            return std::nullopt;
        if (item.sizing == Sizing::ToText) {
            const int w = m.width(item.font, p.lines.constFirst());
            const int left = sizedToTextLeft(item, w);
            return Span{left, left + w};
        }
        return Span{item.left, item.left + item.width};
    }

    // The free space around a text on its line, up to the nearest text on
    // each side or the band's edges: `grow` keeps a gap from any text, `ink`
    // keeps numbers and captions clear of the glyphs.
    struct Room
    {
        Span grow, ink;
    };

    Room roomFor(const Pending &p, const std::vector<Pending> &texts) const
    {
        const TextItem &item = *p.item;
        Room room{{0, t.bandWidth}, {-Far, Far}};
        for (const Pending &other : texts) {
            const TextItem &o = *other.item;
            if (&other == &p || o.top >= item.top + item.height || item.top >= o.top + o.height)
                continue;
            const std::optional<Span> e = extentOf(other);
            if (!e)
                continue;
            const bool numberOrCaption = o.whole || o.kind == TextKind::Label;
            if (e->left >= item.left + item.width) {
                room.grow.right = std::min(room.grow.right, e->left - WholeTextGap);
                if (numberOrCaption)
                    room.ink.right = std::min(room.ink.right, e->left - NumberClearance);
            } else if (e->right <= item.left) {
                room.grow.left = std::max(room.grow.left, e->right + WholeTextGap);
                if (numberOrCaption)
                    room.ink.left = std::max(room.ink.left, e->right + NumberClearance);
            }
        }
        return room;
    }

    // A number or tax number, never cut: its box grows into the free space
    // on the side away from its alignment (both sides when centred), and
    // what still does not fit is drawn narrower. On that side its glyphs
    // keep clear of a neighbouring number or caption too, drawn narrower
    // where needed even within the box; the side it is aligned to stays
    // where the template puts it.
    void emitWholeText(const Pending &p, const std::vector<Pending> &texts, int bandTop)
    {
        const TextItem &item = *p.item;
        const QString &text = p.lines.constFirst();
        const int w = m.width(item.font, text);
        Span box{item.left, item.left + item.width};
        const Room room = roomFor(p, texts);
        if (w > item.width) {
            if (item.align == Align::Left) {
                box.right = std::max(box.right, std::min(room.grow.right, box.left + w));
            } else if (item.align == Align::Right) {
                box.left = std::min(box.left, std::max(room.grow.left, box.right - w));
            } else {
                const int side =
                    std::max(0, std::min({item.left - room.grow.left, room.grow.right - box.right,
                                          (w - item.width + 1) / 2}));
                box.left -= side;
                box.right += side;
            }
        }
        // The width the glyphs may take: the box's, less some air when
        // they are drawn narrower...
        int fit = box.right - box.left >= w ? w : box.right - box.left - WholeTextAir;
        // ...and what keeps them clear of the numbers and captions beside.
        if (item.align != Align::Right)
            fit = std::min(fit, item.align == Align::Left
                                    ? room.ink.right - box.left
                                    : 2 * room.ink.right - box.left - box.right);
        if (item.align != Align::Left)
            fit = std::min(fit, item.align == Align::Right
                                    ? box.right - room.ink.left
                                    : box.left + box.right - 2 * room.ink.left);
        fit = std::max(0, fit);
        // The scale as drawn, never wider than `fit` once rounded.
        float stretch = 1.0f;
        if (fit < w) {
            stretch = static_cast<float>(fit) / static_cast<float>(w);
            while (stretch > 0.0f && double(w) * stretch > fit)
                stretch = std::nextafter(stretch, 0.0f);
        }
        const int ink = static_cast<int>(std::ceil(double(w) * stretch));
        const int free = box.right - box.left - ink;
        const int x = item.align == Align::Left    ? box.left
                      : item.align == Align::Right ? box.right - ink
                                                   : box.left + free / 2;
        DrawOp op;
        op.kind = DrawOp::Kind::Text;
        op.name = item.name;
        op.font = item.font;
        op.ascent = m.ascent(item.font);
        op.stretch = stretch;
        const int top = bandTop + item.top;
        op.box = QRect(t.marginLeft + box.left, top, box.right - box.left, item.height);
        op.lines.push_back({text, t.marginLeft + x, top});
        page.ops.push_back(std::move(op));
    }

    DrawOp rule(const char *name, int top, int thickness) const
    {
        DrawOp op;
        op.kind = DrawOp::Kind::Rule;
        op.name = name;
        op.box = QRect(t.marginLeft, top, t.bandWidth, thickness);
        return op;
    }

    const ReportTemplate &t;
    const TextMeasurer &m;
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
    LayoutRun(tpl, measurer, pageDone, cancelled).run();
}

} // namespace report
