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
# man-db check the package and the files it installs, xdotool types into
# the installed program on a virtual display, and shared-mime-info, GLib's gio,
# xdg-utils and the mimetype command it uses (libfile-mimeinfo-perl) tell the
# proposal file type as a desktop does; `deps.sh screenshots` what
# scripts/screenshots.sh needs (xdotool, and ImageMagick to capture and shrink
# the windows' pictures). Given package names instead of a mode, it installs
# those (the Windows build's own list).
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libxml2-dev libcups2-dev libicu-dev
    libxlsxwriter-dev libminizip-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth
)
case "${1:-}" in
"") ;;
package) packages+=(dpkg-dev file) ;;
test) packages+=(dpkg-dev file cups printer-driver-cups-pdf poppler-utils qpdf clang-format
                 python3-openpyxl libreoffice-calc-nogui
                 clang libclang-rt-dev
                 lintian appstream desktop-file-utils man-db xdotool
                 shared-mime-info libglib2.0-bin xdg-utils libfile-mimeinfo-perl) ;;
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
ask_root() {
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
    exit 1
}
if [ "$(id -u)" -ne 0 ]; then
    # sudo only where it may be used: without a password, or with one typed
    # at a terminal. A user not in sudoers, or with no terminal to ask on,
    # gets the list and the command to run as root, not sudo's refusal.
    command -v sudo >/dev/null || ask_root
    if ! sudo -n true 2>/dev/null; then
        [ -t 0 ] || ask_root
        echo "Installing ${missing[*]} needs root: sudo asks for your password." >&2
        sudo -v || ask_root
    fi
    apt=(sudo "${apt[@]}")
fi
echo "Installing: ${missing[*]}"
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
