/*
 * Implements the platform file calls with POSIX, keeping errno as the ErrorCode and the descriptor
 * in File's intptr_t handle. Reads and writes retry when a signal interrupts them. Opens use
 * O_NONBLOCK so that pipes and devices never stall them. flock's shared and exclusive modes let
 * readers stand aside while a save runs. A save replaces a file by rename and then fsyncs its
 * folder. The user's state folder comes from XDG_STATE_HOME or HOME.
 */
#include "proposal/files/platform_files.h"

#include "proposal/base/error.h"
#include "proposal/files/file_saving.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orcavix::files {

namespace {

ErrorCode lastError()
{
    return static_cast<ErrorCode>(errno);
}

int fdOf(intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

std::string reason(ErrorCode err)
{
    return systemReason(static_cast<int>(err));
}

bool permissionDenied(ErrorCode err)
{
    return err == EACCES || err == EPERM;
}

bool nameTaken(ErrorCode err)
{
    return err == EEXIST;
}

ErrorCode File::writeAll(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fdOf(m_handle), bytes.data() + done, bytes.size() - done);
        // An EINTR failure adds nothing to done and the loop writes the same bytes again.
        if (n < 0 && errno != EINTR)
            return lastError();
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return 0;
}

ErrorCode File::read(char *buffer, size_t size, size_t &got)
{
    for (;;) {
        // A zero return is the end of the file; only EINTR is retried.
        const ssize_t n = ::read(fdOf(m_handle), buffer, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR)
            return lastError();
    }
}

ErrorCode File::endHere()
{
    // The current offset is where the last write ended; ftruncate cuts the file there.
    const off_t end = ::lseek(fdOf(m_handle), 0, SEEK_CUR);
    return end >= 0 && ::ftruncate(fdOf(m_handle), end) == 0 ? 0 : lastError();
}

ErrorCode File::emptyAll()
{
    // Truncating does not move the offset, so the seek back to 0 is what makes the next write
    // start at the beginning.
    return ::ftruncate(fdOf(m_handle), 0) == 0 && ::lseek(fdOf(m_handle), 0, SEEK_SET) == 0
               ? 0
               : lastError();
}

ErrorCode File::flushToDisk()
{
    return ::fsync(fdOf(m_handle)) == 0 ? 0 : lastError();
}

ErrorCode File::close()
{
    if (m_handle == Closed)
        return 0;
    const int fd = fdOf(m_handle);
    // The handle is marked closed before ::close, so even a failing close leaves the File closed
    // and the destructor never closes the descriptor again.
    m_handle = Closed;
    return ::close(fd) == 0 ? 0 : lastError();
}

ErrorCode openExisting(const std::string &path, bool forWriting, File &file)
{
    // O_NONBLOCK: a named pipe without a reader is refused at once (ENXIO)
    // instead of waiting for one; the writes themselves wait as usual.
    const int fd = ::open(path.c_str(),
                          (forWriting ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return lastError();
    // The File owns the descriptor before fcntl runs, so a failure there still has it closed.
    file = File(fd, path);
    const int flags = ::fcntl(fd, F_GETFL);
    // Nonblocking mode was only for the open; clearing it lets later reads and writes wait as
    // usual.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return lastError();
    return 0;
}

ErrorCode openForReading(const std::string &path, File &file, ReadFacts &facts)
{
    // O_NONBLOCK: opening a named pipe without a writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return lastError();
    file = File(fd, path);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return lastError();
    facts.regular = S_ISREG(st.st_mode);
    // A size is kept only for a regular file; anything else reports 0.
    facts.size = facts.regular ? static_cast<uint64_t>(st.st_size) : 0;
    return 0;
}

ShareAttempt tryShareWithReaders(File &file)
{
    // LOCK_NB fails with EWOULDBLOCK while a save holds the exclusive lock; EINTR counts as Busy
    // too, so the caller retries, and any other error means no usable lock.
    if (::flock(fdOf(file.handle()), LOCK_SH | LOCK_NB) == 0)
        return ShareAttempt::Taken;
    return errno == EWOULDBLOCK || errno == EINTR ? ShareAttempt::Busy : ShareAttempt::Unlocked;
}

bool isCurrentFile(intptr_t handle, const std::string &path)
{
    struct stat held
    {
    }, named{};
    // The same device and inode mean the held descriptor and the path name one file; a failed stat
    // counts as replaced.
    return ::fstat(fdOf(handle), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

ErrorCode createNew(const std::string &path, File &file)
{
    // O_EXCL makes an existing name fail with EEXIST, which nameTaken recognises; mode 0600 keeps
    // others out until takePermissions runs.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return lastError();
    file = File(fd, path);
    return 0;
}

ErrorCode removeFile(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : lastError();
}

Facts describe(const std::string &path)
{
    Facts facts;
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    // A file without any write permission is read-only, even for root.
    facts.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // cannotWrite stays 0 when access allows writing, else holds errno.
    if (::access(path.c_str(), W_OK) != 0)
        facts.cannotWrite = lastError();
    facts.links = st.st_nlink;
    facts.size = static_cast<uint64_t>(st.st_size);
    // In nanoseconds: 2 s and 5 ns give 2000000005.
    facts.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // Keeps the permission, setuid, setgid and sticky bits, dropping the file type.
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    return facts;
}

bool takeOwner(File &file, const Facts &old)
{
    const int fd = fdOf(file.handle());
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return false;
    // An owner and group that already match need no fchown, so a process without rights to change
    // owners still succeeds here.
    if (st.st_uid == old.owner && st.st_gid == old.group)
        return true;
    return ::fchown(fd, old.owner, old.group) == 0;
}

ErrorCode takePermissions(File &file, const Facts &old)
{
    return ::fchmod(fdOf(file.handle()), old.mode) == 0 ? 0 : lastError();
}

ErrorCode moveIntoPlace(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return lastError();
    // "/a/b.xml" gives the folder "/a/"; a bare name gives ".".
    const std::string::size_type slash = to.rfind('/');
    syncFolder(slash == std::string::npos ? "." : to.substr(0, slash + 1));
    return 0;
}

void syncFolder(const std::string &dir)
{
    if (!flushesReachDisk())
        return;
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or fsync the folder is ignored; the rename has already succeeded.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

unsigned newFileMode()
{
    // Linux tells the umask without changing it; elsewhere it is read by
    // setting it, and set back at once.
    unsigned mask = 0;
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return 0666 & ~mask;
    }
    const mode_t old = ::umask(022);
    ::umask(old);
    return 0666 & ~static_cast<unsigned>(old);
}

} // namespace orcavix::files

namespace orcavix {

std::string userStateFolder()
{
    namespace fs = std::filesystem;
    // A relative XDG_STATE_HOME is invalid and ignored.
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return (fs::path(state) / "orcavix").string();
    const char *home = std::getenv("HOME");
    // An unset or empty HOME throws rather than build a path under the root folder.
    if (!home || !*home)
        throw Error("A pasta pessoal do usuário (HOME) não está definida");
    return (fs::path(home) / ".local" / "state" / "orcavix").string();
}

} // namespace orcavix
