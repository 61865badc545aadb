// What the system halves of platform_files.h share: the seam under writes.
#include "proposal/files/platform_files.h"

#include <algorithm>
#include <atomic>

namespace orcavix::files {

namespace {

std::atomic<WriteSeam *> installedSeam{nullptr};

} // namespace

void setWriteSeam(WriteSeam *seam)
{
    installedSeam = seam;
}

bool flushesReachDisk()
{
    const WriteSeam *seam = installedSeam;
    return !seam || seam->flushes();
}

ErrorCode File::write(std::string_view bytes)
{
    WriteSeam *seam = installedSeam;
    if (!seam) {
        const ErrorCode err = writeAll(bytes);
        if (err == 0)
            m_offset += bytes.size();
        return err;
    }
    size_t size = bytes.size();
    const ErrorCode refused = seam->beforeWrite(m_path, m_offset, size);
    // A seam that lets nothing through without an error lets all through.
    size = refused == 0 && size == 0 ? bytes.size() : std::min(size, bytes.size());
    if (const ErrorCode err = writeAll(bytes.substr(0, size)))
        return err;
    m_offset += size;
    if (refused != 0)
        return refused;
    return size < bytes.size() ? write(bytes.substr(size)) : 0;
}

ErrorCode File::empty()
{
    m_offset = 0;
    return emptyAll();
}

ErrorCode File::flush()
{
    return flushesReachDisk() ? flushToDisk() : 0;
}

} // namespace orcavix::files
