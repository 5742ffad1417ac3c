#!/usr/bin/env bash
# Installs what is missing, builds Velmora and starts the desktop program.
# Without a display it says so and points to velmora-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVELMORA_WITH_GUI=ON >/dev/null
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "velmora: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start it from a desktop session, under Xvfb (xvfb-run bash scripts/run.sh)," >&2
  echo "or count from a terminal with: ./build/cli/velmora-cli FOLDER" >&2
  exit 1
fi
exec ./build/ui/velmora "$@"
