#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace orcavix {

// The right to save one proposal file, held by one save at a time across
// programs (windows, orcavix-tool): the re-read, merge, write and replace of
// a save are one step. A missing or unreadable file is not locked, so that
// the save's re-read reports it in its own words.
class SaveLock
{
public:
    // How long a save waits for another program's save of the same file.
    static constexpr std::chrono::milliseconds DefaultWait{5000};

    // Takes the lock on the file at `path`, waiting up to `wait` while
    // another save holds it; then throws Error saying that another program
    // is saving the file (nothing written, changes still pending).
    SaveLock(const std::string &path, std::chrono::milliseconds wait);
    ~SaveLock();
    SaveLock(const SaveLock &) = delete;
    // Whether this save holds the file alone (not where the file system has
    // no locks, nor for a missing file).
    bool held() const { return m_held != NotHeld; }
    SaveLock &operator=(const SaveLock &) = delete;

private:
    enum class Attempt { Taken, Busy, Replaced, Unlocked };
    // One try of the platform's lock, without waiting: Replaced when the
    // file locked was replaced meanwhile, Unlocked where there is nothing to
    // lock (a missing file, a file system without locks).
    static Attempt attempt(const std::string &path, intptr_t &held);
    static constexpr intptr_t NotHeld = -1;
    intptr_t m_held = NotHeld; // the locked file's descriptor or HANDLE
};

} // namespace orcavix
