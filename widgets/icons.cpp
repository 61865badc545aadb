/*
 * Draws each program icon in code. A drawing function paints on a 24-unit grid, and build() runs
 * it once for each pixmap size, scaling the painter so the same description fills 16 to 64 pixels.
 * The helpers shape, roundedBox, disk, line and sheet set pen and brush for each piece, so
 * outlines share the ink colour, stroke width and round caps and joins. Later pieces cover earlier
 * ones, so the order of calls within a drawing decides what lies on top. Mirrored and composed
 * drawings reuse others under a changed painter transform.
 */
#include "widgets/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace icons {
namespace {

// Every icon is described on a 24-unit square and scaled to each pixmap size,
// so outlines keep the same weight relative to the picture.
constexpr double kGrid = 24.0;
// Outline width in grid units. At 16 pixels it becomes 1.5 × 16/24 = 1 pixel; at 64 pixels it
// becomes 4 pixels.
constexpr double kStroke = 1.5;
// The sizes each icon holds; QIcon picks among these pixmaps for the size a widget asks for.
constexpr int kSizes[] = {16, 24, 32, 48, 64};

// One palette for all icons: dark slate outlines, flat fills.
const QColor kInk{0x2e, 0x3a, 0x48};
const QColor kPaper{0xfb, 0xfc, 0xfd};
const QColor kShade{0xd3, 0xda, 0xe2};
const QColor kDetail{0x8a, 0x97, 0xa6};
const QColor kBlue{0x3d, 0x7d, 0xca};
const QColor kLightBlue{0xd8, 0xe7, 0xf7};
const QColor kGreen{0x3a, 0x9a, 0x4a};
const QColor kRed{0xd6, 0x45, 0x41};
const QColor kAmber{0xf0, 0xa8, 0x30};
const QColor kBody{0xb4, 0xbf, 0xcb};

using Drawing = void (*)(QPainter &);

QIcon build(Drawing draw)
{
    QIcon icon;
    for (int size : kSizes) {
        QPixmap pixmap(size, size);
        // A new QPixmap's pixels are undefined, so it is cleared to transparent before anything is
        // drawn.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // For size 32 the factor is 32/24 ≈ 1.33, so grid point (24, 24) lands on the pixmap's far
        // corner.
        p.scale(size / kGrid, size / kGrid);
        draw(p);
        // Painting is ended before the pixmap is handed to the icon, so everything drawn is in it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPen pen(const QColor &colour, double width = kStroke)
{
    // Round caps and joins give short strokes rounded tips and polygons rounded corners.
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A flat fill with the common outline.
void shape(QPainter &p, const QPainterPath &path, const QColor &fill)
{
    p.setPen(pen(kInk));
    p.setBrush(fill);
    // Pen and brush stay set after this call, so later direct draw calls must set their own, as
    // drawPrinter and drawSave do before their unoutlined shapes.
    p.drawPath(path);
}

void shape(QPainter &p, const QPolygonF &polygon, const QColor &fill)
{
    QPainterPath path;
    path.addPolygon(polygon);
    // addPolygon leaves the figure open; closing it makes the outline stroke the last edge back to
    // the first point.
    path.closeSubpath();
    shape(p, path, fill);
}

void roundedBox(QPainter &p, const QRectF &r, double radius, const QColor &fill)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    shape(p, path, fill);
}

void disk(QPainter &p, QPointF centre, double radius, const QColor &fill)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    shape(p, path, fill);
}

void line(QPainter &p, QPointF a, QPointF b, const QColor &colour, double width = kStroke)
{
    // Only the pen is set. The brush left over from an earlier shape is unused by drawLine.
    p.setPen(pen(colour, width));
    p.drawLine(a, b);
}

// A page with its top right corner folded down.
void sheet(QPainter &p, const QRectF &r, double fold = 4.0)
{
    // The outline cuts the top right corner diagonally. For example, r spanning x 6.5..17.5 from y
    // 2.5 with fold 3 cuts from (14.5, 2.5) to (17.5, 5.5).
    shape(p,
          QPolygonF{r.topLeft(),
                    {r.right() - fold, r.top()},
                    {r.right(), r.top() + fold},
                    r.bottomRight(),
                    r.bottomLeft()},
          kPaper);
    // A shaded flap fills the cut corner. With fold 0, as for drawPrinter's lower sheet, the cut
    // and the flap both collapse to the corner point.
    shape(p,
          QPolygonF{{r.right() - fold, r.top()},
                    {r.right() - fold, r.top() + fold},
                    {r.right(), r.top() + fold}},
          kShade);
}

// Mirrors the picture left to right, for the backward arrows.
void mirror(QPainter &p)
{
    // Translating and then scaling by −1 maps x to 24 − x, e.g. x 8 becomes 16, so the picture
    // stays on the grid.
    p.translate(kGrid, 0);
    p.scale(-1, 1);
}

void drawPrinter(QPainter &p)
{
    // The tray sheet is drawn before the body, so the body covers its lower unit. The output sheet
    // is drawn after the body, so it lies in front.
    sheet(p, {6.5, 2.5, 11, 7}, 3);
    roundedBox(p, {2.5, 8.5, 19, 9}, 2, kBody);
    sheet(p, {6.5, 13.5, 11, 8}, 0);
    line(p, {9, 16.5}, {15, 16.5}, kDetail);
    line(p, {9, 19}, {13.5, 19}, kDetail);
    // The lamp has no outline, so the ink pen left by the previous line() is cleared first.
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(18.5, 11.5), 1.2, 1.2);
}

void drawSave(QPainter &p)
{
    // Body, shutter and label are drawn in order, each over the last. The dark slot in the shutter
    // is drawn without an outline.
    shape(p, QPolygonF{{3, 3}, {17.5, 3}, {21, 6.5}, {21, 21}, {3, 21}}, kBlue);
    shape(p, QPolygonF{{7, 3}, {16, 3}, {16, 9}, {7, 9}}, kShade);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(12.5, 4.5, 2, 3));
    shape(p, QPolygonF{{6, 13}, {18, 13}, {18, 21}, {6, 21}}, kPaper);
    line(p, {8.5, 16}, {15.5, 16}, kDetail);
    line(p, {8.5, 18.5}, {15.5, 18.5}, kDetail);
}

