#pragma once
// Tests that need root (printing for real, giving files to another user) run
// as CTest entries of their own (orcavix_root_tests in tests/CMakeLists.txt),
// which CTest reports as skipped when they cannot run: not counted as passed.
// The executable's whole run leaves them to those entries.
#include <QString>
#include <QtGlobal>

namespace testsupport {

// Why this test is left to its own entry; empty when it runs here.
inline QString leftToRootEntry()
{
    return qEnvironmentVariableIsSet("ORCAVIX_ROOT_TESTS_APART")
               ? QStringLiteral("runs as the CTest entry of the tests that need root")
               : QString();
}

} // namespace testsupport
