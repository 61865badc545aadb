#!/usr/bin/env bash
# Installs what is missing and builds the Debian package
# orcavix_<version>_amd64.deb into build-package/ (or $ORCAVIX_PACKAGE_DIR): the
# optimisation the tests run with, without the tests, installed under /usr, with
# Debian's hardening flags (dpkg-buildflags); CPack strips the programs. Builds
# with $ORCAVIX_JOBS jobs (one per processor by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/lib/jobs.bash"
build="${ORCAVIX_PACKAGE_DIR:-$root/build-package}"
"$root/scripts/deps.sh" package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && cpack -G DEB)