void drawSupplier(QPainter &p)
{
    roundedBox(p, {1.5, 4.5, 21, 15}, 2, kPaper);
    // Head and shoulders; the shoulders stop at the card's inner edge.
    QPainterPath shoulders;
    shoulders.moveTo(4, 17.5);
    // The curve rises from (4, 17.5) toward control points at y 12.5 and falls back to (12, 17.5);
    // closing it adds the flat base.
    shoulders.cubicTo(4, 12.5, 12, 12.5, 12, 17.5);
    shoulders.closeSubpath();
    shape(p, shoulders, kBlue);
    // The head is drawn after the shoulders, so it overlaps them.
    disk(p, {8, 10}, 2.6, kBlue);
    line(p, {14.5, 9}, {19.5, 9}, kDetail);
    line(p, {14.5, 12}, {19.5, 12}, kDetail);
    line(p, {14.5, 15}, {17.5, 15}, kDetail);
}

void drawExit(QPainter &p)
{
    // The door frame with the dark opening, and the leaf swung towards us.
    shape(p, QPolygonF{{4, 2.5}, {15, 2.5}, {15, 21.5}, {4, 21.5}}, kBody);
    // The leaf overlaps the frame's left part and runs down to y 23, below the frame's bottom at
    // 21.5.
    shape(p, QPolygonF{{4, 2.5}, {10.5, 4.5}, {10.5, 23}, {4, 21.5}}, kAmber);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(8.8, 13), 0.9, 0.9);
    // The arrow is drawn last, so it lies over the frame's right edge at x 15.
    shape(p,
          QPolygonF{{12, 10.5},
                    {16.5, 10.5},
                    {16.5, 7.5},
                    {22, 12},
                    {16.5, 16.5},
                    {16.5, 13.5},
                    {12, 13.5}},
          kRed);
}

void drawConfirm(QPainter &p)
{
    disk(p, {12, 12}, 9.5, kGreen);
    // The tick's pen is 2.5 units wide, which is about 1.7 pixels in the 16-pixel pixmap.
    p.setPen(pen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{7.5, 12.5}, {10.5, 15.5}, {16.5, 8.5}});
}

void drawClose(QPainter &p)
{
    disk(p, {12, 12}, 9.5, kRed);
    line(p, {8.5, 8.5}, {15.5, 15.5}, Qt::white, 2.5);
    line(p, {15.5, 8.5}, {8.5, 15.5}, Qt::white, 2.5);
}

