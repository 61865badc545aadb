// The save lock on POSIX systems: flock() on the proposal file itself.
// flock belongs to the open file, not to the process, so the save's own
// reads of the file (which open and close it again) never drop it; it needs
// no lock file, so it works in folders that refuse new files too. A save
// replaces the file by a new one: a waiter that gets the lock of the
// replaced file takes the new one's instead.
#include "proposal/save_lock.h"

#include "proposal/error.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orcavix {

struct SaveLock::Held
{
    int fd = -1;
};

namespace {

// Whether `fd` is the file `path` names now.
bool isCurrentFile(int fd, const std::string &path)
{
    struct stat held
    {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

SaveLock::SaveLock(const std::string &path, std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return; // the re-read says what is wrong with the file
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (isCurrentFile(fd, path)) {
                m_held = std::make_unique<Held>(Held{fd});
                return;
            }
            ::close(fd); // replaced while we waited: lock the new file
            continue;
        }
        const int err = errno;
        ::close(fd);
        // A file system without locks: the save goes on as it would without.
        if (err != EWOULDBLOCK && err != EINTR)
            return;
        if (Clock::now() >= deadline)
            throw Error("O arquivo de proposta \"" + path +
                        "\" está sendo gravado por outro programa. Nada foi gravado, e as "
                        "alterações continuam pendentes: salve de novo daqui a pouco");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SaveLock::~SaveLock()
{
    if (m_held)
        ::close(m_held->fd); // closing the file releases the lock
}

} // namespace orcavix
