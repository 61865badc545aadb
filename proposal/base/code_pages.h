#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Windows only: the system's code pages, for the encodings the program has
// no table of its own for (where other systems have iconv).
namespace orcavix::encoding::codepages {

// The code page for an encoding name ("macintosh", "cp850", "ISO-8859-15",
// "Shift_JIS"...) by its key (upper-case letters and digits only:
// "MACINTOSH", "CP850", "ISO885915", "SHIFTJIS"), when this Windows converts
// it; 0 otherwise.
unsigned codePageFor(std::string_view key);

// The bytes of UTF-8 text in the code page; characters it lacks become
// character references, never a substitute. `expected` gets the text the
// bytes must read back as (the references where they stand). Nothing when
// not even a reference can be written.
std::optional<std::string> encode(unsigned codePage, std::string_view utf8, std::string &expected);

// Appends the UTF-8 of the bytes to `out`; how many bytes were taken (the
// rest begins a character that the next bytes complete), or InvalidBytes
// when they hold bytes the code page does not allow.
constexpr size_t InvalidBytes = static_cast<size_t>(-1);
size_t decode(unsigned codePage, std::string_view bytes, std::string &out, bool last);

} // namespace orcavix::encoding::codepages
