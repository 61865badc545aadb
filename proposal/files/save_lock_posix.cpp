// The save lock on POSIX systems: flock() on the proposal file itself.
// flock belongs to the open file, not to the process, so the save's own
// reads of the file (which open and close it again) never drop it; it needs
// no lock file, so it works in folders that refuse new files too. A save
// replaces the file by a new one: a waiter that gets the lock of the
// replaced file takes the new one's instead.
#include "proposal/files/save_lock.h"

#include "proposal/files/platform_files.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orcavix {

SaveLock::Attempt SaveLock::attempt(const std::string &path, intptr_t &held)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Attempt::Unlocked; // the re-read says what is wrong with the file
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (files::isCurrentFile(fd, path)) {
            held = fd;
            return Attempt::Taken;
        }
        ::close(fd);
        return Attempt::Replaced;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK || err == EINTR ? Attempt::Busy : Attempt::Unlocked;
}

SaveLock::~SaveLock()
{
    if (held())
        ::close(static_cast<int>(m_held)); // closing the file releases the lock
}

} // namespace orcavix
