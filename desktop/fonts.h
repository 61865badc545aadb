#pragma once

namespace fonts {

// Maps the desktop fonts the windows are designed with to the installed
// ones of similar metrics: Arial, MS Sans Serif and Tahoma to Liberation
// Sans, Verdana to DejaVu Sans.
void installSubstitutions();

} // namespace fonts
