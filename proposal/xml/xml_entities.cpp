#include "proposal/xml/xml_entities.h"

#include "proposal/base/error.h"
#include "proposal/xml/xml_document.h"
#include "proposal/xml/xml_messages.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace orcavix::xml {

namespace {

// What the internal entities of one document may add, in bytes of copied
// nodes and text; how deeply entities may refer to each other (libxml2's own
// limit) and how deeply elements may nest (libxml2's own limit too, which the
// recursive walks over a tree rely on).
constexpr size_t ExpansionBudget = 16u << 20;
constexpr int EntityDepthLimit = 40;
constexpr int ElementDepthLimit = 256;
// What one element, attribute or reference costs beyond its text.
constexpr size_t NodeCost = sizeof(xmlNode);

const char *const EntitiesTooDeep = reasons::EntitiesTooDeep;
const std::string ElementsTooDeep = elementsTooDeep(ElementDepthLimit);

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
        cost += NodeCost;
        if (n->type == XML_ENTITY_REF_NODE)
            continue;
        if (n->content)
            cost += std::strlen(reinterpret_cast<const char *>(n->content));
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlAttr *a = n->properties; a; a = a->next)
            cost += NodeCost + copyCost(a->children);
        cost += copyCost(n->children);
    }
    return cost;
}

[[noreturn]] void expansionTooLarge()
{
    throw Error(parseErrorMessage(reasons::ExpansionTooLarge, 0, 0));
}

// Where an expansion stands: the budget left, and how deeply entities and
// elements are nested at this point.
struct Expansion
{
    size_t budget = ExpansionBudget;
    int entityDepth = 0;
    int elementDepth = 0;
};

void expandChildren(xmlNode *parent, Expansion &x);

// Replaces a reference to an internal entity with a copy of the entity's
// content, itself expanded; other references stay (their text is refused
// where it is read).
void expandReference(xmlNode *ref, Expansion &x)
{
    auto *ent = reinterpret_cast<xmlEntity *>(ref->children);
    if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY)
        return;
    if (x.entityDepth >= EntityDepthLimit)
        throw Error(parseErrorMessage(EntitiesTooDeep, 0, 0));
    // Built under a holder, so that references in the copy expand in place.
    NodePtr holder(xmlNewDocNode(ref->doc, nullptr, BAD_CAST "expansion", nullptr));
    if (!holder)
        throw Error(parseErrorMessage(reasons::OutOfMemory, 0, 0));
    xmlNode *copy = xmlDocCopyNodeList(ref->doc, ent->children);
    const size_t cost = copyCost(copy);
    if (cost > x.budget) {
        xmlFreeNodeList(copy);
        expansionTooLarge();
    }
    x.budget -= cost;
    if (copy)
        xmlAddChildList(holder.get(), copy);
    ++x.entityDepth;
    expandChildren(holder.get(), x);
    --x.entityDepth;
    for (xmlNode *c = holder->children; c;) {
        xmlNode *next = c->next;
        xmlUnlinkNode(c);
        xmlAddPrevSibling(ref, c);
        c = next;
    }
    xmlUnlinkNode(ref);
    xmlFreeNode(ref);
}

void expandChildren(xmlNode *parent, Expansion &x)
{
    for (xmlNode *n = parent->children; n;) {
        xmlNode *next = n->next;
        if (n->type == XML_ENTITY_REF_NODE) {
            expandReference(n, x);
        } else if (n->type == XML_ELEMENT_NODE) {
            if (x.elementDepth >= ElementDepthLimit)
                throw Error(parseErrorMessage(ElementsTooDeep, 0, 0));
            for (xmlAttr *a = n->properties; a; a = a->next)
                expandChildren(reinterpret_cast<xmlNode *>(a), x);
            ++x.elementDepth;
            expandChildren(n, x);
            --x.elementDepth;
        }
        n = next;
    }
}

} // namespace

// A document without an internal subset is left alone.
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
        Expansion x;
        expandChildren(reinterpret_cast<xmlNode *>(doc), x);
    }
}

// ---------------------------------------------------------------- parse guard

