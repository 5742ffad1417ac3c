#!/usr/bin/env bash
# Diff counting of one large pair against counting both its files, for pairs
# of 1M, 2M and 4M lines with one line inserted in the middle of NEW: the
# diff's time must grow linearly with the lines, as counting's does.
#   velmora-cli diff OLD NEW   vs   velmora-cli FOLDER-HOLDING-BOTH
# Prints the median wall and user seconds of ROUNDS runs and the peak memory.
#
# usage: bench/diff_large_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench_common.sh
source bench/bench_common.sh

rounds="${1:-3}"
work=/tmp/velmora-diff-large
cli=./build/cli/velmora-cli
[ -x "$cli" ] || cmake --build build --target velmora-cli

for n in 1 2 4; do
  [ -f "$work/p${n}m/new/big.c" ] && continue
  mkdir -p "$work/p${n}m/old" "$work/p${n}m/new"
  python3 - "$work/p${n}m" "$n" <<'PY'
import sys
root, n = sys.argv[1], int(sys.argv[2]) * 1000000
for side in ("old", "new"):
    with open(f"{root}/{side}/big.c", "w") as f:
        for i in range(n):
            if side == "new" and i == n // 2:
                f.write("int inserted_line = 1;\n")
            f.write(f'int v{i} = f({i}, "s{i % 97}"); /* c{i % 13} */\n')
PY
done

run() {  # prints "wall user peakKB"
  /usr/bin/time -f "%e %U %M" "$@" > /dev/null 2> /tmp/vdl.time || true
  tail -1 /tmp/vdl.time
}
printf '%-6s %22s %22s %8s\n' lines "diff wall/user/peak" "count-both wall/user/peak" ratio
for n in 1 2 4; do
  : > /tmp/vdl.d; : > /tmp/vdl.c
  for r in $(seq "$rounds"); do
    run "$cli" diff -q --format json "$work/p${n}m/old" "$work/p${n}m/new" -o "$work/d.xlsx" >> /tmp/vdl.d
    run "$cli" -q --format json -j1 "$work/p${n}m" -o "$work/c.xlsx" >> /tmp/vdl.c
  done
  dw=$(cut -d' ' -f1 < /tmp/vdl.d | median); du=$(cut -d' ' -f2 < /tmp/vdl.d | median)
  dm=$(cut -d' ' -f3 < /tmp/vdl.d | sort -n | tail -1)
  cw=$(cut -d' ' -f1 < /tmp/vdl.c | median); cu=$(cut -d' ' -f2 < /tmp/vdl.c | median)
  cm=$(cut -d' ' -f3 < /tmp/vdl.c | sort -n | tail -1)
  awk -v n="$n" -v dw="$dw" -v du="$du" -v dm="$dm" -v cw="$cw" -v cu="$cu" -v cm="$cm" \
    'BEGIN { printf "%-6s %8.2f %6.2f %6d %8.2f %6.2f %6d %8.2f\n", n "M", dw, du, dm, cw, cu, cm, dw / cw }'
done
