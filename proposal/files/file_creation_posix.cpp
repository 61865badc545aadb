#include "proposal/files/file_creation.h"

#include "proposal/base/error.h"
#include "proposal/files/platform_files.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orcavix {

void createFileOnce(const std::string &path, std::string_view bytes)
{
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return;
    // Linked into place: link() never replaces an existing name.
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        throw Error("Não foi possível criar o arquivo \"" + path + "\": " + systemReason(errno));
    files::File file(fd, tmp);
    int err = static_cast<int>(file.write(bytes));
    if (::fchmod(fd, 0644) != 0 && err == 0)
        err = errno;
    if (const files::ErrorCode closed = file.close(); closed != 0 && err == 0)
        err = static_cast<int>(closed);
    if (err == 0 && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        // Without hard links (some network or FAT folders) a rename does:
        // whoever comes second writes the same bytes.
        if ((errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) &&
            ::rename(tmp.c_str(), path.c_str()) == 0)
            return;
        err = errno;
    }
    ::unlink(tmp.c_str());
    if (err != 0)
        throw Error("Não foi possível criar o arquivo \"" + path + "\": " + systemReason(err));
}

} // namespace orcavix
