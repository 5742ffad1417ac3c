#!/usr/bin/env bash
# Does the dialog slow a job down? Counts one tree of many small files with
# velmora-cli and through the main dialog (offscreen), in interleaved rounds,
# and prints the median wall time of each whole run and their ratio.
#
# usage: tests/gui/gui_bench.sh [TREE] [ROUNDS]
#   TREE defaults to /tmp/velmora-gui-bench-tree: 100,000 files of about
#   300 bytes in 1,000 folders, made by bench/make_tree.py. BUILD names the
#   build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/../.."

tree="${1:-/tmp/velmora-gui-bench-tree}"
rounds="${2:-5}"
build="${BUILD:-build}"
cmake -S . -B "$build" -G Ninja -DVELMORA_WITH_GUI=ON >/dev/null
cmake --build "$build" --target velmora-cli velmora_gui_bench >/dev/null
if [ ! -d "$tree" ]; then
  echo "making $tree ..." >&2
  python3 bench/make_tree.py "$tree" 100000 1000 300
fi

export QT_QPA_PLATFORM=offscreen
now() { date +%s.%N; }
cli=(); gui=()
"$build/cli/velmora-cli" --quiet "$tree" > /dev/null || true  # warm the cache
for ((i = 0; i < rounds; i++)); do
  t0=$(now); "$build/cli/velmora-cli" --quiet "$tree" > /dev/null; t1=$(now)
  cli+=("$(echo "$t1 - $t0" | bc)")
  t0=$(now); "$build/tests/gui/velmora_gui_bench" "$tree" > /dev/null 2>&1; t1=$(now)
  gui+=("$(echo "$t1 - $t0" | bc)")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
c=$(median "${cli[@]}"); g=$(median "${gui[@]}")
echo "velmora-cli      median ${c}s  (${cli[*]})"
echo "velmora dialog   median ${g}s  (${gui[*]})"
echo "ratio dialog/cli $(echo "scale=3; $g / $c" | bc)"
