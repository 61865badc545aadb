/*
 * Opens a file for reading only once it proves a regular file within a byte limit, optionally
 * waiting out another program's save, then reads it under a cap that catches growth. open()
 * records any refusal in m_failure. Once m_failure is set, read() and readAll() return nothing.
 * readInputFile() chains these steps and throws on failure.
 */
#include "proposal/files/input_files.h"

#include "proposal/base/error.h"
#include "proposal/base/read_progress.h"

#include <algorithm>
#include <thread>

namespace orcavix {

std::string tooLargeReason(uint64_t bytes, uint64_t limit)
{
    // The size is rounded up to whole MiB and the limit down, so a file just over the limit never
    // shows the limit's own number: 4 MiB plus one byte against a 4 MiB limit reads "tem 5 MB,
    // mais que o limite de 4 MB".
    return "tem " + std::to_string((bytes + MiB - 1) / MiB) + " MB, mais que o limite de " +
           std::to_string(limit / MiB) + " MB";
}

InputFile::InputFile(const std::string &path, uint64_t limit,
                     std::chrono::milliseconds waitForSaves, const ReadProgress *progress)
    : m_limit(limit)
{
    open(path, waitForSaves, progress);
    // A refused file is closed at once instead of staying open while the object lives.
    if (failed())
        m_file.close();
}

void InputFile::open(const std::string &path, std::chrono::milliseconds waitForSaves,
                     const ReadProgress *progress)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + waitForSaves;
    for (;;) {
        files::ReadFacts facts;
        if (const files::ErrorCode err = files::openForReading(path, m_file, facts)) {
            m_failedToOpen = true;
            m_failure = files::reason(err);
            return;
        }
        if (!facts.regular) {
            m_failure = "não é um arquivo comum";
            return;
        }
        if (facts.size > m_limit) {
            m_failure = tooLargeReason(facts.size, m_limit);
            return;
        }
        m_size = facts.size;
        if (waitForSaves.count() <= 0)
            return;
        switch (files::tryShareWithReaders(m_file)) {
        case files::ShareAttempt::Unlocked: // nothing to wait for here
            return;
        case files::ShareAttempt::Taken:
            // A save that replaced the file meanwhile: read the new one.
            if (files::isCurrentFile(m_file.handle(), path))
                return;
            // openForReading assigns into m_file, which closes the replaced file before the path
            // is opened again.
            continue;
        case files::ShareAttempt::Busy:
            break;
        }
        // The deadline is checked only after a Busy try, so even a very short wait tries the lock
        // once.
        if (Clock::now() >= deadline) {
            m_failure = "o arquivo está sendo gravado por outro programa; tente de novo daqui a "
                        "pouco";
            return;
        }
        // A window that no longer wants the file need not wait for the save.
        if (progress)
            progress->checkStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

size_t InputFile::read(char *buffer, size_t size)
{
    if (failed() || !m_file)
        return 0;
    // One byte past the limit tells a file that grew beyond it.
    const uint64_t allowed = m_limit + 1 - m_read;
    size_t got = 0;
    if (const files::ErrorCode err = m_file.read(buffer, std::min<uint64_t>(size, allowed), got)) {
        m_failure = files::reason(err);
        return 0;
    }
    m_read += got;
    if (m_read > m_limit) {
        m_failure =
            "passou de " + std::to_string(m_limit / MiB) + " MB, o limite, enquanto era lido";
        return 0;
    }
    return got;
}

std::string InputFile::readAll()
{
    std::string out;
    constexpr size_t Piece = 64 * 1024;
    for (;;) {
        const size_t at = out.size();
        // The string grows by 64 KiB, takes the read into the new room and is trimmed to what
        // came; a zero read, at the end or on failure, stops the loop.
        out.resize(at + Piece);
        const size_t got = read(out.data() + at, Piece);
        out.resize(at + got);
        if (got == 0)
            break;
    }
    if (failed())
        out.clear();
    return out;
}

std::string readInputFile(const std::string &path, uint64_t limit, const std::string &what)
{
    InputFile in(path, limit);
    std::string bytes = in.failed() ? std::string() : in.readAll();
    if (in.failed())
        throw Error("Não foi possível ler " + what + " \"" + path + "\": " + in.failure());
    return bytes;
}

} // namespace orcavix
