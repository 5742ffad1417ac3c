#!/usr/bin/env bash
# Installs what is missing, builds Velmora and runs every test.
#   scripts/test.sh          normal build in build/
#   scripts/test.sh asan     AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh tsan     ThreadSanitizer build in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

mode="${1:-normal}"
# The full-size workbook test (label "large", a minute in the normal build)
# takes several minutes and gigabytes under the sanitizers and runs no code
# that the small report tests leave out, so only the normal run has it.
case "$mode" in
  normal) dir=build; flags=(); skip=() ;;
  asan) dir=build-asan; flags=(-DVELMORA_SANITIZE=ON -DVELMORA_WITH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug); skip=(-LE large) ;;
  tsan) dir=build-tsan; flags=(-DVELMORA_TSAN=ON -DVELMORA_WITH_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo); skip=(-LE large) ;;
  *) echo "usage: $0 [normal|asan|tsan]" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja -DVELMORA_WERROR=ON "${flags[@]}"
cmake --build "$dir"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Tests that re-run themselves as another user spawn a child that execs at
# once; the parent then starts worker threads, which TSan refuses by default.
export TSAN_OPTIONS=halt_on_error=1:die_after_fork=0
ctest --test-dir "$dir" --output-on-failure -j2 "${skip[@]}"
