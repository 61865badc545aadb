// orcavix-tool for the tests that need another program to change the
// proposal file between its load and its save:
//   tool_staging OTHER apply FILE EDITS.json
// runs the tool's own apply and, just before it saves, replaces FILE with the
// bytes of OTHER as another program would.
#include "desktop/program_files.h"
#include "proposal/files/file_saving.h"
#include "proposal/files/input_files.h"
#include "proposal/files/save_lock.h"
#include "tools/tool_commands.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Writes what orcavix-tool writes, byte for byte: no "\n" becomes "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (args.size() < 2)
        return 2;
    const std::string other = programfiles::corePath(args.takeAt(1));
    orcavix::tool::Seams seams;
    seams.beforeSave = [&other](const std::string &file) {
        const std::string bytes =
            orcavix::readInputFile(other, orcavix::MaxProposalBytes, "a outra versão");
        const orcavix::SaveLock lock(file, orcavix::SaveLock::DefaultWait);
        orcavix::replaceFileAtomically(file, bytes, lock);
    };
    return orcavix::tool::run(args, programfiles::standardMappingDirectory(), seams);
}
