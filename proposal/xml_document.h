#pragma once
#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A thin layer over libxml2: owned documents, parsing with our error
// message, text content without unbounded entity expansion, serialising.
namespace orcavix::xml {

struct DocDeleter
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

struct NodeDeleter
{
    void operator()(xmlNode *n) const { xmlFreeNode(n); }
};
using NodePtr = std::unique_ptr<xmlNode, NodeDeleter>;

// The largest file the program reads. A load holds about six times the
// file's size at its peak (libxml2's tree of the file, then the data packet
// beside it); a proposal of 100,000 items is some 64 MiB. 256 MiB leaves
// room for four times that, or for long descriptions, and loads within
// about 1.6 GiB, which an ordinary computer has. A larger file is refused
// before anything of it is read.
inline constexpr uint64_t MaxFileBytes = 256ull * 1024 * 1024;

// "XML Parse Error:" message as the user sees it.
std::string parseErrorMessage(std::string_view reason, int line, int column);

// Parses a file from disk. What an internal DTD subset declares takes effect:
// default attribute values are supplied, internal entities are expanded
// (elements included), within a budget. External entities and DTDs are never
// loaded, the network never touched. Throws Error with the parse error message.
DocPtr parseFile(const std::string &path);
// Parses text held in memory; `name` is only used in messages.
DocPtr parseText(std::string_view text, const std::string &name);

// Local name of an element or attribute (a namespace prefix is ignored).
inline std::string_view localName(const xmlNode *n)
{
    return n && n->name ? std::string_view(reinterpret_cast<const char *>(n->name))
                        : std::string_view();
}

// All character data inside a node (UTF-8); a reference to an external
// entity is refused.
std::string textContent(const xmlNode *node);
// Value of the attribute with this local name, if present.
std::optional<std::string> attribute(const xmlNode *element, std::string_view name);

// The encoding named in the document's XML declaration, as written there.
std::optional<std::string> declaredEncoding(const xmlDoc *doc);

} // namespace orcavix::xml
