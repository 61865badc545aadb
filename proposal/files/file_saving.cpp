// Saving the proposal file: the same steps on every system, which only
// differ in the calls of platform_files.h.
#include "proposal/files/file_saving.h"

#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"
#include "proposal/files/input_files.h"
#include "proposal/files/platform_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>

namespace orcavix {

namespace fs = std::filesystem;

namespace {

using files::ErrorCode;

std::string cannotWrite(const std::string &path, const std::string &why)
{
    return "Não foi possível gravar o arquivo de proposta \"" + path + "\": " + why;
}

// Why a std::filesystem call failed: its errors are the C library's or the
// system's own.
std::string reasonOf(const std::error_code &ec)
{
    return ec.category() == std::generic_category()
               ? systemReason(ec.value())
               : files::reason(static_cast<ErrorCode>(ec.value()));
}

[[noreturn]] void saveFailed(const std::string &path, const std::string &why)
{
    throw Error(cannotWrite(path, why));
}

// The file a save writes (a symbolic link's target, so the link stays).
struct SaveTarget
{
    std::string path;
    files::Facts facts;
};

// Refuses, before anything is written, a file that is not a regular one or
// that may not be written.
SaveTarget saveTarget(const std::string &path)
{
    std::error_code ec;
    fs::path target = utf8Path(path);
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    SaveTarget t{utf8String(target), {}};
    t.facts = files::describe(t.path);
    if (t.facts.exists) {
        if (!t.facts.regular)
            saveFailed(path, "não é um arquivo comum");
        if (t.facts.readOnly)
            saveFailed(path, "o arquivo é somente leitura");
        if (t.facts.cannotWrite != 0)
            saveFailed(path, files::reason(t.facts.cannotWrite));
    }
    return t;
}

// Letters and digits, as the temporary names of saves have them.
constexpr std::string_view NameLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t RandomLetters = 6;

// A new file named `prefix`, six random letters or digits and `suffix` in
// `dir`, open for writing; its path in `made`.
ErrorCode createUnique(const fs::path &dir, const std::string &prefix, const std::string &suffix,
                       std::string &made, files::File &file)
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, NameLetters.size() - 1);
    ErrorCode err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (size_t i = 0; i < RandomLetters; ++i)
            name += NameLetters[pick(random)];
        made = utf8String(dir / utf8Path(name + suffix));
        err = files::createNew(made, file);
        if (!files::nameTaken(err))
            return err;
    }
    return err;
}

// Copies the file's content into `out`.
ErrorCode copyContent(const std::string &from, files::File &out)
{
    files::File in;
    if (const ErrorCode err = files::openExisting(from, false, in))
        return err;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        size_t got = 0;
        if (const ErrorCode err = in.read(buffer.data(), buffer.size(), got))
            return err;
        if (got == 0)
            return 0;
        if (const ErrorCode err = out.write({buffer.data(), got}))
            return err;
    }
}

// Flushes and closes a file that was written; the first error.
ErrorCode finish(files::File &file, ErrorCode err)
{
    if (err == 0)
        err = file.flush();
    const ErrorCode closed = file.close();
    return err != 0 ? err : closed;
}

// The record beside a kept copy: which file it was kept from, and that
// file's size and time of last write then.
constexpr std::string_view RecordSuffix = ".origem";
constexpr std::string_view RecordHeader = "orcavix-copia 1";

std::string recordOf(const std::string &copy)
{
    return copy + std::string(RecordSuffix);
}

// The path a file is known by in the records: absolute, links resolved.
std::string recordedPath(const std::string &path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(utf8Path(path), ec), ec);
    return utf8String(ec ? utf8Path(path) : p);
}

// The old content of the file, copied into the user's state folder and
// flushed, with its record; the copy's path. Nothing is changed when this
// fails.
std::string keepCopy(const std::string &path, const std::string &targetPath,
                     const files::Facts &facts)
{
    const fs::path folder = utf8Path(userStateFolder());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        saveFailed(path, "não foi possível criar a pasta \"" + utf8String(folder) +
                             "\" para guardar uma cópia do arquivo (" + reasonOf(ec) + ")");
    const fs::path name = utf8Path(targetPath).filename();
    std::string copy;
    files::File out;
    ErrorCode err = createUnique(folder, utf8String(name.stem()) + ".",
                                 utf8String(name.extension()), copy, out);
    if (err != 0)
        saveFailed(path, "não foi possível guardar uma cópia do arquivo em \"" +
                             utf8String(folder) + "\" (" + files::reason(err) + ")");
    err = finish(out, copyContent(targetPath, out));
    if (err == 0) {
        files::File record;
        err = files::createNew(recordOf(copy), record);
        if (err == 0)
            err = finish(record,
                         record.write(std::string(RecordHeader) + "\n" + recordedPath(targetPath) +
                                      "\n" + std::to_string(facts.size) + "\n" +
                                      std::to_string(facts.modified) + "\n"));
    }
    if (err != 0) {
        files::removeFile(recordOf(copy));
        files::removeFile(copy);
        saveFailed(path, "não foi possível guardar uma cópia do arquivo em \"" + copy + "\" (" +
                             files::reason(err) + ")");
    }
    files::syncFolder(utf8String(folder));
    return copy;
}

