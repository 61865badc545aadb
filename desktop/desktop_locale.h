#pragma once
#include "proposal/tables/table_pair.h"

#include <optional>
#include <string>

// The desktop's separators for numbers and dates on screen and paper.
namespace desktoplocale {

orcavix::NumberSeparators numberSeparators();
char dateSeparator();
// Sets both on a table pair.
void applyTo(orcavix::TablePair &pair);

// The locale variables that decide how numbers and dates are written, as
// the environment holds them (empty when unset).
struct LocaleEnvironment
{
    std::string lcAll;
    std::string lcNumeric;
    std::string lcTime;
    std::string lang;
};

// The locale to write numbers and dates in, or nothing when the desktop's
// own choice stands. Every text of the program is Portuguese, so where the
// environment states no preference (unset, C, POSIX, C.UTF-8) numbers and
// dates are Brazilian; where it states one for numbers or dates only, the
// other follows it rather than falling back to the C locale's English.
std::optional<std::string> chosenLocale(const LocaleEnvironment &env);
// Reads this process's environment and makes the chosen locale the default
// one; called once at start-up, before any number or date is shown.
void settle();

} // namespace desktoplocale
