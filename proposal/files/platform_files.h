#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The system's side of writing files, for the save path: the POSIX calls in
// platform_files_posix.cpp, the Windows ones in platform_files_windows.cpp.
// Paths are UTF-8.
namespace orcavix::files {

// errno on POSIX systems, GetLastError() on Windows; 0 is success.
using ErrorCode = unsigned long;

// Why an operation failed, in Portuguese.
std::string reason(ErrorCode err);

// Whether the system refused for want of permission: a folder that refuses
// new files or renames, for one.
bool permissionDenied(ErrorCode err);

// Whether a new file was refused because its name is taken.
bool nameTaken(ErrorCode err);

// A stand-in for the disk under every file the core writes, for tests that
// stage a failing or interrupted write and for fuzzing without the disk.
class WriteSeam
{
public:
    virtual ~WriteSeam() = default;
    // Before `size` bytes are written at `offset` of the file `path`: may
    // lower `size` (only that much is written) and return an error that the
    // write then fails with.
    virtual ErrorCode beforeWrite(const std::string &path, uint64_t offset, size_t &size) = 0;
    // Whether flushes reach the disk.
    virtual bool flushes() const { return true; }
};
// Puts `seam` under this process's writes; nullptr gives the system's own.
void setWriteSeam(WriteSeam *seam);
// Whether flushes reach the disk (no seam keeps them off).
bool flushesReachDisk();

// An open file, closed when destroyed.
class File
{
public:
    File() = default;
    // Takes over a file descriptor or a HANDLE opened on `path`.
    File(intptr_t handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}
    File(File &&other) noexcept
        : m_handle(other.m_handle), m_path(std::move(other.m_path)), m_offset(other.m_offset)
    {
        other.m_handle = Closed;
    }
    File &operator=(File &&other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = other.m_handle;
            m_path = std::move(other.m_path);
            m_offset = other.m_offset;
            other.m_handle = Closed;
        }
        return *this;
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { close(); }

    explicit operator bool() const { return m_handle != Closed; }
    // Writes every byte.
    ErrorCode write(std::string_view bytes);
    // Reads up to `size` bytes into `buffer`; `got` is 0 at the end.
    ErrorCode read(char *buffer, size_t size, size_t &got);
    // Cuts the file where the last write ended.
    ErrorCode endHere();
    // Empties the file; the next write starts at its beginning.
    ErrorCode empty();
    // Puts what was written on the disk.
    ErrorCode flush();
    ErrorCode close();
    intptr_t handle() const { return m_handle; }
    const std::string &path() const { return m_path; }

private:
    // The system's own write of every byte, without the seam.
    ErrorCode writeAll(std::string_view bytes);
    ErrorCode emptyAll();
    ErrorCode flushToDisk();

    static constexpr intptr_t Closed = -1;
    intptr_t m_handle = Closed; // a file descriptor or a HANDLE
    std::string m_path;
    uint64_t m_offset = 0; // where the next write goes, as the seam sees it
};

// What reading a file must know before it reads.
struct ReadFacts
{
    bool regular = false; // a regular file (not a folder, device, pipe...)
    uint64_t size = 0;
};
// Opens `path` for reading without waiting on it (a named pipe with no
// writer, a device) and says what it is.
ErrorCode openForReading(const std::string &path, File &file, ReadFacts &facts);

// Tries, without waiting, to share `file` with other readers while no save
// of it runs (the save lock taken shared): Taken, Busy while a save holds
// it, or Unlocked where the system has no such lock.
enum class ShareAttempt { Taken, Busy, Unlocked };
#ifdef _WIN32
// Windows locks keep other handles from the locked bytes: the save lock takes
// one byte far beyond any file a proposal could be.
inline constexpr unsigned long SaveLockOffsetHigh = 0x7FFFFFFF;
inline constexpr unsigned long SaveLockOffsetLow = 0xFFFFFFF0;
#endif
ShareAttempt tryShareWithReaders(File &file);
// Whether the open file `handle` (a descriptor or HANDLE) is the file that
// `path` names now, not one replaced since.
bool isCurrentFile(intptr_t handle, const std::string &path);

ErrorCode openExisting(const std::string &path, bool forWriting, File &file);
// A new file, only when no file has the name; only its owner may read it
// until its permissions are set.
ErrorCode createNew(const std::string &path, File &file);
ErrorCode removeFile(const std::string &path);

// What a save must know of the file it replaces.
struct Facts
{
    bool exists = false;
    bool regular = true;
    bool readOnly = false;     // no write permission at all
    ErrorCode cannotWrite = 0; // why this process may not write it
    unsigned long links = 1;
    uint64_t size = 0;
    long long modified = 0; // the last write's time, in the system's units
    // What a new file must be given: on POSIX systems its permissions,
    // owner and group, on Windows its attributes (hidden, archive...) and
    // creation time.
    unsigned mode = 0644;
    unsigned owner = 0;
    unsigned group = 0;
    unsigned long attributes = 0;
    long long created = 0;
};
Facts describe(const std::string &path);

// Gives a new file the owner and group of the file it replaces; false when
// this process may not (then a new file would change the owner).
bool takeOwner(File &file, const Facts &old);
// Gives a new file the permissions (on Windows the attributes and creation
// time) of the file it replaces.
ErrorCode takePermissions(File &file, const Facts &old);

// Puts the complete, closed file `from` in the place of `to` in one step,
// durably.
ErrorCode moveIntoPlace(const std::string &from, const std::string &to);

// Makes the new names in a folder durable (unless the write seam keeps
// flushes off).
void syncFolder(const std::string &dir);

// The permissions a new file of the user gets (POSIX: 0666 less the umask).
unsigned newFileMode();
// The permissions of a file only its owner may read and write (POSIX).
inline constexpr unsigned OwnerOnlyMode = 0600;

} // namespace orcavix::files
