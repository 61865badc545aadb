#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// An open file, closed when destroyed.
class File
{
public:
    File() = default;
    // Takes over a file descriptor or a HANDLE.
    explicit File(intptr_t handle) : m_handle(handle) {}
    File(File &&other) noexcept : m_handle(other.m_handle) { other.m_handle = Closed; }
    File &operator=(File &&other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = other.m_handle;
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
    // Puts what was written on the disk.
    ErrorCode flush();
    ErrorCode close();
    intptr_t handle() const { return m_handle; }

private:
    static constexpr intptr_t Closed = -1;
    intptr_t m_handle = Closed; // a file descriptor or a HANDLE
};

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

// Makes the new names in a folder durable.
void syncFolder(const std::string &dir);

} // namespace orcavix::files
