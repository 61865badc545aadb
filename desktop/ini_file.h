#pragma once
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <string>

// INI files as the program uses them: opened for each read or write and
// closed at once; section and key names compared without regard to case.
// `what` names the file for the user ("o arquivo de configurações").
namespace ini {

// The value of a key, or nothing when the file, the section or the key is
// missing. A file that is not a regular one within the small files' limit
// throws orcavix::Error "Não foi possível ler <what> "<path>": <why>".
std::optional<QString> read(const QString &path, const QString &section, const QString &key,
                            const std::string &what);
// Writes the keys, keeping everything else in the file, which is replaced
// whole (written beside it and renamed); throws orcavix::Error "Não foi
// possível ler/gravar <what> "<path>": <why>" when it cannot be.
void write(const QString &path, const QString &section,
           const QList<QPair<QString, QString>> &values, const std::string &what);

} // namespace ini
