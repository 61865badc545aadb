#!/usr/bin/env bash
# Installs the Debian 12 packages Orcavix needs to build, run and test,
# skipping the ones already installed. CUPS with the cups-pdf printer and
# poppler's pdfinfo let the tests print for real and read what arrived.
# Given package names as arguments, it installs those instead.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools
    libxml2-dev
    fonts-liberation fonts-dejavu-core
    xvfb xauth
    cups printer-driver-cups-pdf poppler-utils
)
if [ $# -gt 0 ]; then packages=("$@"); fi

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
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
