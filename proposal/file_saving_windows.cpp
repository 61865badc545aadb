// Saving the proposal file on Windows. The same promise as elsewhere: the
// file is only ever replaced by a complete new one, written beside it and
// flushed to disk first. ReplaceFileW keeps what the old file had (its
// permissions, attributes and creation time); a file with other names, or
// in a folder that refuses new files, is rewritten in place with a copy of
// its old content kept until the new one is on disk.
#include "proposal/file_saving.h"

#include "proposal/error.h"
#include "proposal/utf8_path.h"
#include "proposal/windows_errors.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace orcavix {

namespace fs = std::filesystem;

namespace {

std::string cannotWrite(const std::string &path, const std::string &why)
{
    return "Não foi possível gravar o arquivo de proposta \"" + path + "\": " + why;
}

[[noreturn]] void saveFailed(const std::string &path, const std::string &why)
{
    throw Error(cannotWrite(path, why));
}

struct HandleCloser
{
    void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openHandle(const fs::path &path, DWORD access, DWORD disposition)
{
    HANDLE h =
        ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

// Writes every byte and flushes them to disk; 0 or the Windows error code.
DWORD writeAndFlush(HANDLE h, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr))
            return ::GetLastError();
        done += written;
    }
    if (!::SetEndOfFile(h) || !::FlushFileBuffers(h))
        return ::GetLastError();
    return 0;
}

// The file a save writes (a symbolic link's target, so the link stays).
struct SaveTarget
{
    fs::path path;
    bool exists = false;
    DWORD links = 1;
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
    SaveTarget t{target};
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return t;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        saveFailed(path, "não é um arquivo comum");
    if (attributes & FILE_ATTRIBUTE_READONLY)
        saveFailed(path, "o arquivo é somente leitura");
    Handle h = openHandle(target, GENERIC_WRITE, OPEN_EXISTING);
    if (!h)
        saveFailed(path, windowsReason(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h.get(), &info))
        t.links = info.nNumberOfLinks;
    t.exists = true;
    return t;
}

// A new file named `stem` and six random letters or digits `suffix` in
// `dir`, open for writing; its path. Nothing and the error code when none
// could be made.
Handle createUnique(const fs::path &dir, const std::string &stem, const std::string &suffix,
                    fs::path &made, DWORD &error)
{
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof Letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i)
            name += Letters[pick(random)];
        made = dir / utf8Path(name + suffix);
        if (Handle h = openHandle(made, GENERIC_WRITE, CREATE_NEW))
            return h;
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return nullptr;
    }
    return nullptr;
}

// The old content of the file, copied into the user's state folder and
// flushed; the copy's path. Nothing is changed when this fails.
fs::path keepCopy(const std::string &path, const fs::path &target)
{
    const fs::path folder = utf8Path(userStateFolder());
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        saveFailed(path, "não foi possível criar a pasta \"" + utf8String(folder) +
                             "\" para guardar uma cópia do arquivo");
    const fs::path name = target.filename();
    fs::path copy;
    DWORD err = 0;
    Handle out = createUnique(folder, utf8String(name.stem()) + ".", utf8String(name.extension()),
                              copy, err);
    if (!out)
        saveFailed(path, "não foi possível guardar uma cópia do arquivo em \"" +
                             utf8String(folder) + "\" (" + windowsReason(err) + ")");
    // CopyFileW would not flush; read and write it ourselves.
    std::string old;
    if (Handle in = openHandle(target, GENERIC_READ, OPEN_EXISTING)) {
        char buffer[64 * 1024];
        for (DWORD n = 0;; old.append(buffer, n)) {
            if (!::ReadFile(in.get(), buffer, sizeof buffer, &n, nullptr)) {
                err = ::GetLastError();
                break;
            }
            if (n == 0)
                break;
        }
    } else {
        err = ::GetLastError();
    }
    if (err == 0)
        err = writeAndFlush(out.get(), old);
    out.reset();
    if (err != 0) {
        ::DeleteFileW(copy.c_str());
        saveFailed(path, "não foi possível guardar uma cópia do arquivo em \"" + utf8String(copy) +
                             "\" (" + windowsReason(err) + ")");
    }
    return copy;
}

