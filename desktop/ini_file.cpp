#include "desktop/ini_file.h"

#include "desktop/program_files.h"

#include <QStringList>

namespace ini {

namespace {

QStringList readLines(const QString &path, const std::string &what)
{
    const std::optional<QByteArray> bytes = programfiles::readOwnFile(path, what);
    if (!bytes)
        return {};
    return QString::fromUtf8(*bytes).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
}

bool isSection(const QString &line, QString *name = nullptr)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (name)
        *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

// Index of the key's line inside the section, or -1; `sectionEnd` gets the
// line after the section's last line (or -1 when the section is missing).
int findKey(const QStringList &lines, const QString &section, const QString &key, int *sectionEnd)
{
    bool inSection = false;
    int found = -1;
    *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (isSection(lines[i], &name)) {
            if (inSection)
                return found;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            *sectionEnd = i + 1;
        const int eq = lines[i].indexOf(QLatin1Char('='));
        if (eq > 0 && found < 0 &&
            lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

} // namespace

std::optional<QString> read(const QString &path, const QString &section, const QString &key,
                            const std::string &what)
{
    const QStringList lines = readLines(path, what);
    int end = -1;
    const int at = findKey(lines, section, key, &end);
    if (at < 0)
        return std::nullopt;
    return lines[at].mid(lines[at].indexOf(QLatin1Char('=')) + 1).trimmed();
}

void write(const QString &path, const QString &section,
           const QList<QPair<QString, QString>> &values, const std::string &what)
{
    // A pipe in its place would block the reading of the keys kept.
    programfiles::refuseToReplaceOddFile(path, what);
    QStringList lines = readLines(path, what);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (const auto &[key, value] : values) {
        int end = -1;
        const int at = findKey(lines, section, key, &end);
        const QString line = key + QLatin1Char('=') + value;
        if (at >= 0) {
            lines[at] = line;
        } else if (end >= 0) {
            lines.insert(end, line);
        } else {
            if (!lines.isEmpty())
                lines << QString();
            lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
        }
    }
    programfiles::writeOwnFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                               what);
}

} // namespace ini
