#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// Paths are UTF-8 text everywhere in the program; they become the system's
// own form only where a file is opened. On Windows a std::string path would
// otherwise be read in the ANSI code page, and "C:\Licitações" would not be
// found.
namespace orcavix {

// The path a UTF-8 string names.
inline std::filesystem::path utf8Path(std::string_view utf8)
{
#ifdef _WIN32
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t *>(utf8.data()), utf8.size()));
#else
    return std::filesystem::path(std::string(utf8)); // the bytes as they are
#endif
}

// The UTF-8 text of a path.
inline std::string utf8String(const std::filesystem::path &path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char *>(text.data()), text.size());
#else
    return path.string();
#endif
}

// fopen with a UTF-8 path; `mode` is ASCII ("rb").
inline std::FILE *openFile(const std::string &utf8, const char *mode)
{
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(utf8Path(utf8).c_str(), wideMode.c_str());
#else
    return std::fopen(utf8.c_str(), mode);
#endif
}

} // namespace orcavix
