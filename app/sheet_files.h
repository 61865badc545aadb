#pragma once
#include "proposal/sheets/price_sheet.h"

#include <QString>

#include <optional>
#include <string>

class QWidget;

// The spreadsheet files the main window exchanges prices through.
namespace sheetfiles {

// The whole file, when it is a regular file within orcavix::MaxSheetBytes
// (checked before anything is read, a pipe never waited on); throws
// orcavix::Error "Não foi possível ler a planilha "<path>": <why>" otherwise.
std::string read(const QString &path);
// A sheet to import and how the preview names it.
struct ChosenSheet
{
    orcavix::PriceSheet sheet;
    QString shownName; // the file's name, and the sheet's in a workbook
};
// The price sheet of the file at `path`, read as read() does: a CSV file, or
// a workbook's (.xlsx, .ods) sheet holding an "Item" column, the user asked
// which (through the dialog seam) when several do. Nothing when the user
// cancels; throws orcavix::Error when the file cannot be read or used.
std::optional<ChosenSheet> readForImport(QWidget *parent, const QString &path);
// Replaces the file with `bytes` through orcavix::writeOutputFile: written
// beside it and renamed, so a failed write leaves the old file (a device
// chosen is written straight); throws orcavix::Error "Não foi possível
// gravar a planilha "<path>": <why>".
void write(const QString &path, const std::string &bytes);
// `path` with ".csv" added unless it already ends in ".csv" or ".xlsx"
// (case not counted).
QString withSheetSuffix(const QString &path);
// Where the export dialog starts: beside the proposal file, with its name
// and ".csv"; empty without a proposal file.
QString suggestedExport(const QString &proposalPath);

} // namespace sheetfiles
