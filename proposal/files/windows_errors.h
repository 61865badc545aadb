#pragma once
#include <string>

// Windows only: why a file operation failed, in the user's words.
namespace orcavix {

// The reason for a Windows error code (GetLastError), in Portuguese.
std::string windowsReason(unsigned long code);

} // namespace orcavix
