#include "proposal/xml_document.h"

#include "proposal/error.h"

#include <libxml/parser.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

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

// What the internal entities of one document may add, in bytes of copied
// nodes and text, and how deeply they may refer to each other.
constexpr size_t ExpansionBudget = 16u << 20;
constexpr int DepthLimit = 64;

std::string qualifiedName(const xmlChar *prefix, const xmlChar *name)
{
    std::string out;
    if (prefix) {
        out = reinterpret_cast<const char *>(prefix);
        out += ':';
    }
    out += reinterpret_cast<const char *>(name);
    return out;
}

// ---------------------------------------------------------------- defaults

using AttributeDefaults = std::unordered_map<std::string, std::vector<const xmlAttribute *>>;

// The internal subset's default values by element name: attributes declared
// with a default or #FIXED value (the first declaration is binding, and
// libxml2 keeps only that one).
AttributeDefaults declaredDefaults(const xmlDtd *subset)
{
    AttributeDefaults defaults;
    for (const xmlNode *n = subset->children; n; n = n->next) {
        if (n->type != XML_ATTRIBUTE_DECL)
            continue;
        const auto *decl = reinterpret_cast<const xmlAttribute *>(n);
        const bool namespaceDecl = xmlStrEqual(decl->prefix, BAD_CAST "xmlns") ||
                                   (!decl->prefix && xmlStrEqual(decl->name, BAD_CAST "xmlns"));
        if (!decl->defaultValue || !decl->elem || namespaceDecl ||
            decl->def == XML_ATTRIBUTE_REQUIRED || decl->def == XML_ATTRIBUTE_IMPLIED)
            continue;
        defaults[reinterpret_cast<const char *>(decl->elem)].push_back(decl);
    }
    return defaults;
}

bool hasAttribute(const xmlNode *element, const xmlAttribute *decl)
{
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        const xmlChar *prefix = a->ns ? a->ns->prefix : nullptr;
        if (xmlStrEqual(a->name, decl->name) && xmlStrEqual(prefix, decl->prefix))
            return true;
    }
    return false;
}

void supplyDefaults(xmlDoc *doc, xmlNode *element, const AttributeDefaults &defaults)
{
    for (xmlNode *e = element; e; e = e->next) {
        if (e->type != XML_ELEMENT_NODE)
            continue;
        auto found = defaults.find(qualifiedName(e->ns ? e->ns->prefix : nullptr, e->name));
        for (const xmlAttribute *decl :
             found == defaults.end() ? std::vector<const xmlAttribute *>{} : found->second) {
            if (hasAttribute(e, decl))
                continue;
            xmlNs *ns = decl->prefix ? xmlSearchNs(doc, e, decl->prefix) : nullptr;
            // The declared value keeps its references: set as content, they
            // become text and entity references like a written value's.
            if (xmlAttr *a = xmlNewNsProp(e, ns, decl->name, nullptr))
                xmlNodeSetContent(reinterpret_cast<xmlNode *>(a), decl->defaultValue);
        }
        supplyDefaults(doc, e->children, defaults);
    }
}

// ---------------------------------------------------------------- entities

// Bytes a copied node list occupies: its nodes and their text, down to
// the entity references it holds (which are charged when they expand).
size_t copyCost(const xmlNode *n)
{
    size_t cost = 0;
    for (; n; n = n->next) {
        cost += sizeof(xmlNode);
        if (n->type == XML_ENTITY_REF_NODE)
            continue;
        if (n->content)
            cost += std::strlen(reinterpret_cast<const char *>(n->content));
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlAttr *a = n->properties; a; a = a->next)
            cost += sizeof(xmlAttr) + copyCost(a->children);
        cost += copyCost(n->children);
    }
    return cost;
}

[[noreturn]] void expansionTooLarge()
{
    throw Error(parseErrorMessage("entity expansion too large", 0, 0));
}

void expandChildren(xmlNode *parent, size_t &budget, int depth);

// Replaces a reference to an internal entity with a copy of the entity's
// content, itself expanded; other references stay (their text is refused
// where it is read).
void expandReference(xmlNode *ref, size_t &budget, int depth)
{
    auto *ent = reinterpret_cast<xmlEntity *>(ref->children);
    if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY)
        return;
    if (depth >= DepthLimit)
        throw Error(parseErrorMessage("entity references nested too deeply", 0, 0));
    // Built under a holder, so that references in the copy expand in place.
    NodePtr holder(xmlNewDocNode(ref->doc, nullptr, BAD_CAST "expansion", nullptr));
    if (!holder)
        throw Error(parseErrorMessage("out of memory", 0, 0));
    xmlNode *copy = xmlDocCopyNodeList(ref->doc, ent->children);
    const size_t cost = copyCost(copy);
    if (cost > budget) {
        xmlFreeNodeList(copy);
        expansionTooLarge();
    }
    budget -= cost;
    if (copy)
        xmlAddChildList(holder.get(), copy);
    expandChildren(holder.get(), budget, depth + 1);
    for (xmlNode *c = holder->children; c;) {
        xmlNode *next = c->next;
        xmlUnlinkNode(c);
        xmlAddPrevSibling(ref, c);
        c = next;
    }
    xmlUnlinkNode(ref);
    xmlFreeNode(ref);
}

void expandChildren(xmlNode *parent, size_t &budget, int depth)
{
    for (xmlNode *n = parent->children; n;) {
        xmlNode *next = n->next;
        if (n->type == XML_ENTITY_REF_NODE) {
            expandReference(n, budget, depth);
        } else if (n->type == XML_ELEMENT_NODE) {
            for (xmlAttr *a = n->properties; a; a = a->next)
                expandChildren(reinterpret_cast<xmlNode *>(a), budget, depth);
            expandChildren(n, budget, depth);
        }
        n = next;
    }
}

// What the internal subset declares takes effect as an XML processor must
// give it: default attribute values are supplied, and references to internal
// entities are replaced by the entities' content, elements included. Nothing
// external is read. A document without an internal subset is left alone.
void completeDocument(xmlDoc *doc)
{
    const xmlDtd *subset = doc->intSubset;
    if (!subset)
        return;
    if (subset->attributes) {
        const AttributeDefaults defaults = declaredDefaults(subset);
        if (!defaults.empty())
            supplyDefaults(doc, xmlDocGetRootElement(doc), defaults);
    }
    if (subset->entities) {
        size_t budget = ExpansionBudget;
        expandChildren(reinterpret_cast<xmlNode *>(doc), budget, 0);
    }
}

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
    DocPtr doc(read(ctxt.get()));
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
