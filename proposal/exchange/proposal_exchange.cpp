/*
 * Connects a table pair to a proposal file on disk through two mapping documents: the read mapping
 * turns the file into table content, and the write mapping turns content back into file bytes. A
 * save finishes pending edits and then, under a save lock, re-reads the file, merges the pair's
 * logged changes into it, and replaces the file. Merge failures are then sent to the tables'
 * reconcile hooks.
 */
#include "proposal/exchange/proposal_exchange.h"

#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"
#include "proposal/exchange/change_merge.h"
#include "proposal/exchange/data_packet.h"
#include "proposal/exchange/mapping_document.h"
#include "proposal/exchange/proposal_reading.h"
#include "proposal/files/file_creation.h"
#include "proposal/files/file_saving.h"
#include "proposal/xml/xml_document.h"
#include "proposal/xml/xml_writer.h"
#include "resources/embedded.h"

#include <filesystem>

namespace orcavix {

namespace fs = std::filesystem;

// The two mapping documents always carry fixed names inside `directory`; the data file path is
// stored as given.
void XMLTransformProvider::configure(const std::string &directory, const std::string &file)
{
    const fs::path dir = utf8Path(directory);
    transformReadFile = utf8String(dir / ReadMappingName);
    transformWriteFile = utf8String(dir / WriteMappingName);
    xmlDataFile = file;
}

void XMLTransformProvider::ensureMappingDocuments(const std::string &directory)
{
    // Each fixed file name is paired with the copy of that document embedded in the program.
    const std::pair<const char *, std::string_view> documents[] = {
        {ReadMappingName, embedded::xml_to_datapacket2},
        {WriteMappingName, embedded::datapacket_to_xml2},
    };
    for (const auto &[name, bytes] : documents)
        createFileOnce(utf8String(utf8Path(directory) / name), bytes);
}

void XMLTransformProvider::checkSettings() const
{
    // Settings are checked before any file is opened or locked.
    if (xmlDataFile.empty())
        throw Error("Nenhum arquivo de proposta foi informado");
    if (transformReadFile.empty() || transformWriteFile.empty())
        throw Error("Os arquivos de transformação não foram informados");
}

ProposalContent XMLTransformProvider::read(ReadProgress *progress) const
{
    checkSettings();
    // Only the content is kept; the file's encoding, which a save needs, is dropped here.
    return readProposal(xmlDataFile, transformReadFile, readWait, progress).data;
}

void XMLTransformProvider::open(TablePair &pair) const
{
    pair.close();
    ProposalContent data = read();
    pair.open(std::move(data));
}

std::string XMLTransformProvider::writeText(const ProposalContent &data,
                                            const std::optional<std::string> &encoding) const
{
    // The content is fed to the write mapping in place, with no intermediate packet built.
    MappingDocument mapping = MappingDocument::load(transformWriteFile);
    ElementTree file = mapping.toFile(data);
    return writeXmlFile(file, encoding);
}

SaveResult XMLTransformProvider::applyUpdates(TablePair &pair) const
{
    pair.finishEdits();
    SaveResult result;
    // With nothing logged, nothing is locked, read or written, and the result reports written as
    // false.
    if (pair.header().changeCount() == 0 && pair.items().changeCount() == 0)
        return result;
    checkSettings();

    std::vector<ReconcileFailure> failures;
    {
        // From the re-read to the replace, no other program saves this
        // file: each save merges into what the one before it wrote.
        const SaveLock lock(xmlDataFile, saveWait);
        // This save holds the lock: it reads without waiting for itself.
        ProposalRead working =
            readProposal(xmlDataFile, transformReadFile, std::chrono::milliseconds(0));
        failures =
            mergeChanges(pair.data(), working.data, {pair.header().name(), pair.items().name()});
        std::string text = writeText(working.data, working.encoding);
        // The content is no longer needed once the text exists, so its memory is freed before the
        // replace.
        working.data = ProposalContent{};
        replaceFileAtomically(xmlDataFile, text, lock);
    }
    // Reached only when the replace returned without throwing.
    result.written = true;
    // A copy kept by an earlier save that did not end is older than this.
    forgetKeptCopies(xmlDataFile);

    // Committed only after the file was replaced, so a throw before this point leaves every change
    // pending.
    pair.commitChanges(failures);
    result.failures = std::move(failures);
    // Failures are reported one by one until a hook raises: that error is
    // the one shown, and it ends the reporting.
    for (const ReconcileFailure &f : result.failures) {
        // A failure whose table name is not the items table's is sent to the header.
        Table &table = f.tableName == pair.items().name() ? pair.items() : pair.header();
        if (!table.onReconcileError)
            continue;
        try {
            table.onReconcileError(f.message);
        } catch (const Error &e) {
            result.reconcileError = e.what();
            break;
        }
    }
    return result;
}

void restoreKeptProposal(const KeptCopy &copy)
{
    // A path counts as a document when parsing it raises no Error.
    restoreKeptCopy(copy, [](const std::string &path) {
        try {
            xml::parseFile(path);
            return true;
        } catch (const Error &) {
            return false;
        }
    });
}

} // namespace orcavix
