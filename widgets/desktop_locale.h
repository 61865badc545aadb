#pragma once
#include "proposal/table_pair.h"

// The desktop's separators for numbers and dates on screen and paper.
namespace desktoplocale {

orcavix::NumberSeparators numberSeparators();
char dateSeparator();
// Sets both on a table pair.
void applyTo(orcavix::TablePair &pair);

} // namespace desktoplocale
