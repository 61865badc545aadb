// The save path's system calls on Windows: wide-character paths, handles
// shared for reading, writing and deleting (another program's reader never
// blocks a save), FlushFileBuffers, and MoveFileExW replacing the old file
// in one rename, so that a reader finds the old file or the new one, never
// none (ReplaceFileW leaves a moment without either under Wine). The new
// file gets the old one's attributes and creation time; its security is the
// folder's, as for any new file there. Owner and group are POSIX matters.
#include "proposal/files/platform_files.h"

#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/windows_errors.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace orcavix::files {

namespace {

HANDLE handleOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

ErrorCode lastError()
{
    return ::GetLastError();
}

ErrorCode open(const std::string &path, DWORD access, DWORD disposition, File &file)
{
    const HANDLE h = ::CreateFileW(utf8Path(path).c_str(), access,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastError();
    file = File(reinterpret_cast<intptr_t>(h), path);
    return 0;
}

} // namespace

std::string reason(ErrorCode err)
{
    return windowsReason(err);
}

bool permissionDenied(ErrorCode err)
{
    return err == ERROR_ACCESS_DENIED;
}

bool nameTaken(ErrorCode err)
{
    return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}

ErrorCode File::writeAll(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(m_handle), bytes.data() + done, chunk, &written, nullptr))
            return lastError();
        done += written;
    }
    return 0;
}

ErrorCode File::read(char *buffer, size_t size, size_t &got)
{
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!::ReadFile(handleOf(m_handle), buffer, chunk, &n, nullptr))
        return lastError();
    got = n;
    return 0;
}

ErrorCode File::endHere()
{
    return ::SetEndOfFile(handleOf(m_handle)) ? 0 : lastError();
}

ErrorCode File::emptyAll()
{
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(handleOf(m_handle), start, nullptr, FILE_BEGIN) &&
                   ::SetEndOfFile(handleOf(m_handle))
               ? 0
               : lastError();
}

ErrorCode File::flushToDisk()
{
    return ::FlushFileBuffers(handleOf(m_handle)) ? 0 : lastError();
}

ErrorCode File::close()
{
    if (m_handle == Closed)
        return 0;
    const HANDLE h = handleOf(m_handle);
    m_handle = Closed;
    return ::CloseHandle(h) ? 0 : lastError();
}

ErrorCode openExisting(const std::string &path, bool forWriting, File &file)
{
    return open(path, forWriting ? GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, file);
}

ErrorCode openForReading(const std::string &path, File &file, ReadFacts &facts)
{
    // A folder cannot be opened this way: the system says it is denied.
    if (const ErrorCode err = open(path, GENERIC_READ, OPEN_EXISTING, file))
        return err;
    const HANDLE h = handleOf(file.handle());
    facts.regular = ::GetFileType(h) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (facts.regular && !::GetFileSizeEx(h, &size))
        return lastError();
    facts.size = facts.regular ? static_cast<uint64_t>(size.QuadPart) : 0;
    return 0;
}

ShareAttempt tryShareWithReaders(File &file)
{
    // The byte the save lock takes alone (save_lock_windows.cpp).
    OVERLAPPED place{};
    place.Offset = SaveLockOffsetLow;
    place.OffsetHigh = SaveLockOffsetHigh;
    if (::LockFileEx(handleOf(file.handle()), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place))
        return ShareAttempt::Taken;
    const DWORD err = ::GetLastError();
    return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? ShareAttempt::Busy
                                                                  : ShareAttempt::Unlocked;
}

bool isCurrentFile(intptr_t handle, const std::string &path)
{
    File named;
    if (open(path, GENERIC_READ, OPEN_EXISTING, named) != 0)
        return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return ::GetFileInformationByHandle(handleOf(handle), &a) &&
           ::GetFileInformationByHandle(handleOf(named.handle()), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

ErrorCode createNew(const std::string &path, File &file)
{
    return open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, file);
}

ErrorCode removeFile(const std::string &path)
{
    return ::DeleteFileW(utf8Path(path).c_str()) ? 0 : lastError();
}

Facts describe(const std::string &path)
{
    Facts facts;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(utf8Path(path).c_str(), GetFileExInfoStandard, &data))
        return facts;
    const DWORD attributes = data.dwFileAttributes;
    facts.exists = true;
    facts.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.attributes = attributes;
    facts.created = static_cast<long long>(data.ftCreationTime.dwHighDateTime) << 32 |
                    data.ftCreationTime.dwLowDateTime;
    facts.modified = static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                     data.ftLastWriteTime.dwLowDateTime;
    facts.size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    if (!facts.regular || facts.readOnly)
        return facts;
    File file;
    facts.cannotWrite = openExisting(path, true, file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file && ::GetFileInformationByHandle(handleOf(file.handle()), &info))
        facts.links = info.nNumberOfLinks;
    return facts;
}

bool takeOwner(File &, const Facts &)
{
    return true; // a POSIX matter
}

ErrorCode takePermissions(File &file, const Facts &old)
{
    if (!old.exists)
        return 0;
    // Only what a user sets on a file; zero times stay as they are.
    constexpr DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};
    info.CreationTime.QuadPart = old.created;
    info.FileAttributes = (old.attributes & Kept) ? (old.attributes & Kept) : FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(handleOf(file.handle()), FileBasicInfo, &info, sizeof info)
               ? 0
               : lastError();
}

ErrorCode moveIntoPlace(const std::string &from, const std::string &to)
{
    return ::MoveFileExW(utf8Path(from).c_str(), utf8Path(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : lastError();
}

void syncFolder(const std::string &)
{
    // Windows has no flush for a folder; MOVEFILE_WRITE_THROUGH finishes
    // the rename before it returns.
}

unsigned newFileMode()
{
    return 0666; // a POSIX matter: the folder's security applies
}

} // namespace orcavix::files

namespace orcavix {

std::string userStateFolder()
{
    const wchar_t *local = ::_wgetenv(L"LOCALAPPDATA");
    if (!local || !*local)
        throw Error("A pasta de dados locais do usuário (LOCALAPPDATA) não está definida");
    return utf8String(std::filesystem::path(local) / "orcavix");
}

} // namespace orcavix
