#pragma once
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orcavix {

struct ElementAttribute
{
    std::string_view name;  // interned by the document
    std::string_view value; // UTF-8, held by the document
    ElementAttribute *next = nullptr;
};

// One element. Nodes, attributes and texts live in their ElementTree's arenas and are linked like a
// DOM: a packet of 100,000 rows must stay small next to the file it came from.
struct ElementNode
{
    std::string_view name;
    ElementAttribute *firstAttribute = nullptr;
    ElementAttribute *lastAttribute = nullptr;
    std::string_view text;
    ElementNode *parent = nullptr;
    ElementNode *firstChild = nullptr;
    ElementNode *lastChild = nullptr;
    ElementNode *next = nullptr;
    ElementNode *prev = nullptr;

    // The attribute's value, or null when absent.
    const std::string_view *attribute(std::string_view attrName) const;
    ElementNode *firstChildNamed(std::string_view childName) const;
};

// A compact element tree: the data packets, and the proposal file being
// written, are built in it.
class ElementTree
{
public:
    ElementTree() = default;
    ElementTree(ElementTree &&) = default;
    ElementTree &operator=(ElementTree &&) = default;

    ElementNode *root() const { return m_root; }
    void setRoot(ElementNode *n) { m_root = n; }
    ElementNode *createElement(std::string_view name);
    void appendChild(ElementNode *parent, ElementNode *child);
    void remove(ElementNode *node);
    ElementNode *deepCopy(const ElementNode *node);
    // Sets an attribute, replacing one of the same name.
    void setAttribute(ElementNode *node, std::string_view name, std::string_view value);
    void appendText(ElementNode *node, std::string_view text);

    // Parses XML text (a mapping document's template): elements, attributes and text.
    static ElementTree parse(std::string_view xmlText, const std::string &name);

private:
    std::string_view intern(std::string_view name);
    std::string_view store(std::string_view bytes);
    void addAttribute(ElementNode *node, std::string_view name, std::string_view value);

    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::deque<ElementNode> m_nodes;
    std::deque<ElementAttribute> m_attributes;
    std::unordered_set<std::string, NameHash, std::equal_to<>> m_names;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    char *m_free = nullptr;
    size_t m_left = 0;
    ElementNode *m_root = nullptr;
};

} // namespace orcavix
