/*
 * Reads the number group separator, decimal point and date separator from the default QLocale, and
 * copies them onto a table pair.
 */
#include "widgets/desktop_locale.h"

#include <QLocale>

namespace desktoplocale {

orcavix::NumberSeparators numberSeparators()
{
    const QLocale locale;
    return orcavix::NumberSeparators{locale.groupSeparator().toStdString(),
                                     locale.decimalPoint().toStdString()};
}

char dateSeparator()
{
    // The first ASCII non-letter of the short date format is the separator, e.g. "dd/MM/yyyy"
    // gives '/'. When there is none, '/' is used.
    for (QChar c : QLocale().dateFormat(QLocale::ShortFormat))
        if (!c.isLetter() && c.unicode() < 0x80)
            return static_cast<char>(c.unicode());
    return '/';
}

void applyTo(orcavix::TablePair &pair)
{
    pair.separators = numberSeparators();
    pair.dateSeparator = dateSeparator();
}

} // namespace desktoplocale
