#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The one encoding layer of the proposal file, for reading and writing: a
// declared name is resolved once, and the same resolution decodes the file
// and encodes the saved one. UTF-8, UTF-16, ISO-8859-1, Windows-1252 and
// US-ASCII are built in; other names go to iconv where the platform has it,
// to the system's code pages on Windows.
namespace orcavix::encoding {

enum class Form { Utf8, Utf16, Utf16LE, Utf16BE, Latin1, Windows1252, Ascii, Iconv };

struct Encoding
{
    Form form = Form::Utf8;
    std::string iconvName; // Form::Iconv: the name iconv (or Windows) knows it by
};

// The encoding a declared name stands for ("latin-1", "ISO-LATIN-1",
// "windows1252", "cp-1252", "x-cp1252", "x-mac-roman"...: letters compared
// without case, punctuation and an "x-" prefix ignored); nothing when neither
// reading nor writing could handle it.
std::optional<Encoding> resolve(std::string_view declared);

// Whether a file written in the encoding can be read back: its declaration
// and every ASCII character come out as ASCII bytes (as in ISO-8859-1,
// Windows-1252, UTF-8 and the like) or as UTF-16, whose byte order the
// reader tells from the first bytes. UTF-7, for one, writes "<" as "+ADw-",
// and no reader finds the declaration again; EBCDIC and UTF-32 cannot be
// read either.
bool keepsMarkupReadable(const Encoding &encoding);

// The bytes of UTF-8 XML text in an encoding; characters it cannot hold
// become character references ("&#8364;"). UTF-16 gets a byte order mark
// (little-endian) unless its byte order is named.
std::string encode(const Encoding &encoding, std::string_view utf8);

// How the bytes of a file are to be read, from its first bytes: a byte order
// mark or UTF-16's "<?" pattern, else the encoding its XML declaration names.
struct Detected
{
    std::optional<std::string> declared; // the name as the declaration writes it
    Encoding encoding;                   // how to read the bytes
};
// Throws Error with the parse error message ("Unsupported encoding ...") for
// a declared name that resolve() does not know.
Detected detect(std::string_view head);

// Decodes a file's bytes to UTF-8 piece by piece; a character split between
// pieces waits for the next one. A byte order mark is left out.
class Decoder
{
public:
    explicit Decoder(const Encoding &encoding);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // True when the bytes pass unchanged (UTF-8): no need to decode them.
    bool passesThrough() const { return m_encoding.form == Form::Utf8; }
    // Appends the UTF-8 of `bytes` to `out`; `last` says no bytes follow.
    // Throws Error for bytes the encoding does not allow.
    void decode(std::string_view bytes, std::string &out, bool last);

private:
    void decodeUtf16(std::string_view bytes, std::string &out);
    void decodeIconv(std::string_view bytes, std::string &out, bool last);

    Encoding m_encoding;
    std::string m_pending;  // bytes of a character not yet complete
    bool m_started = false; // UTF-16: past the byte order mark
    struct Converter;
    std::unique_ptr<Converter> m_converter;
};

} // namespace orcavix::encoding
