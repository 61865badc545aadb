/*
 * Creates a file holding the given bytes only when nothing exists at that path yet. The bytes go
 * to a temporary file beside it, named from the process id and tick count, opened with CREATE_NEW,
 * written and flushed. That file is then moved onto the path. The temporary name is deleted
 * afterwards either way; after a successful move it no longer exists.
 */
#include "proposal/files/file_creation.h"

#include "proposal/base/error.h"
#include "proposal/base/utf8_path.h"
#include "proposal/files/windows_errors.h"

#include <windows.h>

#include <filesystem>

namespace orcavix {

void createFileOnce(const std::string &path, std::string_view bytes)
{
    const std::filesystem::path target = utf8Path(path);
    // Any existing entry, folder included, counts as taken.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
        return;
    auto failed = [&path](DWORD err) {
        return Error("Não foi possível criar o arquivo \"" + path + "\": " + windowsReason(err));
    };
    // Moved into place without MOVEFILE_REPLACE_EXISTING: a file another
    // program put there first stays.
    const std::filesystem::path tmp =
        utf8Path(path + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(::GetTickCount64()));
    HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw failed(::GetLastError());
    DWORD written = 0;
    DWORD err = 0;
    if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(h))
        err = ::GetLastError();
    ::CloseHandle(h);
    if (err == 0 && !::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        err = ::GetLastError();
        // Another program created the target first; its file stays and counts as success.
        if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
            err = 0;
    }
    ::DeleteFileW(tmp.c_str());
    if (err != 0)
        throw failed(err);
}

} // namespace orcavix
