#include "fuzz/fuzz_support.h"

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

// Removes the work folder when the process ends normally; a crash leaves it
// in the temporary folder for a look.
struct Folder
{
    std::string path;
    Folder()
    {
        std::string tmpl = (fs::temp_directory_path() / "orcavix-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path = tmpl;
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
