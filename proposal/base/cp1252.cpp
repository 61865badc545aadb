#include "proposal/base/cp1252.h"

#include "proposal/base/utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace orcavix {

namespace {

// Code points of bytes 0x80-0x9F; the undefined bytes keep their own value.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the leading all-ASCII run, checked eight bytes at a time: most
// values of a proposal file are plain ASCII.
size_t asciiPrefixLength(std::string_view s)
{
    size_t i = 0;
    const size_t n = s.size();
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

char cp1252Byte(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // Rare: a linear look through 32 entries is cheap enough.
    for (size_t i = 0; i < kHighBlock.size(); ++i) {
        if (kHighBlock[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

int windows1252Byte(char32_t cp)
{
    const auto b = static_cast<unsigned char>(cp1252Byte(cp));
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    if ((b == '?' && cp != '?') || undefined)
        return -1;
    return b;
}

std::string cp1252ToUtf8(std::string_view cp1252)
{
    const size_t prefix = asciiPrefixLength(cp1252);
    if (prefix == cp1252.size())
        return std::string(cp1252);
    std::string out;
    out.reserve(cp1252.size() + (cp1252.size() - prefix) * 2);
    out.append(cp1252.substr(0, prefix));
    for (size_t i = prefix; i < cp1252.size(); ++i) {
        const auto b = static_cast<unsigned char>(cp1252[i]);
        if (b < 0x80)
            out += static_cast<char>(b);
        else if (b < 0xA0)
            appendUtf8(out, kHighBlock[b - 0x80]);
        else
            appendUtf8(out, b);
    }
    return out;
}

std::string utf8ToCp1252(std::string_view utf8)
{
    size_t i = asciiPrefixLength(utf8);
    const size_t n = utf8.size();
    if (i == n)
        return std::string(utf8);
    std::string out;
    out.reserve(n);
    out.append(utf8.substr(0, i));
    while (i < n) {
        // A malformed sequence gives one "?" per maximal ill-formed subpart.
        const Utf8Char c = utf8CharAt(utf8, i);
        out += c.valid ? cp1252Byte(c.cp) : '?';
        i += c.length;
    }
    return out;
}

} // namespace orcavix
