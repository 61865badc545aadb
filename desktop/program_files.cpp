/*
 * Chooses the folders for the mapping documents and the layout files, and reads and writes the
 * program's small files. Places::standard() gathers the candidate folders. mappingDirectory() and
 * layoutDirectory() choose among them without touching the disk, apart from checking whether
 * documents exist. The standard* wrappers build a fresh Places on each call and create the chosen
 * folder only when it is a user folder. readOwnFile() and writeOwnFile() turn paths into the
 * core's form with corePath() and hand the work to the core's file routines; writeOwnFile() checks
 * the target with refuseToReplaceOddFile() before it makes any folder.
 */
#include "desktop/program_files.h"

#include "proposal/base/error.h"
#include "proposal/exchange/proposal_exchange.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/input_files.h"
#include "proposal/files/platform_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace programfiles {

namespace {

const QString FolderName = QStringLiteral("orcavix");

// A folder counts only when it holds both documents, so a folder holding just one is passed over
// by mappingDirectory().
bool holdsMappingDocuments(const QString &dir)
{
    const QDir d(dir);
    return QFileInfo::exists(d.filePath(QString::fromUtf8(orcavix::ReadMappingName))) &&
           QFileInfo::exists(d.filePath(QString::fromUtf8(orcavix::WriteMappingName)));
}

// Tried rather than asked: permission bits do not tell on every platform
// (access control lists, read-only media) and root passes every check.
bool canWrite(const QString &dir)
{
    // The XXXXXX template gives a name no existing file has, and QTemporaryFile removes the probe
    // when it goes out of scope.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".orcavix-XXXXXX")));
    return probe.open();
}

QString created(const QString &dir)
{
    // The result of mkpath is ignored, so a folder that cannot be made shows up as an error from
    // the first write into it.
    QDir().mkpath(dir);
    return dir;
}

} // namespace

Places Places::standard()
{
    Places p;
    p.executableDir = QCoreApplication::applicationDirPath();
    // <prefix>/bin/orcavix reads <prefix>/share/orcavix, wherever the prefix is.
    const QString besideProgram =
        QDir::cleanPath(p.executableDir + QStringLiteral("/../share/") + FolderName);
    // Placed first, so a copy beside the executable is preferred over the system data folders.
    p.installedDataDirs << besideProgram;
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // The user's own writable data folder is skipped so it is never taken as an installed
        // copy, and a folder already listed, such as the one beside the program, is not added
        // twice.
        const QString candidate = QDir(dir).filePath(FolderName);
        if (dir != userData && !p.installedDataDirs.contains(candidate))
            p.installedDataDirs << candidate;
    }
    p.userDataDir = QDir(userData).filePath(FolderName);
    // The generic folder: ~/.config on Linux, where ConfigLocation is the same;
    // on Windows %LOCALAPPDATA%, where ConfigLocation would add the program's
    // name to ours (%LOCALAPPDATA%\orcavix\orcavix).
    p.userConfigDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                          .filePath(FolderName);
    // When share/orcavix beside the program holds both documents, the program counts as installed,
    // so it does not own its folder even when that folder is writable.
    p.ownsExecutableDir = !holdsMappingDocuments(besideProgram) && canWrite(p.executableDir);
    return p;
}

QString mappingDirectory(const Places &places)
{
    // Documents already beside the executable are used even when that folder cannot be written.
    if (holdsMappingDocuments(places.executableDir) || places.ownsExecutableDir)
        return places.executableDir;
    for (const QString &dir : places.installedDataDirs)
        if (holdsMappingDocuments(dir))
            return dir;
    return places.userDataDir;
}

QString layoutDirectory(const Places &places)
{
    return places.ownsExecutableDir ? places.executableDir : places.userConfigDir;
}

QString standardMappingDirectory()
{
    const Places places = Places::standard();
    const QString dir = mappingDirectory(places);
    // Only the user's data folder is created here; the executable's folder and the installed
    // folders are returned as found.
    return dir == places.userDataDir ? created(dir) : dir;
}

QString standardLayoutDirectory()
{
    const Places places = Places::standard();
    const QString dir = layoutDirectory(places);
    return dir == places.userConfigDir ? created(dir) : dir;
}

std::string corePath(const QString &path)
{
#ifdef Q_OS_WIN
    return path.toStdString();
#else
    // encodeName gives the bytes the file system names the file with, so names outside UTF-8 keep
    // working.
    return QFile::encodeName(path).toStdString();
#endif
}

std::optional<QByteArray> readOwnFile(const QString &path, const std::string &what)
{
    const std::string core = corePath(path);
    // A missing file gives nullopt instead of an error; a non-regular file, an oversized file or a
    // failed read throws from readInputFile.
    if (!orcavix::files::describe(core).exists)
        return std::nullopt;
    return QByteArray::fromStdString(
        orcavix::readInputFile(core, orcavix::MaxSmallFileBytes, what));
}

void refuseToReplaceOddFile(const QString &path, const std::string &what)
{
    const std::string core = corePath(path);
    const orcavix::files::Facts facts = orcavix::files::describe(core);
    // A missing path passes. Only an existing entry that is not a regular file, such as a
    // directory, a pipe or a device, is refused.
    if (facts.exists && !facts.regular)
        throw orcavix::Error("Não foi possível gravar " + what + " \"" + core +
                             "\": não é um arquivo comum");
}

void writeOwnFile(const QString &path, const QByteArray &bytes, const std::string &what,
                  orcavix::OutputAccess access)
{
    // The check runs before mkpath, so a refused write leaves no new folder behind.
    refuseToReplaceOddFile(path, what);
    // A folder that cannot be made is said by the write into it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    orcavix::writeOutputFile(corePath(path), std::string_view(bytes.constData(), bytes.size()),
                             what, access);
}

} // namespace programfiles
