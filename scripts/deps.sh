#!/usr/bin/env bash
# Installs the Debian 12 packages Orcavix needs, skipping the ones already
# installed: `deps.sh` what building and running need, `deps.sh test` also what
# the tests need (CUPS with the cups-pdf printer and poppler's pdfinfo let them
# print for real and read what arrived; clang-format checks the formatting).
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools
    libxml2-dev libcups2-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth
)
if [ "${1:-}" = test ]; then
    packages+=(cups printer-driver-cups-pdf poppler-utils clang-format)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
