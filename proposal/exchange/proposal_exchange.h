#pragma once
#include "proposal/base/read_progress.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/save_lock.h"
#include "proposal/tables/table_pair.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orcavix {

inline constexpr const char *ReadMappingName = "xml_to_datapacket2.xtr";
inline constexpr const char *WriteMappingName = "datapacket_to_xml2.xtr";

// What a save did.
struct SaveResult
{
    bool written = false;                      // the proposal file was rewritten
    std::vector<ReconcileFailure> failures;    // changes that stay pending
    std::optional<std::string> reconcileError; // the error a reconcile hook raised, to show
};

// Connects a table pair to a proposal file through the two mapping documents,
// which are read from disk at every load and save.
class XMLTransformProvider
{
public:
    std::string transformReadFile;  // TransformRead.TransformationFile
    std::string transformWriteFile; // TransformWrite.TransformationFile
    std::string xmlDataFile;        // XMLDataFile
    // How long a save waits while another program saves the same file.
    std::chrono::milliseconds saveWait = SaveLock::DefaultWait;
    // How long a load waits while another program saves the file, so that
    // it never reads the file half-written.
    std::chrono::milliseconds readWait = std::chrono::seconds(60);

    // Points the provider at the mapping documents in `directory` and at `file`.
    void configure(const std::string &directory, const std::string &file);

    // Writes each mapping document missing from `directory` from the copy
    // carried inside the program; existing files are never touched.
    static void ensureMappingDocuments(const std::string &directory);

    // Load sequence: the file through the read mapping into table content.
    // Safe on a worker thread (it touches nothing but the files); a
    // `progress` is advanced as it goes, and a stop asked of it ends the read
    // with Error(ReadProgress::stoppedMessage()).
    ProposalContent read(ReadProgress *progress = nullptr) const;
    // Closes the pair and opens it with the file's content (stays closed on error).
    void open(TablePair &pair) const;

    // Save sequence: finishes edits; when changes are logged, re-reads the
    // file, merges the changes, rewrites the whole file (replacing it only
    // once the new one is complete) and reports the changes that failed
    // through the tables' reconcile hooks. Another program's save of the
    // same file is waited for (saveWait), never interleaved. Throws on
    // exchange errors, with every change still pending and the file untouched.
    SaveResult applyUpdates(TablePair &pair) const;

    // Builds the proposal file's bytes for table content (declaration included).
    std::string writeText(const ProposalContent &data,
                          const std::optional<std::string> &encoding) const;

private:
    void checkSettings() const;
};

// Puts a kept copy of a proposal file back (restoreKeptCopy); what the file
// holds now is kept in turn when it parses as a document.
void restoreKeptProposal(const KeptCopy &copy);

} // namespace orcavix
