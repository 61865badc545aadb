#pragma once
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// Exported workbooks as an independent reader sees them: tests/workbook.py
// through openpyxl (python3-openpyxl).
namespace testsupport {

// openpyxl comes from Debian's package: Debian's own python3 has it, whatever
// else PATH puts first.
inline QString python()
{
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                             : QStringLiteral("python3");
}

// workbook.py with `args`; its standard output, with `ok` false (and why
// printed) when it did not end with status 0.
inline QByteArray workbookScript(const QStringList &args, bool &ok)
{
    QProcess process;
    process.start(python(), QStringList{ORCAVIX_WORKBOOK_SCRIPT} + args);
    ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
    if (!ok)
        qWarning("workbook.py %s: %s", qPrintable(args.join(' ')),
                 process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// What `workbook.py facts` prints; empty when the workbook cannot be read.
inline QJsonObject workbookFacts(const QString &book)
{
    bool ok = false;
    const QByteArray out = workbookScript({"facts", book}, ok);
    return ok ? QJsonDocument::fromJson(out).object() : QJsonObject();
}

// The cell at sheet row `row` (from 1) and column letter `col`.
inline QJsonObject workbookCell(const QJsonObject &facts, int row, char col)
{
    return facts["cells"][row - 1][col - 'A'].toObject();
}

} // namespace testsupport
