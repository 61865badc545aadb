/*
 * Turns a declared encoding name into an Encoding, writes UTF-8 text in that encoding, detects
 * from a file's first bytes how to read it, and decodes files back to UTF-8 piece by piece. The
 * Encoding can be a built-in form or a converter name. resolve() is the shared entry: detect()
 * calls it for the declared name, and encode() and Decoder both take the Encoding it yields. When
 * encode() writes with a converter, it checks the result by decoding it again with a Decoder, so
 * the two directions must agree. Decoder keeps incomplete characters in m_pending between decode()
 * calls, and only a call with last=true reports leftovers as an error.
 */
#include "proposal/xml/encoding.h"

#include "proposal/base/cp1252.h"
#include "proposal/base/error.h"
#include "proposal/base/utf8.h"
#include "proposal/xml/xml_messages.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>

// Encodings beyond the built-in ones: iconv, or Windows' code pages.
#if __has_include(<iconv.h>)
#include <iconv.h>
// Defined when iconv is available; it selects the iconv branches of resolve, encodeIconv, Decoder
// and decodeIconv.
#define ORCAVIX_HAVE_ICONV 1
#elif defined(_WIN32)
#include "proposal/base/code_pages.h"
// Only reached when iconv is absent; the Windows code page branches then take the same places.
#define ORCAVIX_HAVE_CODE_PAGES 1
#endif

