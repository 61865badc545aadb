// Encodings through Windows' own code pages: MultiByteToWideChar with
// MB_ERR_INVALID_CHARS, so that no byte is silently replaced when reading,
// and WideCharToMultiByte with WC_NO_BEST_FIT_CHARS and lpUsedDefaultChar,
// so that a character the code page lacks is written as a reference rather
// than as "?" or a look-alike.
#include "proposal/base/code_pages.h"

#include "proposal/base/utf8.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <vector>

namespace orcavix::encoding::codepages {

namespace {

constexpr unsigned Utf7 = 65000;

struct Name
{
    const char *key; // upper case, letters and digits only
    unsigned codePage;
};

// Names as files declare them (IANA's and the usual others).
constexpr Name Names[] = {
    {"MACINTOSH", 10000}, {"MACROMAN", 10000},     {"MAC", 10000},       {"CSMACINTOSH", 10000},
    {"UTF7", Utf7},       {"UNICODE11UTF7", Utf7}, {"CP437", 437},       {"IBM437", 437},
    {"437", 437},         {"CP850", 850},          {"IBM850", 850},      {"850", 850},
    {"CP852", 852},       {"IBM852", 852},         {"CP858", 858},       {"IBM858", 858},
    {"CP860", 860},       {"IBM860", 860},         {"CP866", 866},       {"IBM866", 866},
    {"ISO88592", 28592},  {"LATIN2", 28592},       {"ISO88593", 28593},  {"ISO88594", 28594},
    {"ISO88595", 28595},  {"ISO88596", 28596},     {"ISO88597", 28597},  {"ISO88598", 28598},
    {"ISO88599", 28599},  {"LATIN5", 28599},       {"ISO885913", 28603}, {"ISO885915", 28605},
    {"LATIN9", 28605},    {"WINDOWS1250", 1250},   {"CP1250", 1250},     {"WINDOWS1251", 1251},
    {"CP1251", 1251},     {"WINDOWS1253", 1253},   {"CP1253", 1253},     {"WINDOWS1254", 1254},
    {"CP1254", 1254},     {"WINDOWS1255", 1255},   {"CP1255", 1255},     {"WINDOWS1256", 1256},
    {"CP1256", 1256},     {"WINDOWS1257", 1257},   {"CP1257", 1257},     {"WINDOWS1258", 1258},
    {"CP1258", 1258},     {"KOI8R", 20866},        {"KOI8U", 21866},     {"SHIFTJIS", 932},
    {"SJIS", 932},        {"CP932", 932},          {"WINDOWS31J", 932},  {"GBK", 936},
    {"GB2312", 936},      {"CP936", 936},          {"BIG5", 950},        {"CP950", 950},
    {"EUCKR", 949},       {"CP949", 949},          {"TIS620", 874},      {"WINDOWS874", 874},
    {"CP874", 874},
};

// UTF-16 of UTF-8 text the program built.
std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The code page's bytes of UTF-16 text; false when a character is missing.
bool narrow(unsigned codePage, std::wstring_view text, std::string &out)
{
    if (text.empty())
        return true;
    // UTF-7 holds every character, and takes neither flags nor a default.
    const DWORD flags = codePage == Utf7 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *used = codePage == Utf7 ? nullptr : &usedDefault;
    const int size = static_cast<int>(text.size());
    const int n =
        ::WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, nullptr, used);
    if (n <= 0 || usedDefault)
        return false;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n));
    return ::WideCharToMultiByte(codePage, flags, text.data(), size, out.data() + at, n, nullptr,
                                 used) == n &&
           !usedDefault;
}

void appendWide(std::string &out, const wchar_t *text, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = static_cast<char16_t>(text[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, cp);
    }
}

} // namespace

unsigned codePageFor(std::string_view key)
{
    for (const Name &n : Names) {
        if (key != n.key)
            continue;
        CPINFO info{};
        return ::IsValidCodePage(n.codePage) && ::GetCPInfo(n.codePage, &info) ? n.codePage : 0;
    }
    return 0;
}

std::optional<std::string> encode(unsigned codePage, std::string_view utf8, std::string &expected)
{
    const std::wstring text = wide(utf8);
    std::string out;
    if (narrow(codePage, text, out)) {
        expected.append(utf8);
        return out;
    }
    // A character is missing: character by character, references for those.
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
        const std::wstring_view one(text.data() + i, pair ? 2 : 1);
        const char32_t cp = one.size() == 1
                                ? static_cast<char16_t>(one[0])
                                : 0x10000 + ((static_cast<char16_t>(one[0]) - 0xD800) << 10) +
                                      (static_cast<char16_t>(one[1]) - 0xDC00);
        if (narrow(codePage, one, out)) {
            appendUtf8(expected, cp);
        } else {
            char ref[16];
            std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(cp));
            if (!narrow(codePage, wide(ref), out))
                return std::nullopt;
            expected += ref;
        }
        i += one.size();
    }
    return out;
}

size_t decode(unsigned codePage, std::string_view bytes, std::string &out, bool last)
{
    // UTF-7 carries its state from byte to byte: it is read whole.
    if (codePage == Utf7 && !last)
        return 0;
    size_t taken = bytes.size();
    // A lead byte at the end waits for its second byte.
    if (!last && taken > 0) {
        size_t i = 0;
        while (i < taken)
            i += ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        if (i > taken)
            taken -= 1;
    }
    if (taken == 0)
        return 0;
    const DWORD flags = codePage == Utf7 ? 0 : MB_ERR_INVALID_CHARS;
    const int size = static_cast<int>(taken);
    const int n = ::MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
    if (n <= 0)
        return InvalidBytes;
    std::vector<wchar_t> text(static_cast<size_t>(n));
    ::MultiByteToWideChar(codePage, flags, bytes.data(), size, text.data(), n);
    appendWide(out, text.data(), text.size());
    return taken;
}

} // namespace orcavix::encoding::codepages
