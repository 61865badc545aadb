#include "proposal/error.h"

namespace orcavix {

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // Byte order equals character order here: every byte of a multi-byte
    // UTF-8 character sorts after ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace orcavix
