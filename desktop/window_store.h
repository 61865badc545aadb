#pragma once
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// Window places as they are kept between runs (widgets/window_place.h puts
// windows there).
namespace windowplace {

// A window's place between runs: its client area as it is when not
// maximized, and whether it was maximized.
struct Place
{
    QRect normal;
    bool maximized = false;
};

// Reads and keeps places by window name; the program's are in the settings
// file. A window without one only fits its designed size to the screen.
struct Store
{
    std::function<std::optional<Place>(const QString &window)> read;
    std::function<void(const QString &window, const Place &place)> write;
};

} // namespace windowplace
