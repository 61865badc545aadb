#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// INI files as the program uses them: opened for each read or write and
// closed at once; section and key names compared without regard to case.
// `what` names the file for the user ("o arquivo de configurações").
namespace ini {

// A key line of an INI text: "key = value", the text after "=" as it stands.
struct Key
{
    qsizetype line = 0;
    QString name;
    QString value;
};

// A section of an INI text, from its "[name]" line on.
struct Section
{
    QString name;
    qsizetype end = 0; // the line after its last line that is not blank
    QList<Key> keys;
};

// The sections of an INI text split into lines, in the file's order: lines
// before the first section, comments (";" or "#") and lines without a key
// before an "=" belong to none. The one reading of INI lines: the files of
// ini::read and write here, and the supplier profile's, whose values are
// QSettings' (settingsValue below).
QList<Section> sections(const QStringList &lines);

// A value as an INI file of QSettings writes it: quoted when it holds ";",
// "," or "=" or starts or ends with a space, control characters, quotes and
// backslashes escaped, a leading "@" doubled.
QByteArray settingsText(const QString &value);
// The value of a key line written as settingsText() writes it, or by hand:
// spaces around it dropped unless quoted; escapes as QSettings reads them.
QString settingsValue(const QString &text);

// The settings and layout files read and written here keep numbers: their
// values are taken as written, without QSettings' escapes, and only the first
// section of a name counts, as those files have always been read.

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
