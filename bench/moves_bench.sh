#!/usr/bin/env bash
# Pairing moved files: N files only in OLD against N only in NEW, of one
# language, every one moved (half also edited) under a new name, timed with
# the pairing on and off (velmora-cli diff, best of ROUNDS, wall time).
#
# usage: bench/moves_bench.sh [N] [ROUNDS]     (default 5000 files, 3 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."

n="${1:-5000}"
rounds="${2:-3}"
work=/tmp/velmora-moves-bench-$n
cli=./build/cli/velmora-cli
[ -x "$cli" ] || cmake --build build --target velmora-cli

if [ ! -d "$work" ]; then
  python3 - "$work" "$n" <<'PY'
import os, random, sys
work, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
for i in range(n):
    lines = ["int f%d_%d(int x) { return x * %d + %d; }" % (i, k, rng.randrange(1000), k)
             for k in range(rng.randrange(20, 80))]
    lines += ["}", "{", "return 0;"] * 3  # lines every file has
    old = os.path.join(work, "old", "src%d" % (i % 50), "f%05d.c" % i)
    new_lines = list(lines)
    if i % 2:
        for _ in range(3):
            new_lines[rng.randrange(len(new_lines))] = "int edited%d;" % rng.randrange(10**9)
    new = os.path.join(work, "new", "lib%d" % (i % 37), "g%05d.c" % ((i * 7919) % n))
    for path, body in ((old, lines), (new, new_lines)):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("\n".join(body) + "\n")
PY
fi

best() {
  local best=""
  for _ in $(seq "$rounds"); do
    local s e
    s=$(date +%s.%N)
    "$cli" diff -q --format json "$@" "$work/old" "$work/new" > "$work/out.json"
    e=$(date +%s.%N)
    best=$(echo "$s $e $best" | awk '{t=$2-$1; if ($3=="" || t<$3) print t; else print $3}')
  done
  echo "$best"
}
off=$(best --moves off)
on=$(best)
moved=$(python3 -c "import json; t=json.load(open('$work/out.json'))['totals']['files']; print(t['moved'], t['moved_modified'], t['added'], t['deleted'])")
echo "files $n+$n  moves off ${off}s  moves on ${on}s  moved/moved_modified/added/deleted $moved"
