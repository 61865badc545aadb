#pragma once
#include "proposal/tables/proposal_record.h"
#include "proposal/xml/element_tree.h"

namespace orcavix {

// The table engine's side: fields from the first METADATA, records from the
// first ROWDATA, each value converted by the file's reading rules.
ProposalContent readPacket(const ElementTree &packet);
// A row attribute's text (null when absent) as the field holds it.
Value convertValue(const FieldDef &def, const std::string_view *text);
// A value as a row attribute holds it (not null).
std::string attributeText(const FieldDef &def, const Value &v);
// A table pair's content as a data packet (null values have no attribute).
ElementTree writePacket(const ProposalContent &data);

} // namespace orcavix
