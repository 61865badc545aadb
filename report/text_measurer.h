#pragma once
// How the layout measures text, in hundredths of a millimetre.
#include "report/report_template.h"

#include <QFont>

#include <memory>

namespace report {

class TextMeasurer
{
public:
    virtual ~TextMeasurer() = default;
    virtual int width(const FontSpec &font, const QString &text) const = 0;
    // The distance from one line to the next.
    virtual int lineHeight(const FontSpec &font) const = 0;
    // From a line's top to its baseline.
    virtual int ascent(const FontSpec &font) const = 0;
};

// Qt font metrics of pixel-size fonts at 1200 units per inch, so that layout
// does not depend on the device drawn on. One per thread.
class QtTextMeasurer : public TextMeasurer
{
public:
    QtTextMeasurer();
    ~QtTextMeasurer() override;
    int width(const FontSpec &font, const QString &text) const override;
    int lineHeight(const FontSpec &font) const override;
    int ascent(const FontSpec &font) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The QFont both measuring and painting use: pixel size at 1200 units per inch.
QFont layoutFont(const FontSpec &font);
inline constexpr int LayoutDpi = 1200;
// Hundredths of a millimetre per pixel of a layout font.
inline constexpr double Mm100PerLayoutPixel = 2540.0 / LayoutDpi;

} // namespace report
