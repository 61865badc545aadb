#!/usr/bin/env bash
# Installs the Debian 12 packages Orcavix needs, skipping the ones already
# installed: `deps.sh` what building and running need (Xvfb too, so the program
# starts on a virtual display where there is none); `deps.sh package` also what
# building the Debian package needs (dpkg-dev for the hardening flags and the
# library dependencies, file for CPack to find the programs); `deps.sh test` all
# that and what the tests need: CUPS with the cups-pdf printer and poppler's
# pdfinfo let them print for real and read what arrived, clang-format checks the
# formatting, clang with its libFuzzer (libclang-rt-dev, only recommended by
# clang) builds the fuzz targets, lintian, AppStream, desktop-file-utils and
# man-db check the package and the files it installs, and xdotool types into
# the installed program on a virtual display; `deps.sh screenshots` what
# scripts/screenshots.sh needs (xdotool, and ImageMagick to capture and shrink
# the windows' pictures). Given package names instead of a mode, it installs
# those (the Windows build's own list).
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libxml2-dev libcups2-dev libicu-dev
    libminizip-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth
)
case "${1:-}" in
"") ;;
package) packages+=(dpkg-dev file) ;;
test) packages+=(dpkg-dev file cups printer-driver-cups-pdf poppler-utils qpdf clang-format
                 clang libclang-rt-dev
                 lintian appstream desktop-file-utils man-db xdotool) ;;
screenshots) packages+=(xdotool imagemagick) ;;
*) packages=("$@") ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo drops most of the environment: pass DEBIAN_FRONTEND through env.
# Another package manager at work (a fresh machine's automatic updates) is
# waited for rather than taken as a failure.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them as root, then run this command again:" >&2
        echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
        exit 1
    fi
    apt=(sudo "${apt[@]}")
fi
echo "Installing: ${missing[*]}"
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
