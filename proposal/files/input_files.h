#pragma once
#include "proposal/files/platform_files.h"

#include <chrono>
#include <cstdint>
#include <string>

// Every file the programs read is checked before anything of it is read: a
// regular file (never a folder, a device or a named pipe, which could block
// or never end) within the limit of its kind; and it is read with a bound
// that holds even when the file grows meanwhile.
namespace orcavix {

class ReadProgress;

inline constexpr uint64_t MiB = 1024 * 1024;

// A load holds about six times the file's size at its peak (libxml2's tree
// of the file, then the data packet beside it); a proposal of 100,000 items
// is some 64 MiB. 256 MiB leaves room for four times that, or for long
// descriptions, and loads within about 1.6 GiB, which an ordinary computer
// has.
inline constexpr uint64_t MaxProposalBytes = 256 * MiB;
// Price sheets and edit lists: far beyond any proposal's, refusing what is
// plainly no price list.
inline constexpr uint64_t MaxSheetBytes = 64 * MiB;
// Settings, grid layouts, the supplier profile: a few lines each.
inline constexpr uint64_t MaxSmallFileBytes = 4 * MiB;

// Why a file of `bytes` is refused: "tem N MB, mais que o limite de M MB".
std::string tooLargeReason(uint64_t bytes, uint64_t limit);

// A file opened for reading after those checks.
class InputFile
{
public:
    // Opens `path` (UTF-8). With a `waitForSaves` above zero, the file is
    // shared with other readers only, so a save of it in progress (which
    // holds the save lock alone) is waited for up to that long instead of
    // read half-written; a stop asked of `progress` ends that wait (throws
    // its Error). Check failed() before reading.
    InputFile(const std::string &path, uint64_t limit,
              std::chrono::milliseconds waitForSaves = std::chrono::milliseconds(0),
              const ReadProgress *progress = nullptr);

    // Why the file cannot be read, in Portuguese ("não é um arquivo comum",
    // "tem N MB, mais que o limite de M MB", the system's reason...); empty
    // while nothing failed.
    const std::string &failure() const { return m_failure; }
    bool failed() const { return !m_failure.empty(); }
    // Whether the failure came when opening the file (it may not exist).
    bool failedToOpen() const { return m_failedToOpen; }
    // The size the file had when it was opened, and the bytes read so far.
    uint64_t size() const { return m_size; }
    uint64_t bytesRead() const { return m_read; }

    // Reads up to `size` bytes; 0 at the end, or on failure (failed() then
    // says why: a read error, or the file grew beyond its limit).
    size_t read(char *buffer, size_t size);
    // The rest of the file; empty on failure.
    std::string readAll();

private:
    void open(const std::string &path, std::chrono::milliseconds waitForSaves,
              const ReadProgress *progress);

    files::File m_file;
    uint64_t m_limit;
    uint64_t m_size = 0;
    uint64_t m_read = 0;
    std::string m_failure;
    bool m_failedToOpen = false;
};

// The whole content of the file at `path`, checked as InputFile does; throws
// Error "Não foi possível ler <what> "<path>": <why>" otherwise. `what`
// names the file for the user ("a planilha").
std::string readInputFile(const std::string &path, uint64_t limit, const std::string &what);

} // namespace orcavix
