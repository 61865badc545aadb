#pragma once
#include <QString>
#include <QStringList>

namespace orcavix::tool {

// Runs one command line (arguments()[0] is the program); returns the exit status.
int run(const QStringList &arguments, const QString &executableDir);

} // namespace orcavix::tool
