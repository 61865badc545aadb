#include "proposal/xml/xml_writer.h"

#include "proposal/base/error.h"
#include "proposal/values/text_forms.h"
#include "proposal/xml/encoding.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace orcavix {

namespace {

// How a tree is written: the proposal file, or a data packet as the table
// engine writes one.
struct Style
{
    bool packet;
};

// Which bytes are written other than as themselves.
struct EscapedBytes
{
    bool of[256] = {};
    constexpr EscapedBytes()
    {
        for (int c = 0; c < 0x20; ++c)
            of[c] = true;
        for (unsigned char c : {'&', '<', '>', '"', '\'', '\\'})
            of[c] = true;
    }
};
constexpr EscapedBytes Escaped;

void escape(std::string &out, std::string_view value, bool attribute, Style style)
{
    size_t plain = 0; // start of the characters not yet written
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!Escaped.of[static_cast<unsigned char>(c)])
            continue;
        // Runs of plain characters go out whole: most of a file is such.
        out.append(value.data() + plain, i - plain);
        plain = i + 1;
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
            out += !attribute ? "\n" : style.packet ? "&#010;" : "&#10;";
            break;
        case '\t':
            out += !attribute ? "\t" : style.packet ? "&#009;" : "&#9;";
            break;
        default:
            out += isUnwritableControl(c) ? '?' : c;
        }
    }
    out.append(value.data() + plain, value.size() - plain);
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
    if (style.packet && n->text.empty() && !n->firstChild) {
        out += "/>";
        return;
    }
    out += '>';
    escape(out, n->text, false, style);
    for (const ElementNode *c = n->firstChild; c; c = c->next)
        writeElement(out, c, style);
    out += "</";
    out += n->name;
    out += '>';
}

// About the bytes a tree is written in, escapes aside: the text is
// reserved whole rather than grown through copies.
size_t writtenSize(const ElementNode *n)
{
    size_t size = 2 * n->name.size() + 5 + n->text.size();
    for (const ElementAttribute *a = n->firstAttribute; a; a = a->next)
        size += a->name.size() + a->value.size() + 4;
    for (const ElementNode *c = n->firstChild; c; c = c->next)
        size += writtenSize(c);
    return size;
}

// Reserves the text whole. Filling tens of fresh megabytes page by page
// costs as much as writing them: a large text asks for huge pages.
void reserveWhole(std::string &text, size_t size)
{
    text.reserve(size);
#ifdef __linux__
    constexpr uintptr_t HugePage = 2u << 20;
    if (size < 4 * HugePage)
        return;
    const auto begin = reinterpret_cast<uintptr_t>(text.data());
    const uintptr_t from = (begin + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t to = (begin + text.capacity()) & ~(HugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
}

std::string unknownEncoding(const std::string &encoding)
{
    return "O arquivo de proposta declara a codificação \"" + encoding +
           "\", na qual não pode ser gravado";
}

std::string unreadableEncoding(const std::string &encoding)
{
    return "O arquivo de proposta declara a codificação \"" + encoding +
           "\", na qual o programa não grava: nenhum programa conseguiria ler o arquivo "
           "gravado. Nada foi gravado, e as alterações continuam pendentes";
}

} // namespace

std::string writeXmlFile(const ElementTree &tree, const std::optional<std::string> &encoding)
{
    std::optional<encoding::Encoding> target = encoding::Encoding{};
    if (encoding)
        target = encoding::resolve(*encoding);
    if (!target)
        throw Error(unknownEncoding(*encoding));
    if (!encoding::keepsMarkupReadable(*target))
        throw Error(unreadableEncoding(*encoding));
    std::string text;
    reserveWhole(text, (tree.root() ? writtenSize(tree.root()) : 0) + 64 +
                           (encoding ? encoding->size() : 0));
    text += "<?xml version=\"1.0\"";
    if (encoding)
        text += " encoding=\"" + *encoding + "\"";
    text += "?>\n";
    if (tree.root())
        writeElement(text, tree.root(), Style{false});
    text += '\n';
    if (target->form == encoding::Form::Utf8)
        return text;
    return encoding::encode(*target, text);
}

std::string writePacketText(const ElementTree &tree)
{
    std::string out = "<?xml version=\"1.0\" standalone=\"yes\"?>";
    if (tree.root())
        writeElement(out, tree.root(), Style{true});
    return out;
}

} // namespace orcavix