void removeCopy(const std::string &copy)
{
    files::removeFile(recordOf(copy));
    files::removeFile(copy);
}

// Empties the file, then writes `bytes` into it and flushes: cut short at any
// byte, it can only hold the start of a document, which never loads, and
// never the new bytes followed by the tail of the old ones.
ErrorCode writeOver(const std::string &targetPath, const std::string_view bytes)
{
    files::File file;
    if (const ErrorCode err = files::openExisting(targetPath, true, file))
        return err;
    ErrorCode err = file.empty();
    if (err == 0)
        err = file.flush();
    if (err == 0)
        err = file.write(bytes);
    return finish(file, err);
}

void rewriteTarget(const std::string &path, const SaveTarget &target, const std::string &bytes)
{
    {
        // Refused before the copy is made: nothing to put back then.
        files::File probe;
        if (const ErrorCode err = files::openExisting(target.path, true, probe))
            saveFailed(path, files::reason(err));
    }
    const std::string copy = keepCopy(path, target.path, target.facts);
    const ErrorCode err = writeOver(target.path, bytes);
    if (err == 0) {
        removeCopy(copy);
        return;
    }
    // The program still runs: it puts the old content back itself.
    std::string old;
    try {
        old = readInputFile(copy, MaxProposalBytes, "a cópia");
    } catch (const Error &) {
        old.clear();
    }
    if (!old.empty() || target.facts.size == 0) {
        if (writeOver(target.path, old) == 0) {
            removeCopy(copy);
            throw Error(cannotWrite(path, files::reason(err)) +
                        ". O arquivo foi restaurado com o conteúdo anterior");
        }
    }
    throw Error(cannotWrite(path, files::reason(err)) +
                ". O conteúdo anterior do arquivo está guardado em \"" + copy + "\"");
}

// The start of the temporary name of a save of the file `name`.
std::string savingPrefix(const std::string &name)
{
    return "." + name + ".saving-";
}

// Whether `entry` is the temporary file of a save of `name`.
bool isSaveLeftover(const std::string &entry, const std::string &name)
{
    const std::string prefix = savingPrefix(name);
    return entry.size() == prefix.size() + RandomLetters && entry.starts_with(prefix) &&
           entry.find_first_not_of(NameLetters, prefix.size()) == std::string::npos;
}

// Removes the temporary files that saves of the file killed midway left in
// its folder; what cannot be removed stays.
void removeLeftovers(const fs::path &dir, const std::string &name)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &entry = it->path();
        std::error_code typeError;
        if (isSaveLeftover(utf8String(entry.filename()), name) &&
            fs::is_regular_file(fs::symlink_status(entry, typeError)))
            files::removeFile(utf8String(entry));
    }
}

} // namespace

void rewriteInPlace(const std::string &path, const std::string &bytes)
{
    rewriteTarget(path, saveTarget(path), bytes);
}

void replaceFileAtomically(const std::string &path, const std::string &bytes, const SaveLock &lock)
{
    const SaveTarget target = saveTarget(path);
    const bool exists = target.facts.exists;
    fs::path dir = utf8Path(target.path).parent_path();
    if (dir.empty())
        dir = ".";
    // A folder that refuses new files or the rename may still hold a file
    // open to writing (a shared folder, a file handed over to write).
    auto refusedByFolder = [exists](ErrorCode err) {
        return exists && files::permissionDenied(err);
    };
    // A new file would leave the other names of the file (hard links) with
    // the old content.
    if (exists && target.facts.links > 1)
        return rewriteTarget(path, target, bytes);
    const std::string name = utf8String(utf8Path(target.path).filename());
    if (lock.held())
        removeLeftovers(dir, name);
    std::string tmp;
    files::File file;
    ErrorCode err = createUnique(dir, savingPrefix(name), "", tmp, file);
    if (err != 0) {
        if (refusedByFolder(err))
            return rewriteTarget(path, target, bytes);
        saveFailed(path, files::reason(err));
    }
    // A new file whose owner would not be the old one's: the file is
    // rewritten where it is instead, so that its owner keeps it.
    if (exists && !files::takeOwner(file, target.facts)) {
        file.close();
        files::removeFile(tmp);
        return rewriteTarget(path, target, bytes);
    }
    err = file.write(bytes);
    if (err == 0)
        err = files::takePermissions(file, target.facts);
    err = finish(file, err);
    const bool written = err == 0;
    if (written)
        err = files::moveIntoPlace(tmp, target.path);
    if (err != 0) {
        files::removeFile(tmp);
        if (written && refusedByFolder(err))
            return rewriteTarget(path, target, bytes);
        saveFailed(path, files::reason(err));
    }
}

