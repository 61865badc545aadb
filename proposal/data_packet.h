#pragma once
#include "proposal_record.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orcavix {

// One element of a data packet. Nodes live in their PacketDocument's arena
// and are linked like a DOM.
struct PacketNode
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes; // UTF-8 values
    std::string text;
    PacketNode *parent = nullptr;
    PacketNode *firstChild = nullptr;
    PacketNode *lastChild = nullptr;
    PacketNode *next = nullptr;
    PacketNode *prev = nullptr;

    const std::string *attribute(std::string_view attrName) const;
    void setAttribute(std::string_view attrName, std::string value);
    PacketNode *firstChildNamed(std::string_view childName) const;
};

// The data packet: the XML form in which a table pair's whole content travels
// between the exchange and the table engine, held as a compact tree.
class PacketDocument
{
public:
    PacketDocument() = default;
    PacketDocument(PacketDocument &&) = default;
    PacketDocument &operator=(PacketDocument &&) = default;

    PacketNode *root() const { return m_root; }
    void setRoot(PacketNode *n) { m_root = n; }
    PacketNode *createElement(std::string_view name);
    void appendChild(PacketNode *parent, PacketNode *child);
    void remove(PacketNode *node);
    PacketNode *deepCopy(const PacketNode *node);

    // Parses packet text (the read template): elements, attributes and text.
    static PacketDocument parse(std::string_view xmlText, const std::string &name);
    // The packet as text: declaration with standalone="yes" and the engine's
    // escaping inside attribute values.
    std::string toText() const;

private:
    std::deque<PacketNode> m_nodes;
    PacketNode *m_root = nullptr;
};

// The table engine's side: fields from the first METADATA, records from the
// first ROWDATA, each value converted by the file's reading rules.
PairData readPacket(const PacketDocument &packet);
// A table pair's content as a data packet (null values have no attribute).
PacketDocument writePacket(const PairData &data);

} // namespace orcavix
