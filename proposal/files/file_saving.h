#pragma once
#include "proposal/files/save_lock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Writing the proposal file so that the user's work is never left half-written.
namespace orcavix {

// Replaces `path` with `bytes`: a complete temporary file beside it, given
// the old file's owner, group and permissions, is flushed and renamed over
// it. The file is rewritten in place instead (rewriteInPlace) when the
// folder refuses new files (or the rename) but the file itself may be
// written, when the file has other names (hard links), and when a new file
// could not get its owner or group. A read-only file, or anything but a
// regular file, fails before anything is written. Under a held `lock`,
// temporary files that earlier saves of the file left when they were killed
// are removed (without it they may be another save's, still being written).
void replaceFileAtomically(const std::string &path, const std::string &bytes, const SaveLock &lock);

// Rewrites `path` in place with `bytes`, for a file that cannot be replaced by
// a new one: its old content is first copied into the user's state folder and
// flushed, with a record of the file it came from; then the file is emptied,
// written and flushed, and the copy is removed only after that succeeded.
// Cut short at any byte, the file never loads as another proposal. When the
// write fails, the old content is put back and the error says so; when even
// that fails, the copy stays and the error names it. The file keeps its
// inode, links, owner and permissions.
void rewriteInPlace(const std::string &path, const std::string &bytes);

// A copy of a file's content kept by an in-place rewrite that did not end
// (the program was killed, the system stopped, putting it back failed).
struct KeptCopy
{
    std::string copyPath;
    std::string filePath;   // absolute, links resolved
    uint64_t size = 0;      // the file's size and time of last write when the
    long long modified = 0; // copy was kept
};
// The kept copies of the file at `path`, the newest first. A copy of a file
// that the rewrite never touched (same size and time) is removed instead.
std::vector<KeptCopy> keptCopiesOf(const std::string &path);
// Removes the kept copies of `path`: a later save of it succeeded.
void forgetKeptCopies(const std::string &path);
// Puts the content of `copy` back into its file under the save lock, and
// removes the copy. What the file holds now is kept as a copy in turn when
// `isDocument` says it is a whole document of its own (a later save, not a
// half-written file).
void restoreKeptCopy(const KeptCopy &copy,
                     const std::function<bool(const std::string &path)> &isDocument);
// "Existe uma cópia da proposta guardada antes de uma gravação interrompida
// em "..."" for `copy`.
std::string keptCopyNotice(const KeptCopy &copy);
// The same for the newest kept copy of `path`; empty when there is none.
std::string keptCopyNotice(const std::string &path);

// Writes an output the user asked for (a sheet, a PDF, a settings file):
// beside it first and renamed over it once complete and flushed, so a failed
// output never leaves a partial file under its name; a device or pipe is
// written straight. Every write, the flush and the close are checked; throws
// Error "Não foi possível gravar <what> "<path>": <why>".
// A replaced file keeps its permissions, a new one gets the user's usual ones;
// OwnerOnly makes it readable by its owner alone either way (data such as a
// CPF or a bank account). On Windows the folder's own permissions apply: the
// user's profile folders are the user's alone.
enum class OutputAccess { Usual, OwnerOnly };
void writeOutputFile(const std::string &path, std::string_view bytes, const std::string &what,
                     OutputAccess access = OutputAccess::Usual);

// Where copies are kept while a file is rewritten: "orcavix" in
// $XDG_STATE_HOME, or in ~/.local/state without it (on Windows, in
// %LOCALAPPDATA%).
std::string userStateFolder();

} // namespace orcavix
