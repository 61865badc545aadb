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

// Outside input quoted in a message: at most `maxChars` characters of the
// UTF-8 text, cut at a character and ended with "…" when longer, so that no
// input makes a message unreadable.
std::string clipped(std::string_view utf8, size_t maxChars = 60);

// The most rows a list of refused or skipped rows shows; moreRows() closes it.
inline constexpr size_t MaxListedRows = 50;
// "e mais N linhas" ("e mais 1 linha") for the rows left out of a list.
std::string moreRows(size_t left);

// Text of the standard error box: the message, with "." added when its last
// character sorts after "." (a letter or a digit, for instance).
std::string errorBoxText(std::string_view message);

} // namespace orcavix
