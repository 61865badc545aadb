#pragma once
#include "proposal/base/read_progress.h"
#include "proposal/tables/proposal_record.h"

#include <chrono>
#include <optional>
#include <string>

// Reading a proposal file through the read mapping into table content.
namespace orcavix {

struct ProposalRead
{
    ProposalContent data;
    std::optional<std::string> encoding; // declared by the file
};

// The file through the mapping document at `mappingPath`: streamed into the
// tables where the mapping fills rows of fields and the file declares no DTD,
// otherwise through the file's tree and the data packet. The file's errors
// come first, then the mapping's.
ProposalRead readProposal(const std::string &file, const std::string &mappingPath,
                          std::chrono::milliseconds waitForSaves, ReadProgress *progress = nullptr);

// Through the file's tree and the data packet, the way every file and
// mapping is read.
ProposalRead readProposalThroughTree(const std::string &file, const std::string &mappingPath,
                                     std::chrono::milliseconds waitForSaves,
                                     ReadProgress *progress = nullptr);

// Streamed only: nothing when the mapping or the file needs the tree.
std::optional<ProposalRead> readProposalStreamed(const std::string &file,
                                                 const std::string &mappingPath,
                                                 std::chrono::milliseconds waitForSaves,
                                                 ReadProgress *progress = nullptr);

} // namespace orcavix
