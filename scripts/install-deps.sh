#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Velmora need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  dpkg-dev file  # dpkg-shlibdeps and file: CPack finds the package's library dependencies
  libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxlsxwriter-dev zlib1g-dev libminizip-dev
  libxxhash-dev  # header only here (XXH_INLINE_ALL): no library at run time
  libcli11-dev
  libgit2-dev  # velmora-cli --rev: a revision's tree read from the repository
  libarchive-dev  # archives as sources
  libisal-dev  # a tar.gz decompressed with ISA-L's inflater
  libtomlplusplus-dev  # the user's language definitions (TOML)
  nettle-dev  # SHA-256 of an archive in the record of a run
  libarchive-tools  # bsdtar: the tests write an encrypted zip with it
  help2man groff-base
  python3 python3-openpyxl
  libreoffice-calc-nogui poppler-utils  # the print check: workbooks printed to PDF and read back
  fonts-ipafont-gothic
  clang libclang-rt-14-dev
  xdg-utils xvfb xauth
  qt6-translations-l10n
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
