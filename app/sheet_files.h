#pragma once
#include <QString>

#include <string>

// The spreadsheet files the main window exchanges prices through.
namespace sheetfiles {

// The whole file; throws orcavix::Error naming it when it cannot be read.
std::string read(const QString &path);
// Replaces the file with `bytes` in one step (a failed write leaves the old
// file); throws orcavix::Error naming it.
void write(const QString &path, const std::string &bytes);
// `path` with ".csv" added unless it already ends so (case not counted).
QString withCsvSuffix(const QString &path);
// Where the export dialog starts: beside the proposal file, with its name
// and ".csv"; empty without a proposal file.
QString suggestedExport(const QString &proposalPath);

} // namespace sheetfiles
