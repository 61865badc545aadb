#include "proposal/file_saving.h"

#include "proposal/error.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

// The file a save writes (a symbolic link's target, so the link stays) and
// the permissions a new file gets.
struct SaveTarget
{
    std::string path;
    bool exists = false;
    mode_t mode = 0644;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 1;
};

// Refuses, before anything is written, a file that is not a regular one or
// that may not be written.
SaveTarget saveTarget(const std::string &path)
{
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    SaveTarget t{target.string()};
    struct stat st
    {
    };
    if (::stat(t.path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            saveFailed(path, "não é um arquivo comum");
        // A file without any write permission is read-only, even for root.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            saveFailed(path, "o arquivo é somente leitura");
        if (::access(t.path.c_str(), W_OK) != 0)
            saveFailed(path, systemReason(errno));
        t.exists = true;
        t.mode = st.st_mode & 07777;
        t.owner = st.st_uid;
        t.group = st.st_gid;
        t.links = st.st_nlink;
    }
    return t;
}

// Makes a rename in `dir` durable.
void syncDirectory(const fs::path &dir)
{
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Copies the file's content into `fd`; 0 or the error number.
int copyContent(const std::string &from, int fd)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    std::array<char, 64 * 1024> buffer;
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            break;
        }
        if ((err = writeFully(fd, {buffer.data(), static_cast<size_t>(n)})) != 0)
            break;
    }
    ::close(in);
    return err;
}

// The old content of the file, copied into the user's state folder and
// flushed; the copy's path. Nothing is changed when this fails.
std::string keepCopy(const std::string &path, const std::string &targetPath)
{
    const fs::path folder = userStateFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        saveFailed(path, "não foi possível criar a pasta \"" + folder.string() +
                             "\" para guardar uma cópia do arquivo (" + systemReason(ec.value()) +
                             ")");
    const fs::path name = fs::path(targetPath).filename();
    const std::string extension = name.extension().string();
    std::string copy = (folder / (name.stem().string() + ".XXXXXX" + extension)).string();
    const int fd = ::mkstemps(copy.data(), static_cast<int>(extension.size()));
    if (fd < 0)
        saveFailed(path, "não foi possível guardar uma cópia do arquivo em \"" + folder.string() +
                             "\" (" + systemReason(errno) + ")");
    int err = copyContent(targetPath, fd);
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(copy.c_str());
        saveFailed(path, "não foi possível guardar uma cópia do arquivo em \"" + copy + "\" (" +
                             systemReason(err) + ")");
    }
    syncDirectory(folder);
    return copy;
}

void rewriteTarget(const std::string &path, const SaveTarget &target, const std::string &bytes)
{
    const std::string copy = keepCopy(path, target.path);
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        // Nothing was written: the copy is not needed.
        const int err = errno;
        ::unlink(copy.c_str());
        saveFailed(path, systemReason(err));
    }
    int err = writeFully(fd, bytes);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        throw Error(cannotWrite(path, systemReason(err)) +
                    ". O conteúdo anterior do arquivo está guardado em \"" + copy + "\"");
    ::unlink(copy.c_str());
}

// Gives the new file the old one's owner and group; false when this
// process may not.
bool keepOwner(int fd, const SaveTarget &target)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid == target.owner && st.st_gid == target.group)
        return true;
    return ::fchown(fd, target.owner, target.group) == 0;
}

// Whether `entry` is the temporary file of a save of `name` (made by
// mkstemp from ".<name>.saving-XXXXXX").
bool isSaveLeftover(const std::string &entry, const std::string &name)
{
    const std::string prefix = "." + name + ".saving-";
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix))
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the temporary files that saves of the file killed midway left in
// its folder; what cannot be removed stays.
void removeLeftovers(const fs::path &dir, const std::string &name)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &entry = it->path();
        std::error_code typeError;
        if (isSaveLeftover(entry.filename().string(), name) &&
            fs::is_regular_file(fs::symlink_status(entry, typeError)))
            ::unlink(entry.c_str());
    }
}

} // namespace

int writeFully(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return 0;
}

std::string userStateFolder()
{
    // A relative XDG_STATE_HOME is invalid and ignored.
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return (fs::path(state) / "orcavix").string();
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        throw Error("A pasta pessoal do usuário (HOME) não está definida");
    return (fs::path(home) / ".local" / "state" / "orcavix").string();
}

void rewriteInPlace(const std::string &path, const std::string &bytes)
{
    rewriteTarget(path, saveTarget(path), bytes);
}

void replaceFileAtomically(const std::string &path, const std::string &bytes, const SaveLock &lock)
{
    const SaveTarget target = saveTarget(path);
    fs::path dir = fs::path(target.path).parent_path();
    if (dir.empty())
        dir = ".";
    // A folder that refuses new files or the rename may still hold a file
    // open to writing (a shared folder, a file handed over to write).
    auto refusedByFolder = [&target](int err) {
        return target.exists && (err == EACCES || err == EPERM);
    };
    // A new file would leave the other names of the file (hard links) with
    // the old content.
    if (target.exists && target.links > 1)
        return rewriteTarget(path, target, bytes);
    const std::string name = fs::path(target.path).filename().string();
    if (lock.held())
        removeLeftovers(dir, name);
    std::string tmp = (dir / ("." + name + ".saving-XXXXXX")).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        const int err = errno;
        if (refusedByFolder(err))
            return rewriteTarget(path, target, bytes);
        saveFailed(path, systemReason(err));
    }
    // A new file whose owner would not be the old one's: the file is
    // rewritten where it is instead, so that its owner keeps it.
    if (target.exists && !keepOwner(fd, target)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return rewriteTarget(path, target, bytes);
    }
    int err = writeFully(fd, bytes);
    if (err == 0 && ::fchmod(fd, target.mode) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    const bool written = err == 0;
    if (written && ::rename(tmp.c_str(), target.path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        if (written && refusedByFolder(err))
            return rewriteTarget(path, target, bytes);
        saveFailed(path, systemReason(err));
    }
    syncDirectory(dir);
}

} // namespace orcavix
