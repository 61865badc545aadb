#include "proposal/xml_document.h"

#include "proposal/error.h"
#include "proposal/xml_entities.h"

#include <libxml/parser.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace orcavix::xml {

std::string parseErrorMessage(std::string_view reason, int line, int column)
{
    std::string msg = "XML Parse Error:\n\rReason: ";
    msg += reason;
    msg += "\n\r";
    if (line > 0)
        msg += "Error on line " + std::to_string(line) + ", position " + std::to_string(column);
    return msg;
}

namespace {

// Collects the first error of a parse; libxml2 reports several for one fault,
// and the first names the place the user must look at.
struct ErrorCollector
{
    bool seen = false;
    std::string reason;
    int line = 0;
    int column = 0;

    static void handler(void *self, xmlErrorPtr err)
    {
        auto *c = static_cast<ErrorCollector *>(self);
        if (c->seen || !err || err->level < XML_ERR_ERROR)
            return;
        c->seen = true;
        c->reason = err->message ? err->message : "unknown error";
        while (!c->reason.empty() && (c->reason.back() == '\n' || c->reason.back() == ' '))
            c->reason.pop_back();
        c->line = err->line;
        c->column = err->int2;
    }
};

// Installs the collector for this thread for the lifetime of the object.
class ScopedErrorHandler
{
public:
    explicit ScopedErrorHandler(ErrorCollector &c)
    {
        xmlSetStructuredErrorFunc(&c, &ErrorCollector::handler);
    }
    ~ScopedErrorHandler() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    ScopedErrorHandler(const ScopedErrorHandler &) = delete;
    ScopedErrorHandler &operator=(const ScopedErrorHandler &) = delete;
};

struct CtxtDeleter
{
    void operator()(xmlParserCtxt *c) const { xmlFreeParserCtxt(c); }
};

// Outside input: no network, no DTD loading, no entity substitution. Texts
// may be long (a description of any size): libxml2's size limits are lifted,
// and with them its guard against entity amplification and deep nesting,
// which ParseGuard takes over.
constexpr int ParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;

} // namespace

namespace {

// Runs one parse with our options and turns its first error into the message.
template <class Read> DocPtr parseWith(Read &&read)
{
    xmlInitParser();
    ErrorCollector errors;
    ScopedErrorHandler scope(errors);
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw Error(parseErrorMessage("out of memory", 0, 0));
    ParseGuard guard(ctxt.get());
    DocPtr doc(read(ctxt.get()));
    guard.check();
    if (!doc || !ctxt->wellFormed || errors.seen) {
        if (!errors.seen) {
            const xmlError &last = ctxt->lastError;
            errors.reason = last.message ? last.message : "the document is not well-formed";
            while (!errors.reason.empty() && errors.reason.back() == '\n')
                errors.reason.pop_back();
            errors.line = last.line;
            errors.column = last.int2;
        }
        throw Error(parseErrorMessage(errors.reason, errors.line, errors.column));
    }
    if (!xmlDocGetRootElement(doc.get()))
        throw Error(parseErrorMessage("Document is empty", 1, 1));
    completeDocument(doc.get());
    return doc;
}

struct FileInput
{
    FILE *file;
    bool failed = false;
    int error = 0;

    static int read(void *self, char *buffer, int len)
    {
        auto *in = static_cast<FileInput *>(self);
        size_t n = std::fread(buffer, 1, static_cast<size_t>(len), in->file);
        if (n == 0 && std::ferror(in->file)) {
            in->failed = true;
            in->error = errno;
            return -1;
        }
        return static_cast<int>(n);
    }
    static int close(void *) { return 0; }
};

} // namespace

DocPtr parseText(std::string_view text, const std::string &name)
{
    if (text.size() > static_cast<size_t>(INT32_MAX))
        throw Error(parseErrorMessage("file too large", 0, 0));
    return parseWith([&](xmlParserCtxt *ctxt) {
        return xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), name.c_str(),
                                 nullptr, ParseOptions);
    });
}

DocPtr parseFile(const std::string &path)
{
    // Streamed in small pieces: the file's bytes are never held whole next
    // to the tree.
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        int err = errno;
        throw Error(parseErrorMessage(
            "Cannot open file \"" + path + "\": " + std::strerror(err ? err : ENOENT), 0, 0));
    }
    FileInput input{file.get()};
    DocPtr doc;
    try {
        doc = parseWith([&](xmlParserCtxt *ctxt) {
            return xmlCtxtReadIO(ctxt, &FileInput::read, &FileInput::close, &input, path.c_str(),
                                 nullptr, ParseOptions);
        });
    } catch (const Error &) {
        if (input.failed)
            throw Error(parseErrorMessage("Cannot read file \"" + path + "\": " +
                                              std::strerror(input.error ? input.error : EIO),
                                          0, 0));
        throw;
    }
    return doc;
}

namespace {

// Internal entities are expanded when the document is parsed: a reference
// left in the tree is to an external entity, never read.
void collectText(const xmlNode *node, std::string &out)
{
    for (const xmlNode *n = node; n; n = n->next) {
        switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (n->content)
                out.append(reinterpret_cast<const char *>(n->content));
            break;
        case XML_ELEMENT_NODE:
            collectText(n->children, out);
            break;
        case XML_ENTITY_REF_NODE:
            throw Error(parseErrorMessage("reference to the external entity '" +
                                              std::string(localName(n)) + "' is not allowed",
                                          n->line, 0));
        default:
            break;
        }
    }
}

} // namespace

std::string textContent(const xmlNode *node)
{
    std::string out;
    if (!node)
        return out;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content)
            out = reinterpret_cast<const char *>(node->content);
        return out;
    }
    collectText(node->children, out);
    return out;
}

std::optional<std::string> attribute(const xmlNode *element, std::string_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        if (localName(reinterpret_cast<const xmlNode *>(a)) == name) {
            std::string out;
            collectText(a->children, out);
            return out;
        }
    }
    return std::nullopt;
}

std::optional<std::string> declaredEncoding(const xmlDoc *doc)
{
    // libxml2 keeps the declared name as written; without a declaration
    // (version unset by one) there is none.
    if (!doc || !doc->encoding)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(doc->encoding));
}

} // namespace orcavix::xml
