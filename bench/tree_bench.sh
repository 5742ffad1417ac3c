#!/usr/bin/env bash
# Whole-run comparison on one tree, warm cache, in interleaved rounds:
#   velmora-cli --format json          the whole chain: search, count, output
#   find | xargs cat                   the floor: listing and reading the same files
#   cloc --include-ext=...             a general line counter, as a peer
# Prints the median of each and the ratios to the floor.
#
# usage: bench/tree_bench.sh [TREE] [ROUNDS]
#   TREE defaults to a generated tree in /tmp/velmora-bench-tree (about 160 MB).
set -euo pipefail
cd "$(dirname "$0")/.."

tree="${1:-/tmp/velmora-bench-tree}"
rounds="${2:-5}"
cli=./build/cli/velmora-cli

[ -x "$cli" ] || { cmake -S . -B build -G Ninja >/dev/null && cmake --build build --target velmora-cli; }
command -v cloc >/dev/null || apt-get install -y --no-install-recommends cloc >/dev/null
if [ ! -d "$tree" ]; then
  echo "making $tree ..." >&2
  python3 bench/make_tree.py "$tree"
fi

floor() {
  find "$tree" -type f \( -iname '*.c' -o -iname '*.cpp' -o -iname '*.h' -o -iname '*.vb' \
    -o -iname '*.cs' -o -iname '*.sql' \) -print0 | xargs -0 cat > /dev/null
}
velmora() { "$cli" --format json --quiet "$tree" > /dev/null; }
peer() { cloc --quiet --include-ext=c,cpp,h,vb,cs,sql "$tree" > /dev/null; }

seconds() {  # runs "$@" and prints its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N); "$@"; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

floor; velmora  # warm the cache
: > /tmp/vb.floor; : > /tmp/vb.velmora; : > /tmp/vb.cloc
for r in $(seq "$rounds"); do
  seconds floor >> /tmp/vb.floor
  seconds velmora >> /tmp/vb.velmora
  if [ "$r" -le 3 ]; then seconds peer >> /tmp/vb.cloc; fi
done
f=$(median < /tmp/vb.floor); v=$(median < /tmp/vb.velmora); c=$(median < /tmp/vb.cloc)
files=$(find "$tree" -type f | wc -l); bytes=$(du -sb "$tree" | cut -f1)
printf 'tree: %s (%s files, %s MB), %s rounds (cloc: %s)\n' "$tree" "$files" $((bytes / 1000000)) "$rounds" $((rounds < 3 ? rounds : 3))
printf '%-22s %8.3f s\n' "find | xargs cat" "$f" "velmora-cli json" "$v" "cloc" "$c"
awk -v f="$f" -v v="$v" -v c="$c" 'BEGIN { printf "velmora / floor: %.2f   cloc / velmora: %.1f\n", v / f, c / v }'
