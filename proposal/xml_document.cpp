#include "xml_document.h"

#include "error.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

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

// Outside input: no network, no DTD loading, no entity substitution, no
// size limits lifted. libxml2 still guards against entity amplification.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

} // namespace

DocPtr parseText(std::string_view text, const std::string &name)
{
    xmlInitParser();
    ErrorCollector errors;
    ScopedErrorHandler scope(errors);
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw Error(parseErrorMessage("out of memory", 0, 0));
    if (text.size() > static_cast<size_t>(INT32_MAX))
        throw Error(parseErrorMessage("file too large", 0, 0));
    DocPtr doc(xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()),
                                 name.c_str(), nullptr, ParseOptions));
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
    return doc;
}

DocPtr parseFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int err = errno;
        throw Error(parseErrorMessage(
            "Cannot open file \"" + path + "\": " + std::strerror(err ? err : ENOENT), 0, 0));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw Error(parseErrorMessage("Cannot read file \"" + path + "\"", 0, 0));
    return parseText(bytes, path);
}

namespace {

constexpr size_t ExpansionBudget = 16u << 20;
constexpr int DepthLimit = 64;

void collectText(const xmlNode *node, std::string &out, size_t &budget, int depth)
{
    if (depth > DepthLimit)
        throw Error(parseErrorMessage("entity references nested too deeply", 0, 0));
    for (const xmlNode *n = node; n; n = n->next) {
        switch (n->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (n->content) {
                size_t len = std::strlen(reinterpret_cast<const char *>(n->content));
                if (depth > 0) {
                    if (len > budget)
                        throw Error(parseErrorMessage("entity expansion too large", 0, 0));
                    budget -= len;
                }
                out.append(reinterpret_cast<const char *>(n->content), len);
            }
            break;
        case XML_ELEMENT_NODE:
            collectText(n->children, out, budget, depth);
            break;
        case XML_ENTITY_REF_NODE: {
            auto *ent = reinterpret_cast<const xmlEntity *>(n->children);
            if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY)
                throw Error(parseErrorMessage(
                    "reference to the external entity '" + std::string(localName(n)) +
                        "' is not allowed",
                    n->line, 0));
            collectText(ent->children, out, budget, depth + 1);
            break;
        }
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
    size_t budget = ExpansionBudget;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        if (node->content)
            out = reinterpret_cast<const char *>(node->content);
        return out;
    }
    collectText(node->children, out, budget, 0);
    return out;
}

std::optional<std::string> attribute(const xmlNode *element, std::string_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return std::nullopt;
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        if (localName(reinterpret_cast<const xmlNode *>(a)) == name) {
            std::string out;
            size_t budget = ExpansionBudget;
            collectText(a->children, out, budget, 0);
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

std::string serializeRoot(xmlDoc *doc, const std::string &encoding)
{
    const std::string enc = encoding.empty() ? std::string("UTF-8") : encoding;
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(enc.c_str());
    if (!handler)
        throw Error("O arquivo de proposta declara a codificação \"" + enc +
                    "\", na qual não pode ser gravado");
    xmlCharEncCloseFunc(handler);
    struct BufferDeleter
    {
        void operator()(xmlBuffer *b) const { xmlBufferFree(b); }
    };
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    if (!buffer)
        throw Error("Memória insuficiente para gravar o arquivo de proposta");
    // libxml2 escapes every non-ASCII character of attribute values unless
    // the document itself names its encoding.
    if (doc->encoding)
        xmlFree(const_cast<xmlChar *>(doc->encoding));
    doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>(enc.c_str()));
    xmlSaveCtxtPtr save =
        xmlSaveToBuffer(buffer.get(), enc.c_str(), XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
    if (!save)
        throw Error("O arquivo de proposta não pode ser gravado na codificação \"" + enc + "\"");
    long written = xmlSaveTree(save, xmlDocGetRootElement(doc));
    int closed = xmlSaveClose(save);
    if (written < 0 || closed < 0)
        throw Error("O arquivo de proposta não pôde ser convertido para a codificação \"" + enc + "\"");
    return std::string(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

} // namespace orcavix::xml
