#pragma once
#include <QFontMetrics>
#include <QString>

// A number is shown whole or not at all: a number cut at a cell's edge reads
// as another number ("2.345.678,90" for 12.345.678,90).
namespace wholenumbers {

// What stands in a place too narrow for the number, as spreadsheets do.
inline QString overflowMark()
{
    return QStringLiteral("###");
}

// The text when it fits `width` pixels, else the overflow mark.
inline QString shown(const QString &text, const QFontMetrics &metrics, int width)
{
    return metrics.horizontalAdvance(text) <= width ? text : overflowMark();
}

} // namespace wholenumbers
