/*
 * Builds and edits an element tree whose nodes, attributes, interned names and text bytes all live
 * in arenas owned by ElementTree and are linked by raw pointers like a DOM. Nodes and attributes
 * sit in std::deque because emplace_back on a deque never moves existing elements, so the links
 * stay valid as the tree grows. Values go into 64 KiB chunks through store(), names into a string
 * set through intern(). Replaced or unlinked data is not freed before the tree is. parse()
 * converts a libxml2 document by copying every name and byte into these arenas.
 */
#include "proposal/xml/element_tree.h"

#include "proposal/xml/xml_document.h"

#include <cstring>

namespace orcavix {

// A linear walk in insertion order; the returned pointer points into the arena and stays valid as
// long as the tree.
const std::string_view *ElementNode::attribute(std::string_view attrName) const
{
    for (const ElementAttribute *a = firstAttribute; a; a = a->next)
        if (a->name == attrName)
            return &a->value;
    return nullptr;
}

ElementNode *ElementNode::firstChildNamed(std::string_view childName) const
{
    for (ElementNode *c = firstChild; c; c = c->next)
        if (c->name == childName)
            return c;
    return nullptr;
}

// Each distinct name is stored once; the view stays valid because unordered_set nodes do not move
// on rehash, so the string and its characters stay put.
std::string_view ElementTree::intern(std::string_view name)
{
    auto it = m_names.find(name);
    if (it == m_names.end())
        it = m_names.emplace(name).first;
    return *it;
}

std::string_view ElementTree::store(std::string_view bytes)
{
    // Empty bytes take no arena space and come back as an empty view.
    if (bytes.empty())
        return {};
    constexpr size_t ChunkSize = 64 * 1024;
    // With 100 bytes left, a 20,000-byte value (over 16 KiB) gets its own chunk and the 100 bytes
    // stay usable; a 500-byte value opens a new 64 KiB chunk and abandons them.
    if (bytes.size() > m_left) {
        // Large values get a chunk of their own; the current one stays open.
        if (bytes.size() > ChunkSize / 4) {
            m_chunks.push_back(std::make_unique<char[]>(bytes.size()));
            std::memcpy(m_chunks.back().get(), bytes.data(), bytes.size());
            return {m_chunks.back().get(), bytes.size()};
        }
        m_chunks.push_back(std::make_unique<char[]>(ChunkSize));
        m_free = m_chunks.back().get();
        m_left = ChunkSize;
    }
    char *out = m_free;
    std::memcpy(out, bytes.data(), bytes.size());
    m_free += bytes.size();
    m_left -= bytes.size();
    return {out, bytes.size()};
}

ElementNode *ElementTree::createElement(std::string_view name)
{
    ElementNode &n = m_nodes.emplace_back();
    n.name = intern(name);
    return &n;
}

void ElementTree::addAttribute(ElementNode *node, std::string_view name, std::string_view value)
{
    // Name and value are taken as given, neither interned nor copied, so callers must pass views
    // this tree already holds.
    ElementAttribute &a = m_attributes.emplace_back();
    a.name = name;
    a.value = value;
    // lastAttribute makes appending constant-time and keeps attributes in insertion order.
    if (node->lastAttribute)
        node->lastAttribute->next = &a;
    else
        node->firstAttribute = &a;
    node->lastAttribute = &a;
}

void ElementTree::setAttribute(ElementNode *node, std::string_view name, std::string_view value)
{
    for (ElementAttribute *a = node->firstAttribute; a; a = a->next)
        if (a->name == name) {
            // The attribute keeps its place in the list; the old value's bytes stay in the arena.
            a->value = store(value);
            return;
        }
    addAttribute(node, intern(name), store(value));
}

void ElementTree::appendText(ElementNode *node, std::string_view text)
{
    if (text.empty())
        return;
    if (node->text.empty()) {
        node->text = store(text);
        return;
    }
    // Texts are joined by storing a fresh copy, so "ab" then "c" gives one view "abc", and the
    // earlier bytes stay unused in the arena.
    std::string joined(node->text);
    joined += text;
    node->text = store(joined);
}

void ElementTree::appendChild(ElementNode *parent, ElementNode *child)
{
    // The child's old parent and siblings are not updated here, so a linked child must be removed
    // first.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->lastChild;
    if (parent->lastChild)
        parent->lastChild->next = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
}

void ElementTree::remove(ElementNode *node)
{
    // A node without a parent is either the root, which is cleared, or already detached, which is
    // left alone.
    ElementNode *p = node->parent;
    if (!p) {
        if (node == m_root)
            m_root = nullptr;
        return;
    }
    if (node->prev)
        node->prev->next = node->next;
    else
        p->firstChild = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        p->lastChild = node->prev;
    // Only the links are cleared: the node keeps its children and stays in the arena, so it can be
    // appended again.
    node->parent = node->next = node->prev = nullptr;
}

ElementNode *ElementTree::deepCopy(const ElementNode *node)
{
    // Names and values are immutable in the arenas: a copy shares them.
    ElementNode *copy = &m_nodes.emplace_back();
    copy->name = node->name;
    // addAttribute does no name lookup and no copying, so the copy keeps the source's attribute
    // order and views.
    for (const ElementAttribute *a = node->firstAttribute; a; a = a->next)
        addAttribute(copy, a->name, a->value);
    copy->text = node->text;
    for (const ElementNode *c = node->firstChild; c; c = c->next)
        appendChild(copy, deepCopy(c));
    return copy;
}

namespace {

ElementNode *convertElement(ElementTree &doc, const xmlNode *element)
{
    ElementNode *n = doc.createElement(xml::localName(element));
    for (const xmlAttr *a = element->properties; a; a = a->next) {
        std::string_view name = xml::localName(reinterpret_cast<const xmlNode *>(a));
        doc.setAttribute(n, name, *xml::attribute(element, name));
    }
    for (const xmlNode *c = element->children; c; c = c->next) {
        // Only elements, text and CDATA are kept, so comments and processing instructions are
        // dropped; adjacent text pieces are joined by appendText.
        if (c->type == XML_ELEMENT_NODE)
            doc.appendChild(n, convertElement(doc, c));
        else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            doc.appendText(n, xml::textContent(c));
    }
    return n;
}

} // namespace

ElementTree ElementTree::parse(std::string_view xmlText, const std::string &name)
{
    xml::DocPtr doc = xml::parseText(xmlText, name);
    ElementTree packet;
    // Every name and byte has been copied into the packet, so none of its views point into the
    // parsed document.
    packet.setRoot(convertElement(packet, xmlDocGetRootElement(doc.get())));
    return packet;
}

} // namespace orcavix
