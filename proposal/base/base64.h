#pragma once
#include <string>
#include <string_view>

namespace orcavix {

// Standard alphabet with "=" padding, in one line without breaks.
std::string base64Encode(std::string_view bytes);

// Lenient decoding that never throws. The text is one stream: characters that
// are neither in the alphabet nor "=" are skipped wherever they stand, so one
// long line and lines of any length (CRLF or LF between, indented or not)
// decode alike. "=" ends the current 4-character group, and the end of the
// text ends the last one; a partial group gives the complete bytes it holds.
std::string base64Decode(std::string_view text);

} // namespace orcavix