namespace orcavix::encoding {

namespace {

// ---------------------------------------------------------------- names

// A name as compared: upper case, without an "x-" prefix and without
// anything but letters and digits ("x-cp1252" and "CP-1252" are "CP1252").
std::string nameKey(std::string_view name)
{
    // The prefix is dropped only when something follows it, so "x-" alone keys to "X". Example:
    // "iso_8859-1" keys to "ISO88591", "x-mac" to "MAC".
    if (name.size() > 2 && (name[0] == 'x' || name[0] == 'X') && (name[1] == '-' || name[1] == '_'))
        name.remove_prefix(2);
    std::string key;
    for (char c : name) {
        if (c >= 'a' && c <= 'z')
            key += static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            key += c;
    }
    return key;
}

// One entry of the name table: its key is compared with nameKey's result, so keys hold only
// upper-case letters and digits.
struct Alias
{
    const char *key;
    Form form;
    // For Form::Iconv entries, the name the converter is tried under instead of the declared one.
    const char *iconvName; // Form::Iconv only
};

// The names of the built-in encodings, and names iconv knows under another.
constexpr Alias Aliases[] = {
    {"UTF8", Form::Utf8, nullptr},          {"UTF16", Form::Utf16, nullptr},
    {"UCS2", Form::Utf16, nullptr},         {"ISO10646UCS2", Form::Utf16, nullptr},
    {"UTF16LE", Form::Utf16LE, nullptr},    {"UTF16BE", Form::Utf16BE, nullptr},
    {"ISO88591", Form::Latin1, nullptr},    {"ISO885911987", Form::Latin1, nullptr},
    {"ISOLATIN1", Form::Latin1, nullptr},   {"LATIN1", Form::Latin1, nullptr},
    {"L1", Form::Latin1, nullptr},          {"ISOIR100", Form::Latin1, nullptr},
    {"CP819", Form::Latin1, nullptr},       {"IBM819", Form::Latin1, nullptr},
    {"CSISOLATIN1", Form::Latin1, nullptr}, {"WINDOWS1252", Form::Windows1252, nullptr},
    {"CP1252", Form::Windows1252, nullptr}, {"WIN1252", Form::Windows1252, nullptr},
    {"MSANSI", Form::Windows1252, nullptr}, {"CSWINDOWS1252", Form::Windows1252, nullptr},
    {"USASCII", Form::Ascii, nullptr},      {"ASCII", Form::Ascii, nullptr},
    {"ANSIX341968", Form::Ascii, nullptr},  {"ISO646US", Form::Ascii, nullptr},
    {"CSASCII", Form::Ascii, nullptr},      {"MACROMAN", Form::Iconv, "MACINTOSH"},
    {"MAC", Form::Iconv, "MACINTOSH"},
};

#ifdef ORCAVIX_HAVE_ICONV
struct IconvCloser
{
    // Lets IconvPtr close the descriptor when it goes out of scope, including when an Error
    // unwinds through encodeIconv or Decoder.
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvPtr = std::unique_ptr<void, IconvCloser>;

IconvPtr openIconv(const std::string &to, const std::string &from)
{
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open signals failure with (iconv_t)-1, not null; mapping it to an empty pointer lets
    // callers test the result with a plain "!cd".
    return IconvPtr(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
}

// The name iconv converts both ways under, of the candidates.
std::optional<std::string> iconvName(std::initializer_list<std::string> candidates)
{
    // A name counts only if it opens in both directions, since the same resolution serves reading
    // and saving. Both descriptors close at the end of the condition, and empty candidates are
    // skipped.
    for (const std::string &name : candidates)
        if (!name.empty() && openIconv(name, "UTF-8") && openIconv("UTF-8", name))
            return name;
    return std::nullopt;
}
#endif

// ---------------------------------------------------------------- code points

// The code point at `i` of UTF-8 text the program built (well-formed), and
// its length.
char32_t codePointAt(std::string_view s, size_t i, size_t &length)
{
    // Trusted skips validation, so callers must pass UTF-8 the program produced itself; the length
    // is 1 to 4 bytes.
    const Utf8Char c = utf8CharAt(s, i, Utf8Check::Trusted);
    length = c.length;
    return c.cp;
}

void appendReference(std::string &out, char32_t cp)
{
    char buf[16];
    // Decimal reference: U+20AC becomes "&#8364;". Even U+10FFFF, "&#1114111;", fits the 16-byte
    // buffer.
    std::snprintf(buf, sizeof buf, "&#%u;", static_cast<unsigned>(cp));
    out += buf;
}

void appendUtf16(std::string &out, char32_t cp, bool bigEndian)
{
    // Writes one 16-bit unit as two bytes, high byte first only for big-endian.
    auto unit = [&](uint16_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    if (cp < 0x10000) {
        unit(static_cast<uint16_t>(cp));
    } else {
        // Supplementary code points become a surrogate pair. Example: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
        cp -= 0x10000;
        unit(static_cast<uint16_t>(0xD800 | (cp >> 10)));
        unit(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    }
}

[[noreturn]] void conversionFailed(std::string_view bytes)
{
    std::string reason = "há bytes que não valem na codificação do arquivo:";
    // At most the first four offending bytes are shown, as " 0xNN" each; no line or column is
    // known here, hence 0, 0.
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, " 0x%02X", static_cast<unsigned char>(bytes[i]));
        reason += buf;
    }
    throw Error(xml::parseErrorMessage(reason, 0, 0));
}

#ifdef ORCAVIX_HAVE_ICONV
// Converts with iconv, writing what the encoding cannot hold as references;
// `expected` gets the text the bytes must read back as (the references
// where they stand).
std::string encodeIconv(const std::string &name, std::string_view utf8, std::string &expected)
{
    auto failed = [&name] {
        throw Error("O texto não pode ser gravado na codificação \"" + name + "\"");
    };
    IconvPtr cd = openIconv(name, "UTF-8");
    if (!cd)
        failed();
    auto handle = static_cast<iconv_t>(cd.get());
    // Starts at one and a half times the input plus 64 bytes; convert doubles it whenever iconv
    // reports E2BIG.
    std::string out(utf8.size() + utf8.size() / 2 + 64, '\0');
    size_t used = 0;
    // Converts `src` whole; false when a character cannot be converted.
    auto convert = [&](std::string_view src, size_t &taken) {
        char *in = const_cast<char *>(src.data());
        size_t inLeft = src.size();
        for (;;) {
            char *dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            // A null input pointer asks iconv to write the sequence that ends a shift state; this
            // happens when src is empty.
            const size_t r = iconv(handle, inLeft ? &in : nullptr, &inLeft, &dst, &dstLeft);
            // `used` and `taken` are updated before the result is examined, so bytes iconv already
            // wrote and consumed are counted even on failure.
            used = out.size() - dstLeft;
            taken = src.size() - inLeft;
            if (r != static_cast<size_t>(-1))
                return true;
            // Any error but a full output buffer, typically an unconvertible character, stops this
            // call with `taken` pointing at it.
            if (errno != E2BIG)
                return false;
            out.resize(out.size() * 2);
        }
    };
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t taken = 0;
        const bool whole = convert(utf8.substr(pos), taken);
        // The converted prefix reads back unchanged, so it goes into `expected` as is.
        expected.append(utf8.substr(pos, taken));
        if (whole)
            break;
        pos += taken;
        size_t length = 1;
        std::string ref;
        // The character iconv refused is converted as its reference instead. Example: "€" into an
        // encoding without it writes "&#8364;" to both out and expected. If even the ASCII of a
        // reference cannot be converted, the text is refused.
        appendReference(ref, codePointAt(utf8, pos, length));
        if (!convert(ref, taken))
            failed();
        expected += ref;
        pos += length;
    }
    size_t none = 0;
    convert({}, none); // the shift state's end, for stateful encodings
    out.resize(used);
    return out;
}
#define ORCAVIX_HAVE_CONVERTER 1
#elif defined(ORCAVIX_HAVE_CODE_PAGES)
std::string encodeIconv(const std::string &name, std::string_view utf8, std::string &expected)
{
    // Same contract as the iconv version, but the Windows code page is looked up by the name's
    // key.
    std::optional<std::string> out =
        codepages::encode(codepages::codePageFor(nameKey(name)), utf8, expected);
    if (!out)
        throw Error("O texto não pode ser gravado na codificação \"" + name + "\"");
    return *out;
}
#define ORCAVIX_HAVE_CONVERTER 1
#endif

// ---------------------------------------------------------------- declaration

// The declaration's characters of a file's first bytes, in whatever of the
// detected forms: ASCII is all a declaration holds.
std::string declarationText(std::string_view head, Form form)
{
    std::string ascii;
    const bool utf16 = form == Form::Utf16LE || form == Form::Utf16BE;
    size_t i = 0;
    // The UTF-8 byte order mark is skipped whatever the detected form. A UTF-16 mark is skipped
    // only when the form is UTF-16.
    if (head.starts_with("\xEF\xBB\xBF"))
        i = 3;
    else if (utf16 && (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")))
        i = 2;
    // In UTF-16 each character takes two bytes, so the loop needs both bytes present. At most 1024
    // characters are collected, which bounds the work on a head with no "?>".
    for (; i + (utf16 ? 1 : 0) < head.size() && ascii.size() < 1024; i += utf16 ? 2 : 1) {
        char c = head[i];
        if (utf16) {
            const char hi = form == Form::Utf16LE ? head[i + 1] : head[i];
            c = form == Form::Utf16LE ? head[i] : head[i + 1];
            // A non-zero high byte means a non-ASCII character, which cannot belong to the
            // declaration.
            if (hi != 0)
                break;
        }
        // The first non-ASCII byte ends the text; what follows cannot be part of a declaration.
        if (static_cast<unsigned char>(c) >= 0x80)
            break;
        ascii += c;
        if (ascii.ends_with("?>"))
            break;
    }
    return ascii;
}

// The encoding name of an XML declaration, and where it ends (just after its
// closing quote); nothing without a declaration naming one.
std::optional<std::string> declaredName(const std::string &decl, size_t &end)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // "<?xml" must be followed by whitespace, so "<?xml-stylesheet" is not taken as a declaration.
    if (!decl.starts_with("<?xml") || decl.size() < 6 || !isSpace(decl[5]))
        return std::nullopt;
    // The search starts after "<?xml". Because "<?xml " is at least six characters, index i-1 is
    // always valid.
    size_t i = decl.find("encoding", 5);
    if (i == std::string::npos || !isSpace(decl[i - 1]))
        return std::nullopt;
    i += 8;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i >= decl.size() || decl[i] != '=')
        return std::nullopt;
    ++i;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return std::nullopt;
    // The closing quote must match the opening one. Example: in encoding='latin1' the name is
    // latin1, and `end` falls just past the second quote.
    const size_t close = decl.find(decl[i], i + 1);
    if (close == std::string::npos)
        return std::nullopt;
    end = close + 1;
    return decl.substr(i + 1, close - i - 1);
}

[[noreturn]] void declarationError(const std::string &reason, const std::string &decl, size_t at)
{
    int line = 1, column = 1;
    for (size_t i = 0; i < at && i < decl.size(); ++i) {
        if (decl[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    throw Error(xml::parseErrorMessage(reason, line, column));
}

} // namespace

// ---------------------------------------------------------------- resolve, encode

std::optional<Encoding> resolve(std::string_view declared)
{
    const std::string key = nameKey(declared);
    for (const Alias &a : Aliases) {
        if (key != a.key)
            continue;
        // A built-in form needs no converter and carries an empty iconvName.
        if (a.form != Form::Iconv)
            return Encoding{a.form, {}};
#ifdef ORCAVIX_HAVE_ICONV
        // A table entry naming a converter ends the search here: when the converter is missing,
        // the name is unknown, and the general lookup below is not tried.
        if (auto name = iconvName({a.iconvName}))
            return Encoding{Form::Iconv, *name};
#elif defined(ORCAVIX_HAVE_CODE_PAGES)
        if (codepages::codePageFor(a.iconvName) != 0)
            return Encoding{Form::Iconv, a.iconvName};
#endif
        return std::nullopt;
    }
#ifdef ORCAVIX_HAVE_ICONV
    // Converters are tried under the name as written and then in upper case, keeping its
    // punctuation, since converter names contain hyphens.
    std::string upper(declared);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (auto name = iconvName({std::string(declared), upper}))
        return Encoding{Form::Iconv, *name};
#elif defined(ORCAVIX_HAVE_CODE_PAGES)
    // The declared name is kept as written; Decoder and encodeIconv apply nameKey again when they
    // look up the code page.
    if (codepages::codePageFor(key) != 0)
        return Encoding{Form::Iconv, std::string(declared)};
#endif
    return std::nullopt;
}

namespace {

// Whether the text is written in the encoding without a change.
bool converts(const Encoding &encoding, std::string_view utf8)
{
    try {
        // The result is discarded: only whether encode throws matters.
        encode(encoding, utf8);
        return true;
    } catch (const Error &) {
        return false;
    }
}

} // namespace

bool keepsMarkupReadable(const Encoding &encoding)
{
    // The built-in forms write ASCII either as ASCII bytes or as UTF-16, both of which the reader
    // recognises.
    if (encoding.form != Form::Iconv)
        return true;
    // Every ASCII character: the markup, and what texts hold most.
    std::string ascii = "\t\n\r";
    // Adds the 95 printable ASCII characters after tab, newline and carriage return, 98 characters
    // in all.
    for (char c = ' '; c <= '~'; ++c)
        ascii += c;
    std::string written;
    try {
        written = encode(encoding, ascii);
    } catch (const Error &) {
        // encode throws both when the converter cannot be opened and when its output does not read
        // back.
        return false; // not even a character reference can be written
    }
    bool readable = written == ascii;
    // UTF-16 under another name ("UCS-2LE", "UNICODE"): read by its first
    // bytes, with or without a byte order mark.
    for (const bool bigEndian : {false, true}) {
        std::string wide;
        for (char c : ascii)
            appendUtf16(wide, static_cast<unsigned char>(c), bigEndian);
        const std::string mark = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        // The encoding passes if its ASCII matches, byte for byte, one of five forms: plain ASCII,
        // UTF-16 in either byte order, or either of those with its byte order mark.
        readable = readable || written == wide || written == mark + wide;
    }
    // Accented letters either held or written as references, never replaced.
    return readable && converts(encoding, "A\u00e7\u00e3o \u20ac");
}

std::string encode(const Encoding &encoding, std::string_view utf8)
{
    if (encoding.form == Form::Utf8)
        return std::string(utf8);
#ifdef ORCAVIX_HAVE_CONVERTER
    if (encoding.form == Form::Iconv) {
        // Some converters put a substitute byte where a character is missing
        // instead of saying so (IBM-943 writes "ç" as 0x7F): what does not
        // read back as written is refused.
        std::string expected;
        std::string out = encodeIconv(encoding.iconvName, utf8, expected);
        std::string back;
        try {
            // last=true makes leftover bytes an error too. A decoding error is swallowed, leaving
            // `back` short, so the comparison below refuses the text.
            Decoder(encoding).decode(out, back, true);
        } catch (const Error &) {
        }
        if (back != expected)
            throw Error("O texto não pode ser gravado na codificação \"" + encoding.iconvName +
                        "\" sem se alterar");
        return out;
    }
#endif
    const bool utf16 = encoding.form == Form::Utf16 || encoding.form == Form::Utf16LE ||
                       encoding.form == Form::Utf16BE;
    std::string out;
    // UTF-16 needs two bytes for each ASCII byte, plus two for the mark; surrogate pairs and
    // references may still grow the string past this.
    out.reserve(utf16 ? utf8.size() * 2 + 2 : utf8.size());
    // Form::Utf16 gets a little-endian mark, and appendUtf16 then writes little-endian units,
    // since only Utf16BE asks for big-endian.
    if (encoding.form == Form::Utf16)
        out += "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        const char32_t cp = codePointAt(utf8, i, length);
        i += length;
        int byte = -1;
        switch (encoding.form) {
        case Form::Utf16:
        case Form::Utf16LE:
        case Form::Utf16BE:
            appendUtf16(out, cp, encoding.form == Form::Utf16BE);
            // UTF-16 holds every code point, so no reference is ever written for it.
            continue;
        case Form::Latin1:
            byte = cp <= 0xFF ? static_cast<int>(cp) : -1;
            break;
        case Form::Ascii:
            // Example: "é" (U+E9) becomes the byte 0xE9 in Latin1 but "&#233;" in ASCII.
            byte = cp < 0x80 ? static_cast<int>(cp) : -1;
            break;
        case Form::Windows1252:
            byte = windows1252Byte(cp);
            break;
        case Form::Utf8:
        // Not reached for Utf8, which returned earlier, nor for Iconv when a converter is compiled
        // in. Otherwise `byte` stays -1 and each character becomes a reference.
        case Form::Iconv:
            break;
        }
        // A negative byte means the encoding cannot hold the character, so it is written as a
        // reference.
        if (byte >= 0)
            out += static_cast<char>(byte);
        else
            appendReference(out, cp);
    }
    return out;
}

// ---------------------------------------------------------------- detect

Detected detect(std::string_view head)
{
    Detected d;
    // True when a byte order mark or the UTF-16 "<?" pattern settles the encoding; the declared
    // name is then only validated.
    bool fromBytes = true; // the first bytes alone say how to read
    // Without a mark, "<?" in little-endian UTF-16 is '<', 0, '?', 0; in big-endian the zero bytes
    // come first.
    if (head.starts_with("\xFF\xFE") || head.starts_with(std::string_view("<\0?\0", 4)))
        d.encoding.form = Form::Utf16LE;
    else if (head.starts_with("\xFE\xFF") || head.starts_with(std::string_view("\0<\0?", 4)))
        d.encoding.form = Form::Utf16BE;
    else
        fromBytes = head.starts_with("\xEF\xBB\xBF");
    const std::string decl = declarationText(head, d.encoding.form);
    size_t end = 0;
    d.declared = declaredName(decl, end);
    // Without a declared name the form found from the bytes is returned, UTF-8 when nothing
    // matched.
    if (!d.declared)
        return d;
    const std::optional<Encoding> resolved = resolve(*d.declared);
    // An unknown name is reported at the position just past its closing quote.
    if (!resolved)
        declarationError("o arquivo declara a codificação \"" + *d.declared +
                             "\", que o programa não conhece",
                         decl, end);
    if (fromBytes)
        return d;
    const bool declaredUtf16 = resolved->form == Form::Utf16 || resolved->form == Form::Utf16LE ||
                               resolved->form == Form::Utf16BE;
    // The declaration was readable as single bytes here, so the file cannot really be UTF-16.
    if (declaredUtf16)
        declarationError("o arquivo declara a codificação \"" + *d.declared +
                             "\", mas não está gravado nela",
                         decl, end);
    d.encoding = *resolved;
    return d;
}

// ---------------------------------------------------------------- decoder

struct Decoder::Converter
{
#ifdef ORCAVIX_HAVE_ICONV
    // Holds the handle that converts from the declared encoding to UTF-8; it is set only for
    // Form::Iconv.
    IconvPtr cd;
#elif defined(ORCAVIX_HAVE_CODE_PAGES)
    // Zero means no code page; the constructor refuses that.
    unsigned codePage = 0;
#endif
};

Decoder::Decoder(const Encoding &encoding) : m_encoding(encoding)
{
#ifdef ORCAVIX_HAVE_ICONV
    if (encoding.form == Form::Iconv) {
        m_converter = std::make_unique<Converter>();
        m_converter->cd = openIconv("UTF-8", encoding.iconvName);
        if (!m_converter->cd)
            conversionFailed({});
    }
#elif defined(ORCAVIX_HAVE_CODE_PAGES)
    if (encoding.form == Form::Iconv) {
        m_converter = std::make_unique<Converter>();
        m_converter->codePage = codepages::codePageFor(nameKey(encoding.iconvName));
        if (m_converter->codePage == 0)
            conversionFailed({});
    }
#endif
}

Decoder::~Decoder() = default;

void Decoder::decode(std::string_view bytes, std::string &out, bool last)
{
    switch (m_encoding.form) {
    case Form::Utf8:
        // UTF-8 is appended unchecked; its validation is left to the parser.
        out.append(bytes);
        break;
    case Form::Latin1:
        for (char c : bytes)
            appendUtf8(out, static_cast<unsigned char>(c));
        break;
    case Form::Windows1252:
        out += cp1252ToUtf8(bytes);
        break;
    case Form::Ascii:
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) >= 0x80)
                conversionFailed(bytes.substr(i));
            out += bytes[i];
        }
        break;
    case Form::Utf16:
    case Form::Utf16LE:
    case Form::Utf16BE:
        decodeUtf16(bytes, out);
        break;
    case Form::Iconv:
        decodeIconv(bytes, out, last);
        break;
    }
    // Bytes still waiting after the last piece are an incomplete character: an odd UTF-16 byte, an
    // unpaired high surrogate, or a partial converter sequence.
    if (last && !m_pending.empty())
        conversionFailed(m_pending);
}

void Decoder::decodeUtf16(std::string_view bytes, std::string &out)
{
    m_pending.append(bytes);
    const bool bigEndian = m_encoding.form == Form::Utf16BE;
    size_t i = 0;
    // The mark is looked for once, at the very start of the file; later pieces never skip two
    // bytes.
    if (!m_started) {
        if (m_pending.size() < 2)
            return; // the byte order mark's second byte comes with the next piece
        const auto b0 = static_cast<unsigned char>(m_pending[0]);
        const auto b1 = static_cast<unsigned char>(m_pending[1]);
        // The mark is skipped only when it matches the form's byte order; Form::Utf16 is read as
        // little-endian here.
        if ((bigEndian && b0 == 0xFE && b1 == 0xFF) || (!bigEndian && b0 == 0xFF && b1 == 0xFE))
            i = 2;
        m_started = true;
    }
    auto unitAt = [&](size_t k) {
        const auto a = static_cast<unsigned char>(m_pending[k]);
        const auto b = static_cast<unsigned char>(m_pending[k + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    while (i + 2 <= m_pending.size()) {
        const char32_t u = unitAt(i);
        // A low surrogate without a high surrogate before it is refused.
        if (u >= 0xDC00 && u <= 0xDFFF)
            conversionFailed(std::string_view(m_pending).substr(i));
        if (u < 0xD800 || u > 0xDBFF) {
            appendUtf8(out, u);
            i += 2;
            continue;
        }
        if (i + 4 > m_pending.size())
            break; // the low surrogate comes with the next piece
        const char32_t low = unitAt(i + 2);
        if (low < 0xDC00 || low > 0xDFFF)
            conversionFailed(std::string_view(m_pending).substr(i));
        // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 4;
    }
    // Only whole characters are removed; a trailing odd byte or a lone high surrogate waits for
    // the next piece.
    m_pending.erase(0, i);
}

void Decoder::decodeIconv(std::string_view bytes, std::string &out, bool last)
{
#ifdef ORCAVIX_HAVE_ICONV
    m_pending.append(bytes);
    auto handle = static_cast<iconv_t>(m_converter->cd.get());
    char *in = m_pending.data();
    size_t inLeft = m_pending.size();
    // Output is drained into `out` each time this fixed buffer fills, so any input size works
    // without growing it.
    std::array<char, 4096> buffer;
    while (inLeft > 0) {
        char *dst = buffer.data();
        size_t dstLeft = buffer.size();
        const size_t r = iconv(handle, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (r != static_cast<size_t>(-1))
            continue;
        // E2BIG only means the buffer was full; its contents were appended above, and the loop
        // continues.
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL)
            break; // an incomplete character: the rest comes with the next piece
        // For other errors, such as an invalid sequence, the bytes are shown from the failing
        // position.
        conversionFailed(std::string_view(in, inLeft));
    }
    // Keeps only the unconsumed tail, an incomplete character, for the next call.
    m_pending.erase(0, m_pending.size() - inLeft);
    (void)last; // an incomplete character stays in m_pending
#elif defined(ORCAVIX_HAVE_CODE_PAGES)
    m_pending.append(bytes);
    const size_t taken = codepages::decode(m_converter->codePage, m_pending, out, last);
    // InvalidBytes marks bytes the code page does not allow; otherwise `taken` counts the bytes
    // consumed, and the rest stays pending.
    if (taken == codepages::InvalidBytes)
        conversionFailed(m_pending);
    m_pending.erase(0, taken);
#else
    (void)bytes;
    (void)out;
    (void)last;
#endif
}

} // namespace orcavix::encoding
