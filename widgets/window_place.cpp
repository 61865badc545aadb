/*
 * Chooses where a top-level window opens and records where it was. open() reads a saved place from
 * the Store and keeps it only if it still fits one screen's available area; otherwise firstPlace
 * centres the window over its visible parent or its screen. The frame the window manager adds is
 * estimated from another visible window. keep() writes the normal geometry and the maximized flag
 * back through the same Store under the same name.
 */
#include "widgets/window_place.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace windowplace {

QMargins expectedFrame()
{
    // Before its first showing a window's frame is unknown; another window
    // of the program tells what the window manager adds.
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle()) {
            const QMargins m = w->windowHandle()->frameMargins();
            if (!m.isNull())
                return m;
        }
    // Fallback margins, used when no visible window reports a non-null frame, for example before
    // the first window is shown.
    return {8, 31, 8, 8};
}

QRect firstPlace(QSize wanted, QPoint centre, const QRect &area, const QMargins &frame)
{
    const QRect room = area.marginsRemoved(frame);
    // The size is shrunk to fit the room but never below 1×1, so a room smaller than the wanted
    // size still yields a valid rectangle.
    const QSize size = wanted.boundedTo(room.size()).expandedTo(QSize(1, 1));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(centre);
    // The max keeps the upper bound at or above room.left() when the window is wider than the
    // room. Example: room x 8..1911, width 800, centre x 1900. The left edge at 1501 is clamped to
    // 1911 − 800 + 1 = 1112.
    r.moveLeft(
        std::clamp(r.left(), room.left(), std::max(room.left(), room.right() - r.width() + 1)));
    r.moveTop(
        std::clamp(r.top(), room.top(), std::max(room.top(), room.bottom() - r.height() + 1)));
    return r;
}

std::optional<QRect> stillFits(const QRect &saved, const QList<QRect> &areas, const QMargins &frame)
{
    // An invalid saved rectangle, for example an empty one, is never reused.
    if (!saved.isValid())
        return std::nullopt;
    // The client area within the screen, and the whole window no larger
    // than it: a window manager may draw a thinner frame than expected.
    const QSize whole = saved.marginsAdded(frame).size();
    // The client rectangle must lie inside a single area, so a place spanning two screens is
    // rejected.
    for (const QRect &area : areas)
        if (area.contains(saved) && whole.width() <= area.width() &&
            whole.height() <= area.height())
            return saved;
    return std::nullopt;
}

namespace {
QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *s : QGuiApplication::screens())
        areas << s->availableGeometry();
    return areas;
}
} // namespace

void open(QWidget &window, const Store *store, const QString &name, bool firstMaximized)
{
    const QMargins frame = expectedFrame();
    std::optional<Place> kept;
    if (store && store->read)
        kept = store->read(name);
    std::optional<QRect> place;
    if (kept)
        place = stillFits(kept->normal, availableAreas(), frame);
    if (!place) {
        // Taking the parent's top-level window means a dialog opened from an inner widget centres
        // over the whole window.
        const QWidget *parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
        const bool over = parent && parent->isVisible();
        const QPoint parentCentre = over ? parent->frameGeometry().center() : QPoint();
        const QScreen *screen = over ? QGuiApplication::screenAt(parentCentre) : nullptr;
        // screenAt finds nothing when the parent's centre lies off every screen. The parent's own
        // screen is then used, or the primary screen when there is no parent.
        if (!screen)
            screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        // With no screen at all, the window keeps its current geometry and state.
        if (!screen)
            return;
        const QRect area = screen->availableGeometry();
        place = firstPlace(window.size(), over ? parentCentre : area.center(), area, frame);
    }
    // The geometry is set before the state, so this place becomes the window's normal geometry
    // under a maximized state.
    window.setGeometry(*place);
    // A saved maximized flag overrides firstMaximized, even when the saved rectangle no longer
    // fits.
    const bool maximized = kept ? kept->maximized : firstMaximized;
    // Only the maximized bit changes; other state bits such as minimized are kept.
    window.setWindowState(maximized ? window.windowState() | Qt::WindowMaximized
                                    : window.windowState() & ~Qt::WindowMaximized);
}

void keep(const QWidget &window, const Store *store, const QString &name)
{
    if (!store || !store->write)
        return;
    const QRect normal = window.normalGeometry();
    // normalGeometry() is invalid before the window has been shown, so the current geometry is
    // saved in that case.
    store->write(name, {normal.isValid() ? normal : window.geometry(), window.isMaximized()});
}

} // namespace windowplace
