#pragma once
#include "proposal/tables/proposal_record.h"

#include <string>
#include <vector>

// Merging the tables' logged changes into the proposal file as it is on disk
// at the moment of a save.
namespace orcavix {

// The names under which failures are reported (cdsLicitacao, cdsItens).
struct MergeTableNames
{
    std::string proposals;
    std::string items;
};

// Applies the change log of `changed` (the tables' content) to `working` (the
// file as re-read now). Modified and deleted rows are found in `working` by
// their old values, fields matched by name; inserted rows are appended. What
// another program changed elsewhere in the file stays. Returns the changes
// that found no row, each naming its row in `changed` by id: they stay
// pending (settleChanges).
std::vector<ReconcileFailure> mergeChanges(const ProposalContent &changed, ProposalContent &working,
                                           const MergeTableNames &tables);

} // namespace orcavix
