#pragma once
#include "proposal/files/file_saving.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// Where the program and the tool keep their files. Run from a folder of its
// own that it may write (the build folder, an unpacked copy), everything stays
// beside the executable. Installed (a copy of the mapping documents under
// <prefix>/share/orcavix) or in a folder it may not write, it reads the
// installed mapping documents and writes only into the user's own folders.
namespace programfiles {

// The folders the choice is made from.
struct Places
{
    QString executableDir;
    // The executable's folder is the program's own: writable, and not an
    // installed program's (an installed program never writes beside itself,
    // not even run by root).
    bool ownsExecutableDir = false;
    // Where an installed copy of the mapping documents may be, in order.
    QStringList installedDataDirs;
    QString userDataDir;   // mapping documents written from the built-in copies
    QString userConfigDir; // layout files

    // The places of the running program.
    static Places standard();
};

// The folder the mapping documents are read from:
//  1. the executable's folder when it holds both documents (a replaced
//     document changes the mapping without rebuilding);
//  2. the executable's folder when it is the program's own (missing documents
//     are written there);
//  3. the first installed folder holding both documents;
//  4. the user's data folder (missing documents are written there, existing
//     ones never overwritten).
QString mappingDirectory(const Places &places);

// The folder of the layout files "dbgrid.cfg" and "grids.ini": the
// executable's when it is the program's own, else the user's configuration
// folder.
QString layoutDirectory(const Places &places);

// The running program's mapping folder and layout folder, created when they
// are one of the user's folders and missing yet. A folder that cannot be
// created is reported by the first file written into it.
QString standardMappingDirectory();
QString standardLayoutDirectory();

// A path as the core takes it: UTF-8 on Windows, where the core converts it
// to the system's wide form; the file system's own bytes elsewhere.
std::string corePath(const QString &path);

// The program's own small files (settings, grid layouts, the supplier's kept
// data), named for the user by `what` ("o arquivo de configurações").

// The file's content; nothing when there is no such file. Anything but a
// regular file within orcavix::MaxSmallFileBytes is refused before it is read
// (a named pipe would block the program): throws orcavix::Error "Não foi
// possível ler <what> "<path>": <why>".
std::optional<QByteArray> readOwnFile(const QString &path, const std::string &what);
// Throws orcavix::Error "Não foi possível gravar <what> "<path>": não é um
// arquivo comum" when something other than a regular file stands at `path`,
// which writing would block on (a pipe) or change (a device).
void refuseToReplaceOddFile(const QString &path, const std::string &what);
// Replaces the file with `bytes` through orcavix::writeOutputFile (written
// beside it and renamed, every step checked), its folder made first; refused
// as above. `access` as writeOutputFile takes it.
void writeOwnFile(const QString &path, const QByteArray &bytes, const std::string &what,
                  orcavix::OutputAccess access = orcavix::OutputAccess::Usual);

} // namespace programfiles
