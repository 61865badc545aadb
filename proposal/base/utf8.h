#pragma once
#include <string>
#include <string_view>

namespace orcavix {

// Appends the UTF-8 form of a code point (up to U+10FFFF).
inline void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// One character read from UTF-8 text.
struct Utf8Char
{
    char32_t cp = 0;   // U+FFFD where the bytes are ill-formed
    size_t length = 1; // bytes taken, at least 1
    bool valid = true;
};

// How much a reading of UTF-8 trusts its input.
enum class Utf8Check {
    // Outside input: well-formed as Unicode table 3-7 has it (no overlong
    // forms, surrogates or code points above U+10FFFF). An ill-formed
    // sequence is not valid and takes its maximal ill-formed subpart: the
    // lead byte and the trailing bytes that fit, so a byte that does not
    // starts the next character.
    Strict,
    // Text the program built itself, well-formed already: the bits are taken
    // as they stand, without a look at the trailing bytes, which is what a
    // save's encoding of the whole file can afford per character. Never
    // says not valid; a sequence cut by the end takes what is left.
    Trusted,
};

namespace utf8detail {

inline Utf8Char trustedCharAt(std::string_view s, size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t left = s.size() - i;
    auto trail = [&](size_t k) { return static_cast<char32_t>(s[i + k] & 0x3F); };
    if (b < 0xC0 || left < 2)
        return {b, 1, true};
    if (b < 0xE0)
        return {(char32_t(b & 0x1F) << 6) | trail(1), 2, true};
    if (b < 0xF0 || left < 4)
        return {(char32_t(b & 0x0F) << 12) | (trail(1) << 6) | (left > 2 ? trail(2) : 0),
                left < 3 ? left : 3, true};
    return {(char32_t(b & 0x07) << 18) | (trail(1) << 12) | (trail(2) << 6) | trail(3), 4, true};
}

} // namespace utf8detail

// The character that starts at byte `i` (< s.size()) of UTF-8 text.
inline Utf8Char utf8CharAt(std::string_view s, size_t i, Utf8Check check = Utf8Check::Strict)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {b, 1, true};
    if (check == Utf8Check::Trusted)
        return utf8detail::trustedCharAt(s, i);
    constexpr Utf8Char IllFormed = {0xFFFD, 1, false};
    size_t trailing;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        trailing = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        trailing = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (b == 0xED)
            hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        trailing = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return IllFormed;
    }
    for (size_t k = 1; k <= trailing; ++k) {
        const auto c = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
        if (i + k >= s.size() || c < lo || c > hi)
            return {IllFormed.cp, k, false};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, trailing + 1, true};
}

// Whether the bytes are well-formed UTF-8 throughout (Utf8Check::Strict).
inline bool isValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = utf8CharAt(s, i);
        if (!c.valid)
            return false;
        i += c.length;
    }
    return true;
}

} // namespace orcavix
