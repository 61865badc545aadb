/*
 * Measures text for layout with Qt metrics of the fonts layoutFont builds, converting each result
 * to hundredths of a millimetre. Each distinct FontSpec gets one metrics entry on first use, found
 * again by linear search; widths of texts up to 32 characters are cached per font.
 */
#include "report/text_measurer.h"

#include <QFontMetricsF>
#include <QHash>

#include <cmath>
#include <vector>

namespace report {

namespace {

int toMm100(double layoutPixels)
{
    // 100 layout pixels × 2540 / 1200 ≈ 211.67, rounded to 212.
    return static_cast<int>(std::lround(layoutPixels * Mm100PerLayoutPixel));
}

} // namespace

QFont layoutFont(const FontSpec &spec)
{
    QFont f(spec.family);
    // Points to pixels at 1200 per inch: size 10 gives 10 × 1200 / 72 ≈ 166.67, rounded to 167.
    f.setPixelSize(static_cast<int>(std::lround(spec.pointSize * LayoutDpi / 72.0)));
    f.setBold(spec.bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

struct QtTextMeasurer::Impl
{
    struct Font
    {
        FontSpec spec;
        QFontMetricsF metrics;
        // Widths of the short texts measured so far: descriptions repeat
        // their words, and measuring is most of a layout run's cost.
        QHash<QString, int> widths;
    };
    // Held by pointer, so a Font reference from of() stays valid when a later spec grows the
    // vector.
    std::vector<std::unique_ptr<Font>> fonts;
    Font &of(const FontSpec &font)
    {
        for (auto &f : fonts)
            if (f->spec == font)
                return *f;
        fonts.push_back(std::make_unique<Font>(Font{font, QFontMetricsF(layoutFont(font)), {}}));
        return *fonts.back();
    }
};

QtTextMeasurer::QtTextMeasurer() : d(std::make_unique<Impl>()) {}
QtTextMeasurer::~QtTextMeasurer() = default;

int QtTextMeasurer::width(const FontSpec &font, const QString &text) const
{
    constexpr qsizetype CachedLength = 32;
    constexpr qsizetype CacheLimit = 100000;
    Impl::Font &f = d->of(font);
    if (text.size() > CachedLength)
        return toMm100(f.metrics.horizontalAdvance(text));
    auto it = f.widths.constFind(text);
    if (it != f.widths.constEnd())
        return *it;
    // A full cache is emptied whole, not trimmed.
    if (f.widths.size() >= CacheLimit)
        f.widths.clear();
    const int w = toMm100(f.metrics.horizontalAdvance(text));
    f.widths.insert(text, w);
    return w;
}

int QtTextMeasurer::lineHeight(const FontSpec &font) const
{
    return toMm100(d->of(font).metrics.lineSpacing());
}

int QtTextMeasurer::ascent(const FontSpec &font) const
{
    return toMm100(d->of(font).metrics.ascent());
}

} // namespace report
