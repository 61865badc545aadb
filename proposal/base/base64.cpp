/*
 * Encodes and decodes standard base64. Encoding converts whole 3-byte groups and keeps '=' padding
 * in the tail. Decoding gathers 6-bit values four at a time, skips characters outside the
 * alphabet, and flushes a partial group on '=' or at the end.
 */
#include "proposal/base/base64.h"

#include <array>
#include <cstdint>

namespace orcavix {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kOther = -1;
constexpr int8_t kPad = -2;

// Maps each byte to its 6-bit digit, '=' to kPad and all others to kOther.
constexpr std::array<int8_t, 256> makeValues()
{
    std::array<int8_t, 256> values{};
    values.fill(kOther);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    values['='] = kPad;
    return values;
}

constexpr std::array<int8_t, 256> kValues = makeValues();

int8_t valueOf(char c)
{
    return kValues[static_cast<unsigned char>(c)];
}

// Writes the whole bytes of a partial group: 2 characters hold 1 byte, 3 hold 2.
char *flush(char *o, uint32_t &group, int &count)
{
    // Two characters hold 12 bits whose top 8 are the byte. Three hold 18 bits: two bytes above 2
    // spare bits. A single character holds no whole byte and is dropped.
    if (count == 2) {
        *o++ = static_cast<char>(group >> 4);
    } else if (count == 3) {
        *o++ = static_cast<char>(group >> 10);
        *o++ = static_cast<char>((group >> 2) & 0xFF);
    }
    group = 0;
    count = 0;
    return o;
}

} // namespace

std::string base64Encode(std::string_view bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    // Every character starts as '=', so a short tail writes only its data characters. For example,
    // "M" gives "TQ==".
    std::string out((n + 2) / 3 * 4, '=');
    char *o = out.data();
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 0x3F];
        *o++ = kAlphabet[(v >> 6) & 0x3F];
        *o++ = kAlphabet[v & 0x3F];
    }
    if (n - i == 1) {
        const uint32_t v = uint32_t(in[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 0x3F];
    } else if (n - i == 2) {
        const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 0x3F];
        o[2] = kAlphabet[(v >> 6) & 0x3F];
    }
    return out;
}

std::string base64Decode(std::string_view text)
{
    // Every 4 characters give at most 3 bytes; the unused tail is cut at the end.
    std::string out(text.size() / 4 * 3 + 2, '\0');
    char *o = out.data();
    uint32_t group = 0;
    int count = 0;
    for (char c : text) {
        const int8_t v = valueOf(c);
        // Characters outside the alphabet, such as line breaks, are skipped.
        if (v >= 0) {
            group = group << 6 | static_cast<uint32_t>(v);
            if (++count == 4) {
                *o++ = static_cast<char>(group >> 16);
                *o++ = static_cast<char>((group >> 8) & 0xFF);
                *o++ = static_cast<char>(group & 0xFF);
                group = 0;
                count = 0;
            }
        } else if (v == kPad) {
            // After this flush the group is empty, so a second '=' writes nothing.
            o = flush(o, group, count);
        }
    }
    // Unpadded input gets its last bytes here; "TQ" decodes to one byte.
    o = flush(o, group, count);
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

} // namespace orcavix
