#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace orcavix {

// The one error type of the program: its message is shown to the user as it is
// (UTF-8), so it must say what went wrong in the user's terms.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Why a system call failed, in Portuguese, for an errno value: the C
// library's own wording is English.
std::string systemReason(int err);

// Text of the standard error box: the message, with "." added when its last
// character sorts after "." (a letter or a digit, for instance).
std::string errorBoxText(std::string_view message);

} // namespace orcavix
