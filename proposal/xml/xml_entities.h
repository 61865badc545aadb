#pragma once
#include <libxml/parser.h>

#include <string>
#include <unordered_map>

// What a document's internal DTD subset declares, taken into effect within
// limits of our own: a proposal file is outside input, parsed with libxml2's
// size limits lifted so that long texts load.
namespace orcavix::xml {

// Watches one parse (installed on its context before it starts): every
// reference to an internal entity is charged with the size its expansion
// would have, against one budget for the document, and entities may refer
// to each other and elements nest only so deeply. The first limit passed
// stops the parse.
class ParseGuard
{
public:
    // A parse that builds no tree (streamFile) tells the depth by the
    // parser's own element stack: the tree builder's stays empty.
    explicit ParseGuard(xmlParserCtxt *ctxt, bool buildsTree = true);
    ParseGuard(const ParseGuard &) = delete;
    ParseGuard &operator=(const ParseGuard &) = delete;

    // Throws Error with the parse error message when a limit stopped the parse.
    void check() const;

    // The guard of a parse, from its context; what the parse's own handlers
    // need travels in `handlerData` (the guard holds the context's _private).
    static ParseGuard *of(xmlParserCtxt *ctxt) { return static_cast<ParseGuard *>(ctxt->_private); }
    void *handlerData = nullptr;

private:
    static xmlEntityPtr getEntity(void *ctx, const xmlChar *name);
    static void startElementNs(void *ctx, const xmlChar *localname, const xmlChar *prefix,
                               const xmlChar *uri, int nbNamespaces, const xmlChar **namespaces,
                               int nbAttributes, int nbDefaulted, const xmlChar **attributes);
    void fail(xmlParserCtxt *ctxt, const std::string &reason);
    // Bytes the entity's expansion holds, markup counted at the size of a node.
    size_t expansionCost(const xmlDoc *doc, const xmlEntity *ent, int depth);

    xmlParserCtxt *m_top;
    getEntitySAXFunc m_getEntity;
    startElementNsSAX2Func m_startElementNs;
    bool m_buildsTree;
    size_t m_budget;
    std::unordered_map<const xmlEntity *, size_t> m_costs;
    bool m_failed = false;
    std::string m_reason;
    int m_line = 0;
    int m_column = 0;
};

// After a parse: default attribute values the internal subset declares are
// supplied where absent, and references to internal entities are replaced by
// the entities' content, elements included (within the same kind of
// limits). References to external entities stay, unread.
void completeDocument(xmlDoc *doc);

} // namespace orcavix::xml
