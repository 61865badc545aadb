#pragma once
// The data of a banded report: page, bands and the texts of each band, with
// the functions that give each text its content. All lengths are integer
// hundredths of a millimetre.
#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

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

using Content = std::function<QString(const PrintContext &)>;
using PrintRule = std::function<void(QString &)>;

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
    // Numbers and tax numbers: never cut. One line that grows its box into
    // the free space beside it (a right-aligned one to the left), and is
    // drawn narrower when even that is too small.
    bool whole = false;
    // The text the box would print.
    Content content;
    // The print-time rule; runs only on non-empty text.
    PrintRule onPrint;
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
    // The bands' design width from the left margin: a page turned to
    // landscape leaves the bands where they were designed.
    int bandWidth = mm(201);
};

} // namespace report
