#!/usr/bin/env bash
# Builds the Debian package velmora_<version>_amd64.deb: a release build of
# velmora and velmora-cli in build-package/ (or $1), packed by CPack.
# Installs what is missing first. Prints the package's path on its last line.
#   sudo apt install ./build-package/velmora_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

dir="${1:-build-package}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_WITH_TESTS=OFF -DVELMORA_WITH_BENCH=OFF -DVELMORA_WERROR=ON
cmake --build "$dir"
rm -f "$dir"/velmora_*.deb
(cd "$dir" && cpack -G DEB)
ls "$(cd "$dir" && pwd)"/velmora_*.deb
