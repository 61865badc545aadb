#pragma once
#include <string>
#include <string_view>

namespace orcavix {

// Writes `bytes` into a new file at the UTF-8 `path`, unless a file of that
// name exists (then nothing happens). The file is written whole under a
// temporary name first, so another program starting at the same moment never
// reads half of it, and a file that appears meanwhile is never replaced.
// Throws Error when it cannot be written.
void createFileOnce(const std::string &path, std::string_view bytes);

} // namespace orcavix
