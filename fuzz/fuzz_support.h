#pragma once
#include "proposal/exchange/proposal_exchange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the fuzz targets share: a private folder with the mapping documents,
// and a way to take several inputs out of one byte string.
namespace fuzz {

// Ends the run (a finding) when a property the target checks does not hold.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? void() : ::fuzz::checkFailed(#condition, __FILE__, __LINE__))
[[noreturn]] void checkFailed(const char *condition, const char *file, int line);

// A folder of this process holding the mapping documents; made at the first
// call and removed when the process ends. It lies in memory (/dev/shm) where
// the system has it, and from that first call on the core's writes are never
// flushed to the disk: an input costs no disk round trip.
const std::string &workFolder();
// Writes `bytes` to `name` in the work folder; its path.
std::string writeWorkFile(const std::string &name, std::string_view bytes);
// An exchange for a file of the work folder.
orcavix::XMLTransformProvider providerFor(const std::string &path);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF). Written apart from orcavix::isValidUtf8 on
// purpose: an oracle sharing the decoder under test would miss its faults.
bool validUtf8(std::string_view text);

// Hands out pieces of a fuzzer's input from the front; past its end, zeros
// and empty texts.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_rest(reinterpret_cast<const char *>(data), size) {}
    uint8_t byte();
    // An IEEE double from eight bytes (any bit pattern, NaN and infinities too).
    double anyDouble();
    // Text up to the next `end` character (which is dropped), or the rest.
    std::string_view textUntil(char end);
    std::string_view rest() const { return m_rest; }
    bool empty() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

} // namespace fuzz
