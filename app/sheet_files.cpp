#include "app/sheet_files.h"

#include "proposal/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace sheetfiles {

namespace {

std::string named(const QString &path)
{
    return "\"" + QDir::toNativeSeparators(path).toStdString() + "\"";
}

} // namespace

std::string read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw orcavix::Error("Não foi possível ler a planilha " + named(path) + ": " +
                             f.errorString().toStdString());
    return f.readAll().toStdString();
}

void write(const QString &path, const std::string &bytes)
{
    QSaveFile f(path);
    const auto size = static_cast<qint64>(bytes.size());
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), size) != size || !f.commit())
        throw orcavix::Error("Não foi possível gravar a planilha " + named(path) + ": " +
                             f.errorString().toStdString());
}

QString withCsvSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ? path
                                                                     : path + QLatin1String(".csv");
}

QString suggestedExport(const QString &proposalPath)
{
    if (proposalPath.isEmpty())
        return {};
    const QFileInfo proposal(proposalPath);
    return proposal.dir().filePath(proposal.completeBaseName() + QLatin1String(".csv"));
}

} // namespace sheetfiles
