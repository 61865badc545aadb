// The save path's system calls on Windows: wide-character paths, handles
// shared for reading, writing and deleting (another program's reader never
// blocks a save), FlushFileBuffers, and ReplaceFileW, which keeps what the
// old file had (its permissions, attributes and creation time). Owner and
// group are POSIX matters: ReplaceFileW keeps the old file's security.
#include "proposal/platform_files.h"

#include "proposal/error.h"
#include "proposal/file_saving.h"
#include "proposal/utf8_path.h"
#include "proposal/windows_errors.h"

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
    file = File(reinterpret_cast<intptr_t>(h));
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

ErrorCode File::write(std::string_view bytes)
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

ErrorCode File::flush()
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
    const DWORD attributes = ::GetFileAttributesW(utf8Path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return facts;
    facts.exists = true;
    facts.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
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
    return true; // ReplaceFileW keeps the old file's owner and security
}

ErrorCode takePermissions(File &, const Facts &)
{
    return 0; // the same
}

ErrorCode moveIntoPlace(const std::string &from, const std::string &to, bool replacing)
{
    const std::filesystem::path source = utf8Path(from);
    const std::filesystem::path target = utf8Path(to);
    constexpr DWORD MoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!replacing)
        return ::MoveFileExW(source.c_str(), target.c_str(), MoveFlags) ? 0 : lastError();
    if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                       nullptr))
        return 0;
    const DWORD err = lastError();
    // Refused by the folder or held open by another program: the old file
    // is untouched.
    if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ||
        err == ERROR_LOCK_VIOLATION || err == ERROR_UNABLE_TO_REMOVE_REPLACED)
        return err;
    // Other file systems (and ERROR_UNABLE_TO_MOVE_REPLACEMENT, where the old
    // file may already be gone): a plain rename over it.
    return ::MoveFileExW(source.c_str(), target.c_str(), MoveFlags) ? 0 : lastError();
}

void syncFolder(const std::string &)
{
    // Windows has no flush for a folder; MOVEFILE_WRITE_THROUGH and
    // ReplaceFileW finish the rename before they return.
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