void drawNextPage(QPainter &p)
{
    // drawPreviousPage mirrors this same triangle so that it points left.
    shape(p, QPolygonF{{8, 4.5}, {18.5, 12}, {8, 19.5}}, kBlue);
}

void drawLastPage(QPainter &p)
{
    shape(p, QPolygonF{{4.5, 4.5}, {15, 12}, {4.5, 19.5}}, kBlue);
    // The bar at x 16.5..19.5 stops the triangle. Mirrored for the first page, it sits at x
    // 4.5..7.5.
    roundedBox(p, {16.5, 4.5, 3, 15}, 0.5, kBlue);
}

void drawPreviousPage(QPainter &p)
{
    // The mirror stays in force for the rest of this drawing. build() makes a new painter for each
    // size, so the mirror does not carry over to other pixmaps.
    mirror(p);
    drawNextPage(p);
}

void drawFirstPage(QPainter &p)
{
    mirror(p);
    drawLastPage(p);
}

// A magnifying glass; the lens leaves room for a sign.
void drawLens(QPainter &p)
{
    // The handle is drawn first, so the lens disk covers the handle's round cap at (15, 15).
    line(p, {15, 15}, {20.5, 20.5}, kInk, 3.5);
    disk(p, {10, 10}, 7, kLightBlue);
}

void drawZoomIn(QPainter &p)
{
    drawLens(p);
    line(p, {6.5, 10}, {13.5, 10}, kInk);
    line(p, {10, 6.5}, {10, 13.5}, kInk);
}

void drawZoomOut(QPainter &p)
{
    drawLens(p);
    line(p, {6.5, 10}, {13.5, 10}, kInk);
}

void drawZoomPage(QPainter &p)
{
    sheet(p, {7, 5.5, 10, 13}, 3);
    line(p, {9.5, 11}, {14.5, 11}, kDetail);
    line(p, {9.5, 14}, {14.5, 14}, kDetail);
    // Corner marks: the whole page fits the view.
    p.setPen(pen(kBlue));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{2.5, 7}, {2.5, 2.5}, {7, 2.5}});
    p.drawPolyline(QPolygonF{{17, 2.5}, {21.5, 2.5}, {21.5, 7}});
    p.drawPolyline(QPolygonF{{21.5, 17}, {21.5, 21.5}, {17, 21.5}});
    p.drawPolyline(QPolygonF{{7, 21.5}, {2.5, 21.5}, {2.5, 17}});
}

void drawZoomWidth(QPainter &p)
{
    sheet(p, {6, 2.5, 12, 19}, 3.5);
    // A double arrow from edge to edge: the page's width fits the view.
    shape(p,
          QPolygonF{{1.5, 12},
                    {6, 7.5},
                    {6, 10.5},
                    {18, 10.5},
                    {18, 7.5},
                    {22.5, 12},
                    {18, 16.5},
                    {18, 13.5},
                    {6, 13.5},
                    {6, 16.5}},
          kBlue);
}

// For each tooth centred at angle i·step, the outline takes two points on the inner radius at
// ±0.32·step and two on the outer radius at ±0.17·step. With 8 teeth the step is 45°, so a tooth's
// top spans about 15° and its base about 29°. The hole is a second subpath, left unfilled under
// the path's default odd-even fill.
QPainterPath gear(QPointF centre, double outer, double inner, int teeth, double hole)
{
    // teeth must be at least 1; with 0 the loop adds no point and the outline is empty.
    const double step = 2 * std::numbers::pi / teeth;
    auto at = [&](double radius, double angle) {
        return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    };
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const double a = i * step;
        outline << at(inner, a - 0.32 * step) << at(outer, a - 0.17 * step)
                << at(outer, a + 0.17 * step) << at(inner, a + 0.32 * step);
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    path.addEllipse(centre, hole, hole);
    return path;
}

void drawPrinterSetup(QPainter &p)
{
    // save and restore confine the 0.85 shrink to the printer, so the gear is placed in full grid
    // units over the printer's lower right.
    p.save();
    p.scale(0.85, 0.85);
    drawPrinter(p);
    p.restore();
    shape(p, gear({17, 17}, 6.2, 4.4, 8, 1.7), kAmber);
}

