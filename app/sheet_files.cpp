/*
 * Moves spreadsheet bytes between the main window and the core, turning paths into core paths
 * before reading or writing. An import reads the file and, for a workbook, finds the sheets
 * holding prices, asking the user which one when several qualify. Two helpers shape file names for
 * export.
 */
#include "app/sheet_files.h"

#include "desktop/program_files.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/input_files.h"
#include "proposal/sheets/workbook.h"
#include "widgets/dialogs.h"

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

std::optional<ChosenSheet> readForImport(QWidget *parent, const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    std::string bytes;
    std::vector<orcavix::WorkbookSheet> sheets;
    std::vector<size_t> found;
    {
        const dialogs::BusyCursor busy;
        bytes = read(path);
        if (!orcavix::isWorkbook(bytes))
            return ChosenSheet{orcavix::readPriceSheet(bytes), fileName};
        sheets = orcavix::readWorkbook(bytes);
        found = orcavix::priceSheetsOf(sheets);
        orcavix::requirePriceSheets(found);
    }
    size_t chosen = found[0];
    if (found.size() > 1) {
        dialogs::Choice choice{QStringLiteral("Importar planilha"),
                               QStringLiteral("Mais de uma planilha da pasta de trabalho tem a "
                                              "coluna Item. Qual importar?"),
                               {}};
        for (const size_t s : found)
            choice.options << QString::fromStdString(sheets[s].name);
        const int picked = dialogs::provider().choose(parent, choice);
        if (picked < 0)
            return std::nullopt;
        // The picked index counts only the offered sheets, so it maps back through found. Picking
        // 1 with found {0, 3} imports sheet 3.
        chosen = found[static_cast<size_t>(picked)];
    }
    const dialogs::BusyCursor busy;
    // The chosen sheet's rows are moved out; sheets is not used afterwards.
    return ChosenSheet{orcavix::readPriceSheetRows(std::move(sheets[chosen].rows)),
                       fileName + QStringLiteral(": ") +
                           QString::fromStdString(sheets[chosen].name)};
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
    // completeBaseName drops only the last suffix, so "a.b.prop" suggests "a.b.csv" in the same
    // folder.
    return proposal.dir().filePath(proposal.completeBaseName() + QLatin1String(".csv"));
}

} // namespace sheetfiles
