#pragma once
#include "proposal/tables/proposal_record.h"
#include "proposal/xml/element_tree.h"

namespace orcavix {

// The table engine's side: fields from the first METADATA, records from the
// first ROWDATA, each value converted by the file's reading rules.
ProposalContent readPacket(const ElementTree &packet);
// A table pair's content as a data packet (null values have no attribute).
ElementTree writePacket(const ProposalContent &data);

} // namespace orcavix
