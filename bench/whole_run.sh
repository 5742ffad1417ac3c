#!/usr/bin/env bash
# Whole runs of velmora-cli against the floor and against other line
# counters, warm cache, in interleaved rounds. For each tree it runs, once
# per round:
#   floor_reader TREE                      the floor: walking and reading the
#                                          same files on one thread, nothing else
#   velmora-cli --format json --quiet TREE the whole chain to JSON
#   the same with -o X.xlsx                and the workbook
#   tokei TREE, scc TREE                   peers with their defaults, where installed
#   cloc --include-ext=c,cpp,h,vb,cs,sql   a peer limited to the six extensions
# and prints, side by side, the median wall time and the median peak RSS
# (/usr/bin/time %M) of each, with their ratios to the floor and to velmora-cli.
#
# usage: bench/whole_run.sh [-r ROUNDS] [-p PEER_ROUNDS] [-b BUILD_DIR]
#                           [--jobs N] [--no-peers] [--empty-million] [TREE...]
#   TREE       a folder, or one of the standard trees, made on first use under
#              $VELMORA_BENCH_DIR (default /tmp) and kept there:
#                real   the machine's C and C++ sources: a copy of /usr/include
#                       and every .c .cpp .h .vb .cs .sql file under /usr/src,
#                       /usr/share, /usr/lib and /usr/local (on a Debian 12
#                       development machine: 12,440 files, 188 MB, of which
#                       10,847 target files, 169 MB)
#                tiny   100,000 files of a few lines in 1,000 folders, mixed
#                       languages and encodings (make_tree.py)
#              Without a TREE: real and tiny.
#   --empty-million  also 1,000,000 empty .c files in 1,000 folders, made under
#              $VELMORA_BENCH_DIR, measured without the peers, removed after.
#   -r ROUNDS  timed rounds (default 5); -p PEER_ROUNDS: of those, how many
#              also run the peers (default 3, as they are slow on large trees).
#   --jobs N   passed on to each velmora-cli whose --help lists --jobs.
#   VELMORA_CLI_BASE=PATH  a second velmora-cli (say, a build of main) whose
#              rows are printed beside the current one's: a before/after pair.
#   VELMORA_CLI=PATH       the current velmora-cli (default BUILD_DIR/cli/velmora-cli).
#
# Build first: cmake -S . -B build -G Ninja -DVELMORA_WITH_BENCH=ON -DVELMORA_WITH_GUI=OFF
#   -DVELMORA_WITH_TESTS=OFF && cmake --build build --target velmora-cli floor_reader
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh

usage() { sed -n '/^# usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

rounds=5
peer_rounds=3
build=build
jobs=
peers=yes
million=no
trees=()
while (($#)); do
  case $1 in
    -r) rounds=${2:?}; shift ;;
    -p) peer_rounds=${2:?}; shift ;;
    -b) build=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --no-peers) peers=no ;;
    --empty-million) million=yes ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) trees+=("$1") ;;
  esac
  shift
done
((${#trees[@]})) || [[ $million == yes ]] || trees=(real tiny)
[[ $million == yes ]] && trees+=(empty-million)

floor=$build/bench/floor_reader
cli=${VELMORA_CLI:-$build/cli/velmora-cli}
base=${VELMORA_CLI_BASE:-}
benchdir=${VELMORA_BENCH_DIR:-/tmp}
for tool in "$floor" "$cli" ${base:+"$base"} /usr/bin/time; do
  [[ -x $tool ]] || { echo "$tool not found (see the build line in $0)" >&2; exit 1; }
done

tmp=$(mktemp -d)
million_tree=
cleanup() {
  rm -rf "$tmp"
  if [[ -n $million_tree && -d $million_tree ]]; then rm -rf "$million_tree"; fi
}
trap cleanup EXIT

# --- the standard trees -------------------------------------------------------
# Each is made in a folder of its own beside its final place and renamed when
# complete, so that an interrupted making is never taken for a tree (make_real
# is in bench_common.sh).

make_tiny() {
  local dest=$1 part=$1.part
  rm -rf "$part"
  python3 bench/make_tree.py "$part" 100000 1000 120
  mv "$part" "$dest"
}

# 1,000 folders of 1,000 empty .c files each.
make_million() {
  local dest=$1 d
  rm -rf "$dest"
  mkdir -p "$dest"
  for ((d = 0; d < 1000; d++)); do
    mkdir "$dest/d$d"
    (cd "$dest/d$d" && touch f{0..999}.c)
  done
}

# Prints the folder a TREE argument names, making a standard tree if needed.
resolve_tree() {
  case $1 in
    real | tiny)
      local dir=$benchdir/velmora-$1
      if [[ ! -d $dir ]]; then
        echo "making $dir ..." >&2
        "make_$1" "$dir" >&2
      fi
      echo "$dir" ;;
    empty-million)
      local dir=$benchdir/velmora-empty-million
      echo "making $dir ..." >&2
      make_million "$dir"
      echo "$dir" ;;
    *)
      [[ -d $1 ]] || { echo "$1: not a folder" >&2; exit 1; }
      echo "$1" ;;
  esac
}

