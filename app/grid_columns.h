#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>

// One column of the item grid, as the layout file keeps it.
struct GridColumn
{
    QString field;
    QString title;
    int width = 64;
    QColor color;
    bool readOnly = false;
    bool visible = true;
};

// Colours of the grid: the tooltip-like "info" colour of read-only cells, the
// plain window colour of editable ones, and the current row's money green.
namespace gridcolors {
QColor info();
QColor window();
QColor moneyGreen();
} // namespace gridcolors

// Fonts of the grid: bold Verdana cells, MS Sans Serif titles.
namespace gridfonts {
QFont cell();
QFont title();
} // namespace gridfonts

// The supplier types only the prices and the brand; the entity's data (item,
// description, unit, quantity) is never editable, whatever a layout file says.
bool acceptsTyping(const QString &field);

// The designed column set, in its designed order.
QVector<GridColumn> designedColumns();
