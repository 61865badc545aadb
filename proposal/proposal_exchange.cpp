/*
 * Reads and writes a proposal file through two mapping documents, one from the file's XML to a
 * data packet and one back. configure sets the three paths, and ensureMappingDocuments puts the
 * embedded mappings in a folder when they are absent. A save re-reads the file, merges the pair's
 * pending changes into that copy, writes it in the original declared encoding, replaces the file
 * in one step, then commits the pair and reports unmatched rows.
 */
#include "proposal/proposal_exchange.h"

#include "proposal/data_packet.h"
#include "proposal/error.h"
#include "proposal/mapping_document.h"
#include "proposal/xml_document.h"
#include "proposal/xml_writer.h"
#include "resources/embedded.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orcavix {

namespace fs = std::filesystem;

void XMLTransformProvider::configure(const std::string &directory, const std::string &file)
{
    const fs::path dir(directory);
    transformReadFile = (dir / ReadMappingName).string();
    transformWriteFile = (dir / WriteMappingName).string();
    xmlDataFile = file;
}

void XMLTransformProvider::ensureMappingDocuments(const std::string &directory)
{
    const std::pair<const char *, std::string_view> documents[] = {
        {ReadMappingName, embedded::xml_to_datapacket2},
        {WriteMappingName, embedded::datapacket_to_xml2},
    };
    for (const auto &[name, bytes] : documents) {
        const std::string path = (fs::path(directory) / name).string();
        std::error_code ec;
        // Any existing entry, even a dangling symlink, is kept as it is; symlink_status does not
        // follow the link.
        if (fs::exists(fs::symlink_status(path, ec)))
            continue;
        // Written whole under a temporary name, then linked into place:
        // another program starting at the same moment never reads half a
        // document, and an existing one is never replaced.
        std::string tmp = path + ".XXXXXX";
        int fd = ::mkstemp(tmp.data());
        if (fd < 0)
            throw Error("Cannot create file \"" + path + "\". " + std::strerror(errno));
        size_t done = 0;
        int err = 0;
        // write may store fewer bytes than asked, hence the loop. EINTR retries, and any other
        // error stops it.
        while (done < bytes.size() && err == 0) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno != EINTR)
                err = errno;
            else if (n > 0)
                done += static_cast<size_t>(n);
        }
        // mkstemp creates the file readable only by its owner; 0644 lets other users read the
        // mapping. Only the first error is kept.
        if (::fchmod(fd, 0644) != 0 && err == 0)
            err = errno;
        if (::close(fd) != 0 && err == 0)
            err = errno;
        // EEXIST means another process placed the document first. That is not an error, and the
        // temporary file is then removed.
        if (err == 0 && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
            // Without hard links (some network or FAT folders) a rename does:
            // whoever comes second writes the same bytes.
            if ((errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) &&
                ::rename(tmp.c_str(), path.c_str()) == 0)
                continue;
            err = errno;
        }
        ::unlink(tmp.c_str());
        if (err != 0)
            throw Error("Cannot create file \"" + path + "\". " + std::strerror(err));
    }
}

void XMLTransformProvider::checkSettings() const
{
    if (xmlDataFile.empty())
        throw Error("XMLDataFile must be specified");
    if (transformReadFile.empty() || transformWriteFile.empty())
        throw Error("TransformationFile must be specified");
}

namespace {

struct ReadResult
{
    PairData data;
    std::optional<std::string> encoding;
};

ReadResult readWithMapping(const std::string &file, const std::string &mappingPath)
{
    // The proposal file first: its error wins when both are faulty.
    xml::DocPtr doc = xml::parseFile(file);
    MappingDocument mapping = MappingDocument::load(mappingPath);
    ReadResult r;
    // The declared encoding is kept so the save writes the file back in the same encoding.
    r.encoding = xml::declaredEncoding(doc.get());
    ElementTree packet = mapping.toPacket(doc.get());
    doc.reset(); // the source is no longer needed: keep the peak low
    r.data = readPacket(packet);
    return r;
}

} // namespace

PairData XMLTransformProvider::read() const
{
    checkSettings();
    return readWithMapping(xmlDataFile, transformReadFile).data;
}

void XMLTransformProvider::open(TablePair &pair) const
{
    // Closing first means a failed read leaves the pair closed rather than holding the old data.
    pair.close();
    PairData data = read();
    pair.open(std::move(data));
}

std::string XMLTransformProvider::writeText(const PairData &data,
                                            const std::optional<std::string> &encoding) const
{
    MappingDocument mapping = MappingDocument::load(transformWriteFile);
    ElementTree file = mapping.toFile(writePacket(data));
    return writeXmlFile(file, encoding);
}

SaveResult XMLTransformProvider::applyUpdates(TablePair &pair) const
{
    // Unfinished edits are posted or cancelled first, so they count as changes.
    pair.finishEdits();
    SaveResult result;
    if (pair.header().changeCount() == 0 && pair.items().changeCount() == 0)
        return result;
    checkSettings();

    // The file is read again, so changes made by another program since it was opened survive; only
    // this pair's own changes go on top.
    ReadResult working = readWithMapping(xmlDataFile, transformReadFile);
    TablePair::MergeResult merge = pair.mergeChangesInto(working.data);
    std::string text = writeText(working.data, working.encoding);
    working.data = PairData{};
    replaceFileAtomically(xmlDataFile, text);
    result.written = true;

    // Commit comes only after the file is in place. If the write throws, every change stays
    // pending for the next save.
    pair.commitChanges(merge.failedRows);
    result.failures = std::move(merge.failures);
    // Failures are reported one by one until a hook raises: that error is
    // the one shown, and it ends the reporting.
    for (const ReconcileFailure &f : result.failures) {
        // A failure naming the item table goes to it; any other goes to the header table.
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

void replaceFileAtomically(const std::string &path, const std::string &bytes)
{
    std::error_code ec;
    fs::path target(path);
    // A symlinked path is resolved so the rename replaces the target file, not the link. If
    // resolving fails, the link path is used as is.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    const std::string targetPath = target.string();
    auto fail = [&](const std::string &why) {
        throw Error("Não foi possível gravar o arquivo de proposta \"" + path + "\": " + why);
    };

    struct stat st
    {
    };
    mode_t mode = 0644;
    // An existing file's permission bits, such as 0640, are given to the new file; a file that
    // does not exist yet gets 0644.
    if (::stat(targetPath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            fail("não é um arquivo comum");
        // A file without any write permission is read-only, even for root.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            fail("o arquivo é somente leitura");
        // access tests the real user's permission, so a file this process may not write is refused
        // before anything is created.
        if (::access(targetPath.c_str(), W_OK) != 0)
            fail(std::strerror(errno));
        mode = st.st_mode & 07777;
    }

    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    // The temporary file sits in the same folder, hidden by a leading dot, so the rename stays on
    // one file system; report.txt gets .report.txt.saving-XXXXXX.
    std::string tmpl = (dir / ("." + target.filename().string() + ".saving-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        fail(std::strerror(errno));
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        fail(std::strerror(err));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fchmod(fd, mode) != 0)
        abandon(errno);
    // fsync comes before rename; otherwise a crash could leave the new name pointing at incomplete
    // data.
    if (::fsync(fd) != 0)
        abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        fail(std::strerror(err));
    }
    // rename replaces the target in one step: readers see either the whole old file or the whole
    // new one.
    if (::rename(tmpl.c_str(), targetPath.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        fail(std::strerror(err));
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace orcavix