// Block letters drawn as strokes, so no font is needed.
void drawPdfLetters(QPainter &p, double left, double top, double height)
{
    const double width = 2.8;
    const double gap = 1.3;
    const double bottom = top + height;
    const double middle = top + height / 2;
    QPainterPath letters;
    double x = left; // P
    letters.moveTo(x, bottom);
    letters.lineTo(x, top);
    // P's bowl: a half ellipse on the upper half of the letter, running from the top of the stem
    // around the right side and back to the stem at mid height.
    letters.arcTo(QRectF(x - width, top, 2 * width, height / 2), 90, -180);
    letters.lineTo(x, middle);
    // Each letter advances by its width plus the gap. With left 4.6, P starts at 4.6, D at 8.7 and
    // F at 12.8, and F's top bar ends at 15.6, inside the band.
    x += width + gap; // D
    letters.moveTo(x, top);
    letters.lineTo(x, bottom);
    // D's bowl: the right half of a full-height ellipse, from the bottom of the stem up to its
    // top. Closing the subpath draws the stem's line back down.
    letters.arcTo(QRectF(x - width, top, 2 * width, height), -90, 180);
    letters.closeSubpath();
    x += width + gap; // F
    letters.moveTo(x + width, top);
    letters.lineTo(x, top);
    letters.lineTo(x, bottom);
    letters.moveTo(x, middle);
    letters.lineTo(x + width * 0.8, middle);
    p.setPen(pen(Qt::white, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(letters);
}

void drawExportPdf(QPainter &p)
{
    // device()->width() counts pixels, not grid units, so only the 32, 48 and 64 pixel pixmaps get
    // the letters.
    sheet(p, {6.5, 2.5, 14, 19});
    line(p, {9.5, 7}, {15.5, 7}, kDetail);
    line(p, {9.5, 9.5}, {17.5, 9.5}, kDetail);
    // The band sticks out on the left only, so the page keeps its outline.
    roundedBox(p, {2.5, 12, 15.5, 7}, 1, kRed);
    // The letters would blur into the band on small pixmaps.
    if (p.device()->width() >= 32)
        drawPdfLetters(p, 4.6, 13.5, 4);
}

void drawApplication(QPainter &p)
{
    sheet(p, {3.5, 1.5, 14, 18});
    line(p, {6.5, 6}, {11.5, 6}, kDetail);
    line(p, {6.5, 9}, {13.5, 9}, kDetail);
    line(p, {6.5, 12}, {10, 12}, kDetail);
    // A price tag pointing to the upper right.
    p.save();
    // The tag is drawn in its own frame: the origin is moved to (15, 15) and turned 45°
    // anticlockwise, then restored so nothing drawn afterwards is turned.
    p.translate(15, 15);
    p.rotate(-45);
    shape(p, QPolygonF{{-6.5, -3.6}, {3, -3.6}, {6.8, 0}, {3, 3.6}, {-6.5, 3.6}}, kAmber);
    // The hole sits near the tag's tip, at x 2.8 in the tag's own frame.
    disk(p, {2.8, 0}, 1.1, kPaper);
    p.restore();
}

} // namespace

// Each call paints all five pixmaps again; nothing is cached.
QIcon save()
{
    return build(drawSave);
}
QIcon print()
{
    return build(drawPrinter);
}
QIcon supplier()
{
    return build(drawSupplier);
}
QIcon exit()
{
    return build(drawExit);
}
QIcon confirm()
{
    return build(drawConfirm);
}
QIcon close()
{
    return build(drawClose);
}
QIcon firstPage()
{
    return build(drawFirstPage);
}
QIcon previousPage()
{
    return build(drawPreviousPage);
}
QIcon nextPage()
{
    return build(drawNextPage);
}
QIcon lastPage()
{
    return build(drawLastPage);
}
QIcon zoomPage()
{
    return build(drawZoomPage);
}
QIcon zoomWidth()
{
    return build(drawZoomWidth);
}
QIcon zoomIn()
{
    return build(drawZoomIn);
}
QIcon zoomOut()
{
    return build(drawZoomOut);
}
QIcon printerSetup()
{
    return build(drawPrinterSetup);
}
QIcon exportPdf()
{
    return build(drawExportPdf);
}
QIcon application()
{
    return build(drawApplication);
}

} // namespace icons
