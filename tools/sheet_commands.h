#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace orcavix::tool {

// The commands export, import and check. `args` is the command line without
// the program; nothing when it is none of these commands in a valid form.
// Throws Error for file and mapping errors (exit status 1).
std::optional<int> runSheetCommand(const QStringList &args, const QString &executableDir);

} // namespace orcavix::tool
