#!/usr/bin/env bash
# The cost of --details: velmora-cli diff of the diff benchmark trees
# (diff_bench.sh's OLD, a copy of the sources under /usr/include, against NEW
# made by make_diff_tree.py) with 10 % of NEW's files moved: a third renamed
# in place, a third moved to new folders, a third moved to new folders and
# edited. Times the diff with --moves off, as it is (moves paired) and with
# --details (best of ROUNDS
# interleaved, wall time, the JSON written to a file) and the peak memory of each
# (/usr/bin/time -v), and says how many files and steps the details cover.
#
# usage: bench/details_bench.sh [ROUNDS] [CLI]
#   CLI defaults to build-rel/cli/velmora-cli, made as a release build.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/bench_common.sh
source bench/bench_common.sh

rounds="${1:-3}"
cli="${2:-./build-rel/cli/velmora-cli}"
work=/tmp/velmora-details-bench
old=$work/old
new=$work/new

if [ ! -x "$cli" ]; then
  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_WITH_BENCH=OFF -DVELMORA_WITH_GUI=OFF >/dev/null
  cmake --build build-rel --target velmora-cli
  cli=./build-rel/cli/velmora-cli
fi
make_diff_old "$old"
if [ ! -d "$new" ]; then
  python3 bench/make_diff_tree.py "$old" "$new" 1 >&2
  # 10 % of NEW's files moved, chosen by a seeded generator.
  python3 - "$new" <<'PY'
import os, random, sys
new = sys.argv[1]
rng = random.Random(23)
files = sorted(os.path.join(d, f) for d, _, fs in os.walk(new) for f in fs)
for k, path in enumerate(rng.sample(files, len(files) // 10)):
    folder, name = os.path.split(path)
    stem, ext = os.path.splitext(name)
    if k % 3 == 0:
        target = os.path.join(folder, stem + "_renamed" + ext)
    else:
        target = os.path.join(new, "moved%d" % (k % 40), os.path.relpath(folder, new), name)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    os.rename(path, target)
    if k % 3 == 2:
        with open(target, "rb") as f:
            lines = f.read().split(b"\n")
        for _ in range(max(1, len(lines) // 50)):
            lines[rng.randrange(len(lines))] = b"int moved_edit_%d;" % rng.randrange(10**9)
        with open(target, "wb") as f:
            f.write(b"\n".join(lines))
PY
fi

once() {  # the wall time of one run
  local s e
  s=$(date +%s.%N)
  "$cli" diff -q --format json "$@" "$old" "$new" > "$work/out.json"
  e=$(date +%s.%N)
  echo "$s $e" | awk '{print $2 - $1}'
}
peak() {  # peak resident memory in MB
  /usr/bin/time -v "$cli" diff -q --format json "$@" "$old" "$new" 2>&1 >/dev/null |
    awk '/Maximum resident set size/ {printf "%.0f", $6 / 1024}'
}
least() { printf '%s\n' "$@" | sort -g | head -1; }

"$cli" diff -q --format summary "$old" "$new" >/dev/null  # warm the cache
# Interleaved rounds, so that a busy moment weighs on both alike.
plains=() detailed=() unpaired=()
for _ in $(seq "$rounds"); do
  unpaired+=("$(once --moves off)")
  plains+=("$(once)")
  detailed+=("$(once --details)")
done
nomoves=$(least "${unpaired[@]}")
plain=$(least "${plains[@]}")
details=$(least "${detailed[@]}")
facts=$(python3 - "$work/out.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
t = d["totals"]["files"]
withHunks = [f for f in d["files"] if f.get("hunks")]
lines = sum(len(h["lines"]) for f in withHunks for h in f["hunks"])
largest = max((sum(len(h["lines"]) for h in f["hunks"]) for f in withHunks), default=0)
print("files %d, modified %d, moved %d, moved_modified %d; detail lines %d (largest file %d)"
      % (t["added"] + t["deleted"] + t["modified"] + t["unchanged"] + t["moved"] + t["moved_modified"],
         t["modified"], t["moved"], t["moved_modified"], lines, largest))
PY
)
echo "$facts"
echo "--moves off ${nomoves}s  diff ${plain}s  ratio $(echo "$nomoves $plain" | awk '{printf "%.2f", $2 / $1}')"
echo "diff ${plain}s  --details ${details}s  ratio $(echo "$plain $details" | awk '{printf "%.2f", $2 / $1}')"
echo "peak memory: --moves off $(peak --moves off) MB  diff $(peak) MB  --details $(peak --details) MB"
