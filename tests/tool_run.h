#pragma once
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace testsupport {

// A file's bytes; empty when it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QString copyInto(const QTemporaryDir &dir, const QString &source, const QString &name)
{
    return writeBytes(dir.filePath(name), readBytes(source));
}

// One run of orcavix-tool as a separate process.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// How the tool is started.
struct ToolStart
{
    QString program = ORCAVIX_TOOL;
    // How long the run may take before it counts as hanging (and is killed).
    int waitMs = 60000;
    // The environment; the test's own when empty.
    QProcessEnvironment environment;
    // Standard output goes to this file instead of the run's `out`.
    QString outputFile;
    // Runs in the child before the tool starts (POSIX): resource limits,
    // another user.
    std::function<void()> inChild;
};

inline ToolRun runTool(const QStringList &args, const ToolStart &start)
{
    QProcess process;
    if (!start.environment.isEmpty())
        process.setProcessEnvironment(start.environment);
    if (!start.outputFile.isEmpty())
        process.setStandardOutputFile(start.outputFile);
#ifdef Q_OS_UNIX
    if (start.inChild)
        process.setChildProcessModifier(start.inChild);
#endif
    process.start(start.program, args);
    ToolRun run;
    if (!process.waitForFinished(start.waitMs) || process.exitStatus() != QProcess::NormalExit) {
        run.err = "the tool did not finish: " + process.errorString().toUtf8();
        return run; // the process is killed with `process`
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline ToolRun runTool(const QStringList &args, const QString &program = ORCAVIX_TOOL)
{
    ToolStart start;
    start.program = program;
    return runTool(args, start);
}

// English words of the tool's old messages and of the system's and Qt's
// reasons; no Portuguese message holds them.
inline QStringList englishWords(const QByteArray &text)
{
    static const QRegularExpression words(
        "\\b(the|cannot|must|error|file|not|unknown|invalid|usage|unexpected|missing|such|"
        "failed|denied|permission|space|device|directory|illegal|expected|is|edit)\\b",
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = words.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        found << it.next().captured();
    return found;
}

} // namespace testsupport
