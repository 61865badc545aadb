/*
 * Holds the tool's output helpers and, in one variable for the whole file, the proposal file the
 * current run opened. noteProposalFile sets that variable, keptCopyNoticeOfRun asks file saving
 * about a copy kept for it, and forgetProposalFile clears it.
 */
#include "tools/tool_output.h"

#include "desktop/program_files.h"
#include "proposal/base/error.h"
#include "proposal/files/file_saving.h"

#include <QFileInfo>

#include <cerrno>
#include <iostream>

namespace orcavix::tool {

namespace {

QString proposalFile;

} // namespace

std::string local(const QString &path)
{
    return programfiles::corePath(path);
}

void printError(const std::string &message)
{
    std::cerr << message << std::endl;
}

void printOut(const std::string &text)
{
    std::cout << text;
    std::cout.flush();
    // The stream state is tested after the flush, so a failed write or a failed flush both throw,
    // with errno giving the reason.
    if (!std::cout)
        throw Error("Não foi possível escrever na saída padrão: " + systemReason(errno));
}

void printSaveFailures(TablePair &pair, const SaveResult &result)
{
    // A failure whose table is the items table is labelled Itens; any other is labelled Proposta.
    for (const ReconcileFailure &f : result.failures)
        printError(std::string(f.tableName == pair.items().name() ? "Itens" : "Proposta") +
                   ": registro não encontrado ou alterado por outro usuário; a alteração "
                   "não foi gravada");
}

void noteProposalFile(const QString &path)
{
    proposalFile = QFileInfo(path).absoluteFilePath();
}

std::string keptCopyNoticeOfRun()
{
    // With no noted file there is no notice to look up.
    if (proposalFile.isEmpty())
        return {};
    try {
        return keptCopyNotice(local(proposalFile));
    } catch (const std::exception &) {
        return {}; // a state folder that cannot be read keeps no copies
    }
}

void forgetProposalFile()
{
    proposalFile.clear();
}

} // namespace orcavix::tool
