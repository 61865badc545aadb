#pragma once
#include "desktop/window_store.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Where a window opens: never beyond the available area of its screen
// (taskbar and panels left out), at any scale, and where the user left it
// when that place still fits the screens attached now.
namespace windowplace {

// What a window manager adds around a client area: the frame of a window
// already shown, else a generous title bar and borders.
QMargins expectedFrame();

// The client area of a window designed at `wanted`: shrunk so that with its
// `frame` it fits `area`, centred on `centre`, and moved wholly into `area`.
QRect firstPlace(QSize wanted, QPoint centre, const QRect &area, const QMargins &frame);

// `saved` when it lies within one of `areas` with room there for its frame;
// nothing when its screen is gone or has become too small for it.
std::optional<QRect> stillFits(const QRect &saved, const QList<QRect> &areas,
                               const QMargins &frame);

// Places `window` before it is first shown: at its kept place when that still
// fits, else at its designed size fitted to the screen it opens on, centred
// over its parent (or the screen). Maximized as kept, or as `firstMaximized`
// when nothing is kept.
void open(QWidget &window, const Store *store, const QString &name, bool firstMaximized = false);

// Keeps the place of a shown `window` under `name` (as it closes).
void keep(const QWidget &window, const Store *store, const QString &name);

} // namespace windowplace