namespace {

// The kept copies named in the records of the state folder, of every file.
std::vector<KeptCopy> allKeptCopies()
{
    std::vector<KeptCopy> copies;
    std::string folder;
    try {
        folder = userStateFolder();
    } catch (const Error &) {
        return copies; // no folder, no copies
    }
    std::error_code ec;
    for (fs::directory_iterator it(utf8Path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string record = utf8String(it->path());
        if (!record.ends_with(RecordSuffix))
            continue;
        std::string text;
        try {
            text = readInputFile(record, MaxSmallFileBytes, "o registro da cópia");
        } catch (const Error &) {
            continue;
        }
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (lines.size() < 4 || lines[0] != RecordHeader)
            continue;
        KeptCopy copy;
        copy.copyPath = record.substr(0, record.size() - RecordSuffix.size());
        copy.filePath = lines[1];
        try {
            copy.size = std::stoull(lines[2]);
            copy.modified = std::stoll(lines[3]);
        } catch (const std::exception &) {
            continue;
        }
        if (files::describe(copy.copyPath).exists)
            copies.push_back(std::move(copy));
        else
            files::removeFile(record); // its copy is gone
    }
    return copies;
}

} // namespace

std::vector<KeptCopy> keptCopiesOf(const std::string &path)
{
    const std::string file = recordedPath(path);
    const files::Facts now = files::describe(file);
    std::vector<KeptCopy> found;
    for (KeptCopy &copy : allKeptCopies()) {
        if (copy.filePath != file)
            continue;
        // The file as it was when the copy was kept: the write never began,
        // and the copy says nothing the file does not.
        if (now.exists && now.size == copy.size && now.modified == copy.modified) {
            removeCopy(copy.copyPath);
            continue;
        }
        found.push_back(std::move(copy));
    }
    // The newest first: the copy of the last save that did not end.
    auto keptAt = [](const KeptCopy &c) {
        std::error_code ec;
        return fs::last_write_time(utf8Path(c.copyPath), ec);
    };
    std::stable_sort(found.begin(), found.end(),
                     [&](const KeptCopy &a, const KeptCopy &b) { return keptAt(a) > keptAt(b); });
    return found;
}

void forgetKeptCopies(const std::string &path)
{
    const std::string file = recordedPath(path);
    for (const KeptCopy &copy : allKeptCopies())
        if (copy.filePath == file)
            removeCopy(copy.copyPath);
}

void restoreKeptCopy(const KeptCopy &copy,
                     const std::function<bool(const std::string &path)> &isDocument)
{
    const std::string bytes = readInputFile(copy.copyPath, MaxProposalBytes, "a cópia guardada");
    const SaveLock lock(copy.filePath, SaveLock::DefaultWait);
    // What the file holds now is kept in turn when it is a document of its
    // own (a later save, say); a half-written file is worth nothing.
    const files::Facts facts = files::describe(copy.filePath);
    if (facts.exists && facts.regular && isDocument(copy.filePath))
        keepCopy(copy.filePath, copy.filePath, facts);
    replaceFileAtomically(copy.filePath, bytes, lock);
    removeCopy(copy.copyPath);
}

std::string keptCopyNotice(const KeptCopy &copy)
{
    return "Existe uma cópia da proposta guardada antes de uma gravação interrompida em \"" +
           copy.copyPath + "\"";
}

std::string keptCopyNotice(const std::string &path)
{
    const std::vector<KeptCopy> copies = keptCopiesOf(path);
    return copies.empty() ? std::string() : keptCopyNotice(copies.front());
}

void writeOutputFile(const std::string &path, std::string_view bytes, const std::string &what,
                     OutputAccess access)
{
    auto failed = [&](const std::string &why) {
        throw Error("Não foi possível gravar " + what + " \"" + path + "\": " + why);
    };
    files::Facts facts = files::describe(path);
    if (facts.exists && !facts.regular) {
        // A device or a pipe the user named (standard output, say): written
        // straight, every write checked.
        files::File out;
        ErrorCode err = files::openExisting(path, true, out);
        if (err == 0)
            err = out.write(bytes);
        if (const ErrorCode closed = out.close(); err == 0)
            err = closed;
        if (err != 0)
            failed(files::reason(err));
        return;
    }
    if (facts.exists && facts.readOnly)
        failed("o arquivo é somente leitura");
    if (access == OutputAccess::OwnerOnly)
        facts.mode = files::OwnerOnlyMode;
    else if (!facts.exists)
        facts.mode = files::newFileMode();
    fs::path dir = utf8Path(path).parent_path();
    if (dir.empty())
        dir = ".";
    const std::string name = utf8String(utf8Path(path).filename());
    std::string tmp;
    files::File file;
    ErrorCode err = createUnique(dir, savingPrefix(name), "", tmp, file);
    if (err != 0)
        failed(files::reason(err));
    err = file.write(bytes);
    if (err == 0)
        err = files::takePermissions(file, facts);
    err = finish(file, err);
    if (err == 0)
        err = files::moveIntoPlace(tmp, path);
    if (err != 0) {
        files::removeFile(tmp);
        failed(files::reason(err));
    }
}

} // namespace orcavix
