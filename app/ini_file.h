#pragma once
#include <QString>

#include <optional>

// INI files as the program uses them: opened for each read or write and
// closed at once; section and key names compared without regard to case.
namespace ini {

// The value of a key, or nothing when the file, the section or the key is missing.
std::optional<QString> read(const QString &path, const QString &section, const QString &key);
// Writes one key, keeping everything else in the file; throws orcavix::Error
// "Unable to write to <shownName>" when the file cannot be written.
void write(const QString &path, const QString &section, const QString &key, const QString &value,
           const QString &shownName);

} // namespace ini
