/*
 * Saves and loads the item grid's layout in two files. One is a tab-separated column file behind a
 * signature line, checked against the designed column set and taken whole or not at all. The other
 * is an INI section of widths keyed by column position. Failures throw orcavix::Error with a text
 * naming the path and the reason. Widths are matched by position only, so a stored width lands on
 * whichever column now holds that position.
 */
#include "app/grid_layout.h"

#include "desktop/ini_file.h"
#include "desktop/program_files.h"
#include "proposal/base/error.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <cstring>

namespace gridlayout {

namespace {

// After trimming, the first line of a column file must equal this exactly, or loadColumns refuses
// the file.
const QByteArray Signature = "ORCAVIX-COLUNAS 1";
const QString WidthSection = QStringLiteral("MAINFORM");
const std::string Named = "o arquivo de layout da grade";

QString widthKey(int position)
{
    // Positions count from zero, so the first column's key is COLUNA[0].
    return QStringLiteral("COLUNA[%1]").arg(position);
}

std::string damaged(const QString &path, const QString &why)
{
    return ("O arquivo de layout da grade \"" + path + "\" não pôde ser lido: " + why)
        .toStdString();
}

// A tab would split a field and a newline would split a line, so both become spaces. For example,
// a title "Valor\tUnit" is saved as "Valor Unit".
QString clean(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

void saveColumns(const QString &path, const QVector<GridColumn> &columns)
{
    // The file holds the signature line, then one line per column with six tab-joined fields. The
    // colour is written as the name QColor::name gives, and each flag as 1 or 0.
    QByteArray out = Signature + '\n';
    for (const GridColumn &c : columns) {
        const QStringList parts{clean(c.field),
                                clean(c.title),
                                QString::number(c.width),
                                c.color.name(),
                                c.readOnly ? QStringLiteral("1") : QStringLiteral("0"),
                                c.visible ? QStringLiteral("1") : QStringLiteral("0")};
        out += parts.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    programfiles::writeOwnFile(path, out, Named);
}

QVector<GridColumn> loadColumns(const QString &path)
{
    // An empty optional is reported as a missing file.
    const std::optional<QByteArray> bytes = programfiles::readOwnFile(path, Named);
    if (!bytes)
        throw orcavix::Error(damaged(path, QStringLiteral("o arquivo não existe")));
    const QList<QByteArray> lines = bytes->split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != Signature)
        throw orcavix::Error(damaged(path, QStringLiteral("não é um arquivo de colunas")));
    const QVector<GridColumn> designed = designedColumns();
    QSet<QString> known, seen;
    for (const GridColumn &c : designed)
        known.insert(c.field);
    QVector<GridColumn> columns;
    for (int i = 1; i < lines.size(); ++i) {
        // Removing '\r' lets a file with CRLF line ends read the same as one with LF.
        const QString line = QString::fromUtf8(lines[i]).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        const QString where = QStringLiteral("linha %1").arg(i + 1);
        if (parts.size() != 6)
            throw orcavix::Error(damaged(path, where));
        GridColumn c;
        c.field = parts[0];
        c.title = parts[1];
        bool ok = false;
        c.width = parts[2].toInt(&ok);
        c.color = QColor(parts[3]);
        // A width that is not a number or is negative, an invalid colour, an unknown or repeated
        // field, or a flag other than exactly "0" or "1" rejects the whole file.
        if (!ok || c.width < 0 || !c.color.isValid() || !known.contains(c.field) ||
            seen.contains(c.field) || (parts[4] != "0" && parts[4] != "1") ||
            (parts[5] != "0" && parts[5] != "1"))
            throw orcavix::Error(damaged(path, where));
        // The entity's columns are read-only whatever the file says.
        c.readOnly = parts[4] == "1" || !acceptsTyping(c.field);
        c.visible = parts[5] == "1";
        seen.insert(c.field);
        columns << c;
    }
    // The grid shows the whole column set or none of the file.
    if (columns.size() != designed.size())
        throw orcavix::Error(
            damaged(path, QStringLiteral("o conjunto de colunas está incompleto")));
    return columns;
}

void saveWidths(const QString &path, const QVector<GridColumn> &columns)
{
    QList<QPair<QString, QString>> widths;
    // Hidden columns and columns of zero width get no key.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].visible && columns[i].width > 0)
            widths.append({widthKey(i), QString::number(columns[i].width)});
    ini::write(path, WidthSection, widths, Named);
}

void loadWidths(const QString &path, QVector<GridColumn> &columns)
{
    // A missing width file leaves every width as it is, unlike loadColumns, which throws on a
    // missing file.
    if (!QFile::exists(path))
        return;
    for (int i = 0; i < columns.size(); ++i) {
        // A missing or empty key leaves that position's width unchanged.
        const QString value = ini::read(path, WidthSection, widthKey(i), Named).value_or(QString());
        if (value.isEmpty())
            continue;
        bool ok = false;
        const int width = value.toInt(&ok);
        // Positions before the bad value have already taken their new widths when this throws.
        if (!ok)
            throw orcavix::Error(damaged(path, "'" + value + "' não é um número inteiro"));
        columns[i].width = width;
    }
}

} // namespace gridlayout