void rewriteTarget(const std::string &path, const SaveTarget &target, const std::string &bytes)
{
    const fs::path copy = keepCopy(path, target.path);
    Handle h = openHandle(target.path, GENERIC_WRITE, OPEN_EXISTING);
    if (!h) {
        // Nothing was written: the copy is not needed.
        const DWORD err = ::GetLastError();
        ::DeleteFileW(copy.c_str());
        saveFailed(path, windowsReason(err));
    }
    const DWORD err = writeAndFlush(h.get(), bytes);
    h.reset();
    if (err != 0)
        throw Error(cannotWrite(path, windowsReason(err)) +
                    ". O conteúdo anterior do arquivo está guardado em \"" + utf8String(copy) +
                    "\"");
    ::DeleteFileW(copy.c_str());
}

// Puts the complete file `tmp` in the place of `target`; 0 or the error.
DWORD moveIntoPlace(const fs::path &tmp, const SaveTarget &target)
{
    constexpr DWORD MoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!target.exists)
        return ::MoveFileExW(tmp.c_str(), target.path.c_str(), MoveFlags) ? 0 : ::GetLastError();
    if (::ReplaceFileW(target.path.c_str(), tmp.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                       nullptr))
        return 0;
    const DWORD err = ::GetLastError();
    // Refused by the folder or held open by another program: the old file
    // is untouched.
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ||
        err == ERROR_LOCK_VIOLATION || err == ERROR_UNABLE_TO_REMOVE_REPLACED)
        return err;
    // Other file systems (and ERROR_UNABLE_TO_MOVE_REPLACEMENT, where the old
    // file may already be gone): a plain rename over it.
    return ::MoveFileExW(tmp.c_str(), target.path.c_str(), MoveFlags) ? 0 : ::GetLastError();
}

} // namespace

int writeFully(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const unsigned chunk =
            static_cast<unsigned>(std::min<size_t>(bytes.size() - done, 1u << 30));
        const int n = ::_write(fd, bytes.data() + done, chunk);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return 0;
}

std::string userStateFolder()
{
    const wchar_t *local = ::_wgetenv(L"LOCALAPPDATA");
    if (!local || !*local)
        throw Error("A pasta de dados locais do usuário (LOCALAPPDATA) não está definida");
    return utf8String(fs::path(local) / "orcavix");
}

void rewriteInPlace(const std::string &path, const std::string &bytes)
{
    rewriteTarget(path, saveTarget(path), bytes);
}

void replaceFileAtomically(const std::string &path, const std::string &bytes)
{
    const SaveTarget target = saveTarget(path);
    // A new file would leave the other names of the file (hard links) with
    // the old content.
    if (target.exists && target.links > 1)
        return rewriteTarget(path, target, bytes);
    fs::path dir = target.path.parent_path();
    if (dir.empty())
        dir = ".";
    // A folder that refuses new files or the rename may still hold a file
    // open to writing.
    auto refusedByFolder = [&target](DWORD err) {
        return target.exists && err == ERROR_ACCESS_DENIED;
    };
    fs::path tmp;
    DWORD err = 0;
    Handle h =
        createUnique(dir, "." + utf8String(target.path.filename()) + ".saving-", "", tmp, err);
    if (!h) {
        if (refusedByFolder(err))
            return rewriteTarget(path, target, bytes);
        saveFailed(path, windowsReason(err));
    }
    err = writeAndFlush(h.get(), bytes);
    h.reset();
    const bool written = err == 0;
    if (written)
        err = moveIntoPlace(tmp, target);
    if (err != 0) {
        ::DeleteFileW(tmp.c_str());
        if (written && refusedByFolder(err))
            return rewriteTarget(path, target, bytes);
        saveFailed(path, windowsReason(err));
    }
}

} // namespace orcavix
