#!/usr/bin/env bash
# Diff counting against counting NEW alone, warm cache, in interleaved rounds:
#   diff_folders OLD NEW               search both, pair, count and compare
#   diff_folders --count-only OLD NEW  search and count NEW alone
# Prints the median of each (the counting part alone, its processor time, and
# with the search), their ratios, and the peak memory of each.
#
# usage: bench/diff_bench.sh [OLD] [ROUNDS]
#   OLD defaults to a copy of the sources under /usr/include. NEW is made from
#   OLD by make_diff_tree.py beside OLD (OLD.new), once.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench_common.sh
source bench/bench_common.sh

work=/tmp/velmora-diff-bench
old="${1:-$work/old}"
rounds="${2:-5}"
new="$old.new"
tool=./build/bench/diff_folders

if [ ! -x "$tool" ]; then
  cmake -S . -B build -G Ninja -DVELMORA_WITH_BENCH=ON >/dev/null
  cmake --build build --target diff_folders
fi
make_diff_old "$old"
[ -d "$new" ] || python3 bench/make_diff_tree.py "$old" "$new"

field() { sed -n "s/.*$1 \([0-9.]*\) .*/\1/p" | tail -1; }

"$tool" "$old" "$new" > /dev/null; "$tool" --count-only "$old" "$new" > /dev/null  # warm the cache
: > /tmp/vd.count; : > /tmp/vd.counttotal; : > /tmp/vd.diff; : > /tmp/vd.difftotal
: > /tmp/vd.countcpu; : > /tmp/vd.diffcpu
for r in $(seq "$rounds"); do
  c=$("$tool" --count-only "$old" "$new")
  d=$("$tool" "$old" "$new")
  echo "$c" | tail -1 | field count >> /tmp/vd.count
  echo "$c" | tail -1 | field cpu >> /tmp/vd.countcpu
  echo "$d" | tail -1 | field cpu >> /tmp/vd.diffcpu
  echo "$c" | tail -1 | field total >> /tmp/vd.counttotal
  echo "$d" | tail -1 | field diff >> /tmp/vd.diff
  echo "$d" | tail -1 | field total >> /tmp/vd.difftotal
done
echo "$c" | head -1
echo "$d" | head -2
cp=$(echo "$c" | tail -1 | sed -n 's/.*peak \([0-9]*\) KB.*/\1/p')
dp=$(echo "$d" | tail -1 | sed -n 's/.*peak \([0-9]*\) KB.*/\1/p')
cm=$(median < /tmp/vd.count); ct=$(median < /tmp/vd.counttotal)
dm=$(median < /tmp/vd.diff); dt=$(median < /tmp/vd.difftotal)
cc=$(median < /tmp/vd.countcpu); dc=$(median < /tmp/vd.diffcpu)
printf '%s rounds, medians in seconds\n' "$rounds"
printf '%-18s %7.3f  cpu %7.3f  with search %7.3f  peak %7d KB\n' \
  "count NEW alone" "$cm" "$cc" "$ct" "$cp" "diff OLD NEW" "$dm" "$dc" "$dt" "$dp"
awk -v a="$cm" -v b="$dm" -v c="$ct" -v d="$dt" -v e="$cc" -v f="$dc" \
  'BEGIN { printf "diff / count: %.2f (cpu %.2f, with search %.2f)\n", b / a, f / e, d / c }'