# --- what is compared ---------------------------------------------------------

labels=()   # row names
cmds=()     # commands, quoted for eval
is_peer=()  # whether a row is a peer (run in the first PEER_ROUNDS rounds only)
add() {
  local label=$1 peer=$2
  shift 2
  labels+=("$label")
  is_peer+=("$peer")
  cmds+=("$(printf '%q ' "$@")")
}

# Prints the velmora-cli arguments that ask `binary` for N threads, if it can.
jobs_args() {
  [[ -n $jobs ]] || return 0
  if "$1" --help 2>&1 | grep -q -- --jobs; then
    printf '%s\n' --jobs "$jobs"
  else
    echo "$1 has no --jobs: runs on its own default" >&2
  fi
}

missing=()
have_peer() { command -v "$1" >/dev/null || { missing+=("$1"); return 1; }; }
if [[ $peers == yes ]]; then
  have_peer tokei || true
  have_peer scc || true
  have_peer cloc || true
  ((${#missing[@]} == 0)) || echo "not installed, skipped: ${missing[*]}" >&2
fi

mapfile -t cli_jobs < <(jobs_args "$cli")
if [[ -n $base ]]; then mapfile -t base_jobs < <(jobs_args "$base"); fi

# Fills labels/cmds for `tree`; the peers unless `nopeers`.
commands() {
  local tree=$1 nopeers=$2
  labels=() cmds=() is_peer=()
  add floor_reader no "$floor" "$tree"
  if [[ -n $base ]]; then
    add "base json" no "$base" "${base_jobs[@]}" --format json --quiet "$tree"
  fi
  add "velmora-cli json" no "$cli" "${cli_jobs[@]}" --format json --quiet "$tree"
  if [[ -n $base ]]; then
    add "base json -o xlsx" no "$base" "${base_jobs[@]}" --format json --quiet -o "$tmp/base.xlsx" "$tree"
  fi
  add "velmora-cli json -o xlsx" no "$cli" "${cli_jobs[@]}" --format json --quiet -o "$tmp/x.xlsx" "$tree"
  [[ $nopeers == yes || $peers == no ]] && return 0
  if command -v tokei >/dev/null; then add tokei yes tokei "$tree"; fi
  if command -v scc >/dev/null; then add scc yes scc "$tree"; fi
  if command -v cloc >/dev/null; then
    add "cloc (6 extensions)" yes cloc --quiet --include-ext=c,cpp,h,vb,cs,sql "$tree"
  fi
}

# --- measuring ----------------------------------------------------------------

# Runs row `i` once; appends its wall seconds and peak RSS (KB) to its files.
# Output is discarded; a failing status is noted once per row.
measure() {
  local i=$1 wall peak cpu status
  read -r wall peak cpu status < <(time_command "${cmds[i]}" "$tmp/err.$i")
  echo "$wall" >>"$tmp/wall.$i"
  echo "$peak" >>"$tmp/rss.$i"
  if ((status != 0)) && [[ ! -e $tmp/failed.$i ]]; then
    echo "$status" >"$tmp/failed.$i"
  fi
}

for arg in "${trees[@]}"; do
  nopeers=no
  if [[ $arg == empty-million ]]; then
    million_tree=$benchdir/velmora-empty-million  # removed on exit, whatever happens
    nopeers=yes
  fi
  tree=$(resolve_tree "$arg")
  commands "$tree" "$nopeers"
  n=${#labels[@]}
  rm -f "$tmp"/wall.* "$tmp"/rss.* "$tmp"/failed.* "$tmp"/err.*

  # Warms the cache: every file of the tree, then one untimed run of the
  # floor and of velmora-cli.
  find "$tree" -type f -print0 | xargs -0 -r cat -- 2>/dev/null | wc -c >/dev/null
  floor_line=$("$floor" "$tree" 2>/dev/null || true)
  # The totals object sits before the summary and the record of the run.
  "$cli" "${cli_jobs[@]}" --format json --quiet "$tree" 2>/dev/null |
    grep -o '"totals":{"files":[0-9]*,"counted":[0-9]*' >"$tmp/totals" || true
  found=$(grep -o '"files":[0-9]*' "$tmp/totals" | grep -o '[0-9]*$' || echo "?")
  counted=$(grep -o '"counted":[0-9]*' "$tmp/totals" | grep -o '[0-9]*$' || echo "?")

  # Interleaved rounds, each starting one row later than the one before, so
  # that no row always follows the same one.
  for ((r = 0; r < rounds; r++)); do
    for ((k = 0; k < n; k++)); do
      i=$(((k + r) % n))
      if [[ ${is_peer[i]} == yes ]] && ((r >= peer_rounds)); then continue; fi
      measure "$i"
    done
  done

  read -r _ files _ bytes _ newlines _ <<<"$floor_line"
  echo
  printf 'tree: %s\n' "$tree"
  printf '  floor_reader: %s files, %s MB, %s newlines; velmora-cli found %s, counted %s\n' \
    "${files:-?}" "$(awk -v b="${bytes:-0}" 'BEGIN { printf "%.1f", b / 1e6 }')" "${newlines:-?}" \
    "$found" "$counted"
  peer_note=$((peer_rounds < rounds ? peer_rounds : rounds))
  [[ $nopeers == no && $peers == yes ]] || peer_note=none
  printf '  %d rounds (peers: %s), medians; velmora-cli %s%s\n' "$rounds" "$peer_note" \
    "$cli" "${cli_jobs[*]:+ ${cli_jobs[*]}}"
  [[ -z $base ]] || printf '  base: %s%s\n' "$base" "${base_jobs[*]:+ ${base_jobs[*]}}"
  f_wall=$(median "$tmp/wall.0")
  f_rss=$(median "$tmp/rss.0")
  for ((v = 0; v < n; v++)); do [[ ${labels[v]} != "velmora-cli json" ]] || break; done
  v_wall=$(median "$tmp/wall.$v")
  v_rss=$(median "$tmp/rss.$v")
  printf '  %-26s %9s %7s %7s %10s %7s %7s\n' "" "wall s" "/floor" "/velm" "peak MB" "/floor" "/velm"
  for ((i = 0; i < n; i++)); do
    [[ -s $tmp/wall.$i ]] || continue
    w=$(median "$tmp/wall.$i")
    m=$(median "$tmp/rss.$i")
    note=
    [[ -e $tmp/failed.$i ]] && note="  (exit status $(cat "$tmp/failed.$i"))"
    printf '  %-26s %9.3f %7s %7s %10.1f %7s %7s%s\n' "${labels[i]}" "$w" \
      "$(ratio "$w" "$f_wall")" "$(ratio "$w" "$v_wall")" "$(awk -v k="$m" 'BEGIN { print k / 1024 }')" \
      "$(ratio "$m" "$f_rss")" "$(ratio "$m" "$v_rss")" "$note"
  done
  if [[ -e $tmp/x.xlsx ]]; then
    printf '  workbook: %s MB\n' "$(awk -v b="$(stat -c %s "$tmp/x.xlsx")" 'BEGIN { printf "%.1f", b / 1e6 }')"
  fi
  if [[ $arg == empty-million ]]; then
    rm -rf "$million_tree"
    million_tree=
  fi
done
