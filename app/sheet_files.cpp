#include "app/sheet_files.h"

#include "proposal/file_saving.h"
#include "proposal/input_files.h"
#include "widgets/program_files.h"

#include <QDir>
#include <QFileInfo>

namespace sheetfiles {

namespace {
const std::string Named = "a planilha";
} // namespace

std::string read(const QString &path)
{
    return orcavix::readInputFile(programfiles::corePath(QDir::toNativeSeparators(path)),
                                  orcavix::MaxSheetBytes, Named);
}

void write(const QString &path, const std::string &bytes)
{
    orcavix::writeOutputFile(programfiles::corePath(QDir::toNativeSeparators(path)), bytes, Named);
}

QString withSheetSuffix(const QString &path)
{
    const bool named = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) ||
                       path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive);
    return named ? path : path + QLatin1String(".csv");
}

QString suggestedExport(const QString &proposalPath)
{
    if (proposalPath.isEmpty())
        return {};
    const QFileInfo proposal(proposalPath);
    return proposal.dir().filePath(proposal.completeBaseName() + QLatin1String(".csv"));
}

} // namespace sheetfiles
