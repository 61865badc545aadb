#pragma once
#include "proposal/base/read_progress.h"

#include <libxml/tree.h>

#include <chrono>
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

// Parses a file from disk: a regular file of at most MaxProposalBytes
// (input_files.h), anything else refused before it is read. What an internal
// DTD subset declares takes effect: default attribute values are supplied,
// internal entities are expanded (elements included), within a budget.
// External entities and DTDs are never loaded, the network never touched.
// With a `waitForSaves` above zero, a save of the file in progress is waited
// for that long (the save's own re-read passes zero: it holds the lock).
// A `progress` is advanced through its parse step as the file is read, and
// its stop ends the wait or the parse. Throws Error with the parse error
// message.
DocPtr parseFile(const std::string &path,
                 std::chrono::milliseconds waitForSaves = std::chrono::milliseconds(0),
                 ReadProgress *progress = nullptr);
// Receives a document's elements as the parser meets them: names local (a
// namespace prefix ignored), values and texts in UTF-8 with every reference
// resolved. A receiver returns false to end the read early, unfinished.
class ElementEvents
{
public:
    struct Attribute
    {
        std::string_view name;
        std::string_view value;
    };
    virtual ~ElementEvents() = default;
    virtual bool startElement(std::string_view name, const Attribute *attributes, size_t count) = 0;
    // Character data and CDATA alike, in pieces as they come.
    virtual bool text(std::string_view chars) = 0;
    virtual bool endElement() = 0;
};

// What streamFile read.
struct StreamedFile
{
    // False when the read ended early: the receiver asked, or the file has
    // a document type declaration, whose entities and defaults only the
    // tree applies (parseFile must read it).
    bool complete = false;
    std::optional<std::string> encoding; // as declaredEncoding gives it
};

// Reads a file as parseFile does (same limits, waits, progress, decoding and
// error messages) without building its tree: its elements go to `events`.
StreamedFile streamFile(const std::string &path, std::chrono::milliseconds waitForSaves,
                        ReadProgress *progress, ElementEvents &events);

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
