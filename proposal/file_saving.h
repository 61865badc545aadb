#pragma once
#include "proposal/save_lock.h"

#include <string>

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
// flushed, then the file is written and flushed, and the copy is removed only
// after that succeeded. When the rewrite fails the copy stays, and the error
// names it. The file keeps its inode, links, owner and permissions.
void rewriteInPlace(const std::string &path, const std::string &bytes);

// Where copies are kept while a file is rewritten: "orcavix" in
// $XDG_STATE_HOME, or in ~/.local/state without it (on Windows, in
// %LOCALAPPDATA%).
std::string userStateFolder();

} // namespace orcavix
