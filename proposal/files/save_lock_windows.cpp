// The save lock on Windows: LockFileEx on the proposal file itself, as
// flock elsewhere (no lock file, so folders that refuse new files work
// too). Windows locks keep other handles from reading the locked bytes, so
// the lock covers one byte far beyond any real end of file: the save's own
// re-read and other programs' readers go on, and only saves contend. The
// handle lets the file be renamed and replaced while it is held; a waiter
// that gets the lock of a replaced file takes the new one's instead.
#include "proposal/files/save_lock.h"

#include "proposal/base/utf8_path.h"
#include "proposal/files/platform_files.h"

#include <windows.h>

namespace orcavix {

namespace {

OVERLAPPED lockPlace()
{
    OVERLAPPED place{};
    place.Offset = files::SaveLockOffsetLow;
    place.OffsetHigh = files::SaveLockOffsetHigh;
    return place;
}

HANDLE openForLock(const std::string &path)
{
    return ::CreateFileW(utf8Path(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

SaveLock::Attempt SaveLock::attempt(const std::string &path, intptr_t &held)
{
    const HANDLE h = openForLock(path);
    if (h == INVALID_HANDLE_VALUE)
        return Attempt::Unlocked; // the re-read says what is wrong with the file
    OVERLAPPED place = lockPlace();
    if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
        if (files::isCurrentFile(reinterpret_cast<intptr_t>(h), path)) {
            held = reinterpret_cast<intptr_t>(h);
            return Attempt::Taken;
        }
        ::CloseHandle(h);
        return Attempt::Replaced;
    }
    const DWORD err = ::GetLastError();
    ::CloseHandle(h);
    // Elsewhere (a file system without locks) the save goes on without.
    return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? Attempt::Busy
                                                                  : Attempt::Unlocked;
}

SaveLock::~SaveLock()
{
    if (held())
        ::CloseHandle(reinterpret_cast<HANDLE>(m_held)); // closing the handle releases the lock
}

} // namespace orcavix
