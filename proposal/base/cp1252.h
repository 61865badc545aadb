#pragma once
#include <string>
#include <string_view>

namespace orcavix {

// The one pair of conversions between the core's Windows-1252 text and UTF-8.
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which Windows-1252 leaves undefined,
// map to the C1 controls of the same value and back, so every byte round-trips.

// UTF-8 text of Windows-1252 bytes.
std::string cp1252ToUtf8(std::string_view cp1252);
// Characters Windows-1252 cannot hold, and malformed UTF-8 sequences, become "?".
// A malformed sequence gives one "?" per maximal ill-formed subpart.
std::string utf8ToCp1252(std::string_view utf8);

// The byte of a code point in a file declared Windows-1252; -1 when the code
// page has none. The undefined bytes are not given out: in a file they stand
// for no character, so those code points are written as references.
int windows1252Byte(char32_t cp);

} // namespace orcavix
