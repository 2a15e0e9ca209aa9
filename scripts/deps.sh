#!/usr/bin/env bash
# Installs the Debian packages Tallivo's build needs when any is missing.
# Usage: scripts/deps.sh [extra-package...]
set -euo pipefail

# libxlsxwriter's pkg-config file links zlib by name (-lz), but its -dev package does not
# bring zlib's; other -dev packages used to, so a bare Debian 12 is the only place to see it.
packages=(g++ cmake ninja-build pkgconf qt6-base-dev qt6-qpa-plugins libxcb1-dev libqt6sql6-sqlite
    libboost-dev rapidjson-dev qt6-websockets-dev libxlsxwriter-dev zlib1g-dev
    fonts-liberation2 fonts-dejavu-core fonts-symbola clang-format "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing packages: ${missing[*]}" >&2
    echo "Run: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
