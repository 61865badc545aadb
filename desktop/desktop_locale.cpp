#include "desktop/desktop_locale.h"

#include <QLocale>

namespace desktoplocale {

namespace {

// Whether a locale name states no preference: unset or one of the C
// library's fallbacks ("C", "POSIX", "C.UTF-8", "C.utf8").
bool statesNoPreference(const std::string &name)
{
    return name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") ||
           name.starts_with("POSIX.") || name.starts_with("C@");
}

// The locale a category uses: LC_ALL over the category's own variable over
// LANG, each when set and not empty, as the C library decides.
const std::string &effective(const std::string &all, const std::string &category,
                             const std::string &lang)
{
    return !all.empty() ? all : !category.empty() ? category : lang;
}

std::string variable(const char *name)
{
    return qEnvironmentVariable(name).toStdString();
}

} // namespace

orcavix::NumberSeparators numberSeparators()
{
    const QLocale locale;
    return orcavix::NumberSeparators{locale.groupSeparator().toStdString(),
                                     locale.decimalPoint().toStdString()};
}

char dateSeparator()
{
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

std::optional<std::string> chosenLocale(const LocaleEnvironment &env)
{
    const std::string &numbers = effective(env.lcAll, env.lcNumeric, env.lang);
    const std::string &dates = effective(env.lcAll, env.lcTime, env.lang);
    const bool numbersFree = statesNoPreference(numbers);
    const bool datesFree = statesNoPreference(dates);
    if (numbersFree && datesFree)
        return "pt_BR";
    if (numbersFree)
        return dates;
    if (datesFree)
        return numbers;
    return std::nullopt;
}

void settle()
{
    const auto name = chosenLocale(LocaleEnvironment{variable("LC_ALL"), variable("LC_NUMERIC"),
                                                     variable("LC_TIME"), variable("LANG")});
    if (name)
        QLocale::setDefault(QLocale(QString::fromStdString(*name)));
}

} // namespace desktoplocale
