#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace orcavix::tool {

// What a program built for the tests adds to a run; the shipped tool adds
// nothing.
struct Seams
{
    // Called by apply just before it saves the proposal file (UTF-8 path)
    // with changes: where another program may change the file meanwhile.
    std::function<void(const std::string &file)> beforeSave;
};

// Runs one command line (arguments()[0] is the program); returns the exit status.
int run(const QStringList &arguments, const QString &executableDir, const Seams &seams = {});

} // namespace orcavix::tool
