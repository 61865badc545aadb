/*
 * Writes an element tree as XML text, either as a proposal file or as a data packet. writeElement
 * walks the tree depth first, and escape handles each attribute value and each text; Style decides
 * which escapes apply and whether empty elements are shortened. For a file in an encoding other
 * than UTF-8, writeXmlFile opens an iconv converter first and builds the whole text in UTF-8. It
 * then hands that text to convert, which writes each character the target cannot hold as a decimal
 * character reference found through codePoint.
 */
#include "proposal/xml_writer.h"

#include "proposal/error.h"
#include "proposal/text_forms.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace orcavix {

namespace {

// How a tree is written: the proposal file, or a data packet as the table
// engine writes one.
struct Style
{
    bool packet;
};

void escape(std::string &out, std::string_view value, bool attribute, Style style)
{
    // Every byte is handled alone: the bytes of a multi-byte UTF-8 character reach the default
    // case, where isUnwritableControl decides whether '?' replaces them.
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\'':
            out += attribute && style.packet ? "&apos;" : "'";
            break;
        case '\\':
            out += attribute && style.packet ? "&#092;" : "\\";
            break;
        // Written as references so that a reader gets them back as they are.
        case '\r':
            out += style.packet ? "&#013;" : "&#13;";
            break;
        case '\n':
            // In element text a newline or tab stays literal; only attribute values need
            // references, since a reader normalises white space there to spaces.
            out += !attribute ? "\n" : style.packet ? "&#010;" : "&#10;";
            break;
        case '\t':
            out += !attribute ? "\t" : style.packet ? "&#009;" : "&#9;";
            break;
        default:
            out += isUnwritableControl(c) ? '?' : c;
        }
    }
}

void writeElement(std::string &out, const ElementNode *n, Style style)
{
    out += '<';
    out += n->name;
    for (const ElementAttribute *a = n->firstAttribute; a; a = a->next) {
        out += ' ';
        out += a->name;
        out += "=\"";
        escape(out, a->value, true, style);
        out += '"';
    }
    // Only packets shorten an empty element; a file writes it as a start and an end tag.
    if (style.packet && n->text.empty() && !n->firstChild) {
        out += "/>";
        return;
    }
    out += '>';
    // The element's own text is always written ahead of all its children.
    escape(out, n->text, false, style);
    for (const ElementNode *c = n->firstChild; c; c = c->next)
        writeElement(out, c, style);
    out += "</";
    out += n->name;
    out += '>';
}

// Compares after ASCII upper-casing: "utf-8" and "Utf8" match and skip iconv, while "UTF_8" does
// not match and is opened through iconv.
bool isUtf8Name(const std::string &encoding)
{
    std::string upper;
    for (char c : encoding)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper == "UTF-8" || upper == "UTF8";
}

struct IconvCloser
{
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Decodes the UTF-8 character at `p` (valid UTF-8 is assumed, as built here).
unsigned long codePoint(const unsigned char *p, size_t left, size_t &length)
{
    // An ASCII byte, or a lead byte with nothing after it, counts as a one-byte character.
    if (p[0] < 0x80 || left < 2) {
        length = 1;
        return p[0];
    }
    if (p[0] < 0xE0) {
        length = 2;
        return ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    }
    // With fewer bytes left than the lead byte needs, length is cut to what remains, so the caller
    // never steps past the end.
    if (p[0] < 0xF0 || left < 4) {
        length = left < 3 ? left : 3;
        return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (left > 2 ? (p[2] & 0x3Fu) : 0);
    }
    length = 4;
    return ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
}

std::string unknownEncoding(const std::string &encoding)
{
    return "O arquivo de proposta declara a codificação \"" + encoding +
           "\", na qual não pode ser gravado";
}

// Converts UTF-8 text to `encoding`, writing what it cannot hold as references.
std::string convert(const std::string &utf8, const std::string &encoding, iconv_t cd)
{
    std::string out;
    // Starts at half again the input size plus some room; each E2BIG doubles it.
    out.resize(utf8.size() + utf8.size() / 2 + 64);
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    size_t used = 0;
    auto write = [&](char *&src, size_t &srcLeft) {
        while (srcLeft > 0) {
            // dst is recomputed from used on each pass, because the resize may have moved the
            // buffer.
            char *dst = out.data() + used;
            size_t dstLeft = out.size() - used;
            size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            used = out.size() - dstLeft;
            if (r != static_cast<size_t>(-1))
                return 0;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            return errno;
        }
        return 0;
    };
    while (inLeft > 0) {
        int err = write(in, inLeft);
        if (err == 0)
            break;
        // EILSEQ is a character the target cannot hold and EINVAL an incomplete one at the end;
        // both become a reference, and any other error fails the write.
        if (err != EILSEQ && err != EINVAL)
            throw Error(unknownEncoding(encoding));
        size_t length = 1;
        unsigned long cp = codePoint(reinterpret_cast<unsigned char *>(in), inLeft, length);
        // For example, é (C3 A9) gives (0x03<<6)|0x29 = 233 and "&#233;", which is itself
        // converted before the two input bytes are skipped.
        std::string ref = "&#" + std::to_string(cp) + ";";
        char *refIn = ref.data();
        size_t refLeft = ref.size();
        if (write(refIn, refLeft) != 0)
            throw Error(unknownEncoding(encoding));
        in += length;
        inLeft -= length;
    }
    // Flush any shift state (stateful encodings).
    for (;;) {
        char *dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1)) {
            used = out.size() - dstLeft;
            break;
        }
        if (errno != E2BIG)
            break;
        out.resize(out.size() * 2);
    }
    // Trims the buffer to the bytes iconv actually wrote.
    out.resize(used);
    return out;
}

} // namespace

std::string writeXmlFile(const ElementTree &tree, const std::optional<std::string> &encoding)
{
    std::unique_ptr<void, IconvCloser> cd;
    // The converter is opened before any text is built, so an unknown name throws before any work;
    // a UTF-8 name or no name leaves cd empty, and the text is returned as built.
    if (encoding && !isUtf8Name(*encoding)) {
        iconv_t handle = iconv_open(encoding->c_str(), "UTF-8");
        if (handle == reinterpret_cast<iconv_t>(-1))
            throw Error(unknownEncoding(*encoding));
        cd.reset(handle);
    }
    std::string text = "<?xml version=\"1.0\"";
    if (encoding)
        text += " encoding=\"" + *encoding + "\"";
    text += "?>\n";
    if (tree.root())
        writeElement(text, tree.root(), Style{false});
    text += '\n';
    if (!cd)
        return text;
    return convert(text, *encoding, static_cast<iconv_t>(cd.get()));
}

std::string writePacketText(const ElementTree &tree)
{
    // A packet has no encoding declaration and no line breaks, and its text stays UTF-8.
    std::string out = "<?xml version=\"1.0\" standalone=\"yes\"?>";
    if (tree.root())
        writeElement(out, tree.root(), Style{true});
    return out;
}

} // namespace orcavix
