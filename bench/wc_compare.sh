#!/usr/bin/env bash
# Times the engine against `wc -l` over the same files, warm cache, one core.
#
#   bench/wc_compare.sh [-b BUILD_DIR] [-r RUNS] [FILE...]
#
# Without files it uses the inputs engine_bench generates (8 MB of C as ASCII,
# Shift_JIS, EUC-JP and UTF-16LE). Each file is named as many times as it
# takes to make about 64 MB per run, so that process start-up hardly counts.
# For each file it prints the best of RUNS for `wc -l` (wall time, less the
# start-up of `wc -l` on an empty file, which favours wc) and for the engine
# (engine_count's own timing of CountFile: read, detect, decode, count), in
# MB/s (10^6 bytes), and their ratio.
#
# The engine reads a file whole into buffers it gives back after files larger
# than a few MB, so each such file touches fresh pages; where page faults are
# dear (some virtual machines) that costs more than the counting. The last
# two columns time the engine again with glibc told to keep freed memory
# (MALLOC_TRIM_THRESHOLD_, MALLOC_MMAP_THRESHOLD_), which shows the counting
# alone.
set -euo pipefail

build=build
runs=7
while getopts "b:r:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-r RUNS] [FILE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

bench=$build/bench/engine_bench
count=$build/bench/engine_count
for tool in "$bench" "$count"; do
  [[ -x $tool ]] || { echo "$tool not found: build the engine_bench and engine_count targets" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if (($# == 0)); then
  mapfile -t files < <("$bench" --write-inputs="$tmp")
else
  files=("$@")
fi

# Best wall time of RUNS runs of a command, in nanoseconds.
best_ns() {
  local best=0 start end r
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    if ((best == 0 || end - start < best)); then best=$((end - start)); fi
  done
  echo "$best"
}

# MB/s from bytes and nanoseconds; the ratio of two rates.
rate() { awk -v b="$1" -v ns="$2" 'BEGIN { printf "%.1f", (ns > 0 ? b * 1000 / ns : 0) }'; }
ratio() { awk -v e="$1" -v w="$2" 'BEGIN { printf "%.2f", (w > 0 ? e / w : 0) }'; }

# MB/s of an engine_count run over `bytes` bytes, from its own best-pass timing.
engine_rate() {
  local bytes=$1 seconds
  shift
  seconds=$("$count" --repeat="$runs" "$@" | awk '/^total/ { print $5 }')
  rate "$bytes" "$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1e9 }')"
}

: >"$tmp/empty"
startup=$(best_ns wc -l "$tmp/empty")
printf '%-14s %10s %11s %12s %6s %12s %6s\n' file bytes "wc -l MB/s" "engine MB/s" ratio "mem kept" ratio
for f in "${files[@]}"; do
  size=$(stat -c %s "$f")
  ((size > 0)) || continue
  times=$(((64000000 + size - 1) / size))
  list=()
  for ((k = 0; k < times; k++)); do list+=("$f"); done
  total=$((size * times))
  cat "$f" >/dev/null  # warm the cache
  wc_ns=$(($(best_ns wc -l "${list[@]}") - startup))
  ((wc_ns > 0)) || wc_ns=1
  wc_rate=$(rate "$total" "$wc_ns")
  engine=$(engine_rate "$total" "${list[@]}")
  kept=$(MALLOC_TRIM_THRESHOLD_=4000000000 MALLOC_MMAP_THRESHOLD_=4000000000 engine_rate "$total" "${list[@]}")
  printf '%-14s %10d %11s %12s %6s %12s %6s\n' "$(basename "$f")" "$size" "$wc_rate" \
    "$engine" "$(ratio "$engine" "$wc_rate")" "$kept" "$(ratio "$kept" "$wc_rate")"
done
