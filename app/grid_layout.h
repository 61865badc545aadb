#pragma once
#include "app/grid_columns.h"

#include <QString>
#include <QVector>

// The remembered layout of the item grid.
namespace gridlayout {

// "dbgrid.cfg": every column in its current order with its field, title,
// width, colour, read-only flag and visibility, written beside it and
// renamed. Throws orcavix::Error "Não foi possível gravar o arquivo de layout
// da grade "<path>": <why>" when it cannot be written.
void saveColumns(const QString &path, const QVector<GridColumn> &columns);
// Reads a column set written by saveColumns. Throws orcavix::Error when the
// file is not such a column set, or not a regular file within the small
// files' limit; nothing is returned half-read.
QVector<GridColumn> loadColumns(const QString &path);

// "grids.ini", section MAINFORM, key COLUNA[n] per position: each visible
// column's width, other keys kept. Throws orcavix::Error "Não foi possível
// gravar o arquivo de layout da grade "<path>": <why>".
void saveWidths(const QString &path, const QVector<GridColumn> &columns);
// Applies the stored widths by position; a width that is not a whole number
// throws and leaves the remaining positions as they were; so does a file
// that cannot be read.
void loadWidths(const QString &path, QVector<GridColumn> &columns);

} // namespace gridlayout
