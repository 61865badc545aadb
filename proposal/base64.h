#pragma once
#include <string>
#include <string_view>

namespace orcavix {

// Standard alphabet with "=" padding, in one line without breaks.
std::string base64Encode(std::string_view bytes);

// Lenient decoding that never throws. The text is read in pieces of 76
// characters; before each piece, characters that are neither in the alphabet
// nor "=" are skipped, so one long line and lines of exactly 76 characters
// (CRLF or LF between) both decode. Within a piece other characters are
// skipped, "=" ends the current 4-character group, and each piece decodes the
// complete bytes it holds, also when its length is not a multiple of 4.
std::string base64Decode(std::string_view text);

} // namespace orcavix
