// orcavix-tool: the proposal core without windows, for integrators, batch
// work and end-to-end tests.
#include "tool_commands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    return orcavix::tool::run(QCoreApplication::arguments(),
                              QCoreApplication::applicationDirPath());
}
