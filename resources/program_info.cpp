/*
 * Only argv[1] is looked at, so any later arguments are ignored.
 */
#include "resources/program_info.h"

#include "resources/version.h"

#include <iostream>

namespace orcavix {

std::optional<int> answerInfoOption(int argc, char *argv[], std::string_view program,
                                    std::string_view help)
{
    if (argc < 2)
        return std::nullopt;
    const std::string_view option = argv[1];
    if (option == "-h" || option == "--help")
        std::cout << help;
    else if (option == "-v" || option == "--version")
        std::cout << program << ' ' << kVersion << '\n';
    else
        return std::nullopt;
    std::cout.flush();
    // Status 1 when writing or flushing standard output failed.
    return std::cout ? 0 : 1;
}

} // namespace orcavix
