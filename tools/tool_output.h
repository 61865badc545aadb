#pragma once
// What every command of orcavix-tool says, and how: one line or more on
// standard error, in Portuguese.
#include "proposal/exchange/proposal_exchange.h"

#include <QString>

#include <string>

namespace orcavix::tool {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitRefused = 2;
// Exit status of check when it lists an error, and when it lists warnings only.
inline constexpr int ExitErrors = 3;
inline constexpr int ExitWarnings = 4;

// A path given on the command line as the core takes it (UTF-8).
std::string local(const QString &path);

void printError(const std::string &message);
// Writes `text` to standard output and flushes it; throws Error when that
// fails (a full disk, a closed pipe).
void printOut(const std::string &text);

// The changes a save could not write: another program changed or removed
// their records since the file was read. One line each.
void printSaveFailures(TablePair &pair, const SaveResult &result);

// The proposal file this run opens, so that its messages can name a copy
// kept by an interrupted save of it.
void noteProposalFile(const QString &path);
// The sentence about such a copy of the noted file; empty when none.
std::string keptCopyNoticeOfRun();
void forgetProposalFile();

} // namespace orcavix::tool
