#pragma once
#include "proposal/tables/proposal_record.h"
#include "proposal/xml/element_tree.h"
#include "proposal/xml/xml_document.h"

#include <string>
#include <string_view>
#include <vector>

namespace orcavix {

// A path of a mapping rule: element names separated by "\", the last one
// possibly "@attribute".
struct MappingPath
{
    std::vector<std::string> names;
    std::string attribute; // without "@"; empty for an element path
    bool isAttribute() const { return !attribute.empty(); }
    static MappingPath parse(std::string_view text);
};

struct MappingRule
{
    enum class Kind { Select, SelectEach };
    Kind kind = Kind::Select;
    MappingPath from;
    MappingPath dest;
    std::vector<MappingRule> children; // SelectEach only
};

// A mapping document: the rules of its Transform and the destination
// template of its Skeleton.
class MappingDocument
{
public:
    // Reads and checks a mapping document on disk.
    static MappingDocument load(const std::string &path);
    static MappingDocument fromText(std::string_view text, const std::string &name);

    const std::vector<MappingRule> &rules() const { return m_rules; }
    // The destination template (UTF-8 XML text).
    const std::string &skeleton() const { return m_skeleton; }
    const std::string &direction() const { return m_direction; }

    // Applies the rules to a proposal file, giving a data packet; a
    // `progress` is advanced through its mapping step.
    ElementTree toPacket(const xmlDoc *source, ReadProgress *progress = nullptr) const;
    // Applies the rules to a data packet, giving the proposal file's tree.
    ElementTree toFile(const ElementTree &packet) const;
    // The same for the data packet of table content (writePacket), read
    // where it stands instead of built.
    ElementTree toFile(const ProposalContent &data) const;

private:
    static MappingDocument fromDocument(const xmlDoc *doc, const std::string &name);
    std::vector<MappingRule> m_rules;
    std::string m_skeleton;
    std::string m_direction;
};

} // namespace orcavix
