#pragma once
// The layout run: places a template's bands on pages, each page a list of
// drawing operations in page coordinates (hundredths of a millimetre).
#include "report/report_template.h"
#include "report/text_measurer.h"

#include <QRect>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace report {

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
    // Horizontal scale of the glyphs: below 1 for a text drawn narrower so
    // that it is printed whole. (A float beside the int: no bigger pages.)
    float stretch = 1.0f;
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

} // namespace report
