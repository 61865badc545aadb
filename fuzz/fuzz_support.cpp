#include "fuzz/fuzz_support.h"

#include "proposal/files/platform_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Every write of the core goes through, but no flush waits for the disk: a
// save flushes the new file and its folder, which on a loaded machine takes
// the run down to a few inputs a second.
class NoFlush : public orcavix::files::WriteSeam
{
public:
    orcavix::files::ErrorCode beforeWrite(const std::string &, uint64_t, size_t &) override
    {
        return 0;
    }
    bool flushes() const override { return false; }
};

// Where the work folder goes: a memory-backed folder when the system has
// one, so that no input reaches the disk.
fs::path baseFolder()
{
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

// Removes the work folder when the process ends normally; a crash leaves it
// for a look.
struct Folder
{
    std::string path;
    Folder()
    {
        static NoFlush noFlush;
        orcavix::files::setWriteSeam(&noFlush);
        std::string tmpl = (baseFolder() / "orcavix-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path = tmpl;
        // Copies an in-place save keeps, and the look for them after each
        // save, stay in the work folder too, away from the user's own.
        const std::string state = (fs::path(path) / "state").string();
        fs::create_directory(state);
        ::setenv("XDG_STATE_HOME", state.c_str(), 1);
        orcavix::XMLTransformProvider::ensureMappingDocuments(path);
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

} // namespace

void checkFailed(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: %s does not hold\n", file, line, condition);
    std::abort();
}

const std::string &workFolder()
{
    static const Folder folder;
    return folder.path;
}

std::string writeWorkFile(const std::string &name, std::string_view bytes)
{
    const std::string path = (fs::path(workFolder()) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        std::abort(); // the harness itself failed: nothing to learn from the run
    return path;
}

orcavix::XMLTransformProvider providerFor(const std::string &path)
{
    orcavix::XMLTransformProvider provider;
    provider.configure(workFolder(), path);
    return provider;
}

bool validUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int more;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (text.size() - i <= static_cast<size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(more) + 1;
    }
    return true;
}

uint8_t Input::byte()
{
    if (m_rest.empty())
        return 0;
    const auto b = static_cast<uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return b;
}

double Input::anyDouble()
{
    char bytes[sizeof(double)] = {};
    const size_t n = std::min(sizeof bytes, m_rest.size());
    std::memcpy(bytes, m_rest.data(), n);
    m_rest.remove_prefix(n);
    double d;
    std::memcpy(&d, bytes, sizeof d);
    return d;
}

std::string_view Input::textUntil(char end)
{
    const size_t at = m_rest.find(end);
    const std::string_view text = m_rest.substr(0, at);
    m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + 1);
    return text;
}

} // namespace fuzz