ParseGuard::ParseGuard(xmlParserCtxt *ctxt, bool buildsTree)
    : m_top(ctxt), m_getEntity(ctxt->sax->getEntity), m_startElementNs(ctxt->sax->startElementNs),
      m_buildsTree(buildsTree), m_budget(ExpansionBudget)
{
    // The parses of entity content run in contexts of their own that share
    // the handlers and carry _private over.
    ctxt->_private = this;
    ctxt->sax->getEntity = &ParseGuard::getEntity;
    ctxt->sax->startElementNs = &ParseGuard::startElementNs;
}

void ParseGuard::check() const
{
    if (m_failed)
        throw Error(parseErrorMessage(m_reason, m_line, m_column));
}

void ParseGuard::fail(xmlParserCtxt *ctxt, const std::string &reason)
{
    if (!m_failed) {
        m_failed = true;
        m_reason = reason;
        m_line = m_top->input ? m_top->input->line : 0;
        m_column = m_top->input ? m_top->input->col : 0;
    }
    xmlStopParser(ctxt);
    if (ctxt != m_top)
        xmlStopParser(m_top);
}

size_t ParseGuard::expansionCost(const xmlDoc *doc, const xmlEntity *ent, int depth)
{
    if (auto known = m_costs.find(ent); known != m_costs.end())
        return known->second;
    if (depth >= EntityDepthLimit)
        return SIZE_MAX;
    // The replacement text: its bytes, a node's worth for each tag and each
    // reference (libxml2 works on every one, and reports every one that
    // names no entity), and the expansion of each internal general entity
    // it refers to.
    const std::string_view text = ent->content ? reinterpret_cast<const char *>(ent->content) : "";
    size_t cost = NodeCost + text.size();
    for (size_t i = 0; i < text.size() && cost != SIZE_MAX; ++i) {
        if (text[i] == '<') {
            cost += NodeCost;
        } else if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '#') {
            const size_t end = text.find(';', i);
            if (end == std::string_view::npos)
                break;
            cost += NodeCost;
            const std::string name(text.substr(i + 1, end - i - 1));
            const xmlEntity *inner =
                xmlGetDocEntity(const_cast<xmlDoc *>(doc), BAD_CAST name.c_str());
            if (inner && inner->etype == XML_INTERNAL_GENERAL_ENTITY) {
                const size_t innerCost = expansionCost(doc, inner, depth + 1);
                cost = innerCost > SIZE_MAX - cost ? SIZE_MAX : cost + innerCost;
            }
            i = end;
        }
    }
    if (cost != SIZE_MAX)
        m_costs.emplace(ent, cost);
    return cost;
}

xmlEntityPtr ParseGuard::getEntity(void *ctx, const xmlChar *name)
{
    auto *ctxt = static_cast<xmlParserCtxt *>(ctx);
    auto *guard = static_cast<ParseGuard *>(ctxt->_private);
    xmlEntityPtr ent = guard->m_getEntity(ctx, name);
    // Only the references of the document itself are charged: one met while
    // an entity's content is read is part of the reference to that entity,
    // and a look-up within the DTD (a declaration, a default value) expands
    // nothing here.
    if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY || ctxt != guard->m_top ||
        ctxt->depth > 0 || ctxt->inSubset != 0 || guard->m_failed)
        return ent;
    const size_t cost = guard->expansionCost(ctxt->myDoc, ent, 0);
    if (cost == SIZE_MAX) {
        guard->fail(ctxt, EntitiesTooDeep);
        return nullptr;
    }
    if (cost > guard->m_budget) {
        guard->fail(ctxt, reasons::ExpansionTooLarge);
        return nullptr;
    }
    guard->m_budget -= cost;
    return ent;
}

void ParseGuard::startElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix,
                                const xmlChar *uri, int nbNamespaces, const xmlChar **namespaces,
                                int nbAttributes, int nbDefaulted, const xmlChar **attributes)
{
    auto *ctxt = static_cast<xmlParserCtxt *>(ctx);
    auto *guard = static_cast<ParseGuard *>(ctxt->_private);
    // Both count the open ancestors of the element starting.
    if ((guard->m_buildsTree ? ctxt->nodeNr : ctxt->nameNr) >= ElementDepthLimit) {
        guard->fail(ctxt, ElementsTooDeep);
        return;
    }
    guard->m_startElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                            nbDefaulted, attributes);
}

} // namespace orcavix::xml
