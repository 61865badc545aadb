#pragma once
#include <optional>
#include <string_view>

namespace orcavix {

// Answers -h/--help and -v/--version given as the first argument: prints the
// help text, or the program name and version, on standard output and returns
// the exit status. Returns nothing for any other command line. Runs before any
// window or display exists, so both work on a machine without one.
std::optional<int> answerInfoOption(int argc, char *argv[], std::string_view program,
                                    std::string_view help);

} // namespace orcavix
