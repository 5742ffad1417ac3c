#!/usr/bin/env bash
# Counting archives and git revisions against their floors, warm cache, in
# interleaved rounds. It prints, side by side, the median wall time and the
# median peak RSS (/usr/bin/time %M) of:
#   velmora-cli TREE                       counting the extracted folder
#   bsdtar -xOf ARCHIVE > /dev/null        the floor of an archive: reading
#                                          every entry once
#   velmora-cli ARCHIVE                    for a zip and a tar.gz of TREE, and
#                                          of a tree holding a 1 GB entry
#   git archive REV | tar -xOf - >/dev/null  the floor of a revision
#   velmora-cli --rev REV REPO             counting the revision's tree
#   velmora-cli diff --rev OLD..REV REPO   comparing two revisions
# each with its ratio to its floor (and the diff's to counting one revision),
# in wall time and in processor time.
#
# usage: bench/source_bench.sh [-r ROUNDS] [-b BUILD_DIR] [--no-big]
#                              [--repo REPO [--rev REV] [--old OLD]] [TREE]
#   TREE       a folder of sources (default: the "real" tree of whole_run.sh,
#              a copy of /usr/include and the machine's C and C++ sources,
#              made on first use as $VELMORA_BENCH_DIR/velmora-real, default
#              /tmp). Its archives are made beside it, in
#              $VELMORA_BENCH_DIR/velmora-source-bench, and kept.
#   --no-big   leave out the archives holding a 1 GB entry (made once: a text
#              of C lines that compresses well; the entry needs 1 GB on disk
#              while it is packed, not after).
#   --repo     a git repository (a work tree or a bare one) whose revision is
#              counted; --rev (default HEAD) and --old (default REV~50, for
#              the comparison). Without it, no revision is measured. A large
#              history makes a fair test: `git clone --bare --shared URL-or-PATH
#              /tmp/r.git` (a bare copy needs its config file, or it is taken
#              for the .git folder of the folder above it).
#   -r ROUNDS  timed rounds (default 3).
#   VELMORA_CLI=PATH  the velmora-cli to measure (default BUILD_DIR/cli/velmora-cli).
#
# Build first, in a build folder of its own:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target velmora-cli
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh

usage() { sed -n '/^# usage:/,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }

rounds=3
build=build-rel
big=yes
repo=
rev=HEAD
old=
tree=
while (($#)); do
  case $1 in
    -r) rounds=${2:?}; shift ;;
    -b) build=${2:?}; shift ;;
    --no-big) big=no ;;
    --repo) repo=${2:?}; shift ;;
    --rev) rev=${2:?}; shift ;;
    --old) old=${2:?}; shift ;;
    -h | --help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) tree=$1 ;;
  esac
  shift
done
[[ -n $old ]] || old="$rev~50"

cli=${VELMORA_CLI:-$build/cli/velmora-cli}
[[ -x $cli ]] || { echo "no $cli: build it first (see --help)" >&2; exit 1; }
command -v bsdtar >/dev/null || { echo "bsdtar is needed (Debian: libarchive-tools)" >&2; exit 1; }
benchdir=${VELMORA_BENCH_DIR:-/tmp}
work=$benchdir/velmora-source-bench
mkdir -p "$work"

# --- the inputs ---------------------------------------------------------------
# Each is made under a name of its own and renamed when complete, so that an
# interrupted making is never taken for an input (make_real is in
# bench_common.sh).

if [[ -z $tree ]]; then
  tree=$benchdir/velmora-real
  [[ -d $tree ]] || { echo "making $tree" >&2; make_real "$tree"; }
fi
tree=$(cd "$tree" && pwd)

# ARCHIVE FORMAT FOLDER: an archive of FOLDER's contents, made once.
make_archive() {
  local dest=$1 format=$2 folder=$3
  [[ -f $dest ]] && return
  echo "making $dest" >&2
  case $format in
    zip) bsdtar --format zip -cf "$dest.part" -C "$folder" . ;;
    tgz) bsdtar -czf "$dest.part" -C "$folder" . ;;
  esac
  mv "$dest.part" "$dest"
}
make_archive "$work/tree.zip" zip "$tree"
make_archive "$work/tree.tar.gz" tgz "$tree"

if [[ $big == yes && ! (-f $work/big.tar.gz && -f $work/big.zip) ]]; then
  # A small C file and one of 1 GiB (about 36 million lines).
  rm -rf "$work/big"
  mkdir -p "$work/big"
  printf 'int main(void) {\n  return 0;\n}\n' > "$work/big/main.c"
  (set +o pipefail; yes 'int value = 0; /* a line of a large generated table */' | head -c $((1 << 30))) \
    > "$work/big/huge.c"
  make_archive "$work/big.tar.gz" tgz "$work/big"
  make_archive "$work/big.zip" zip "$work/big"
  rm -rf "$work/big"
fi

# --- measuring ----------------------------------------------------------------

# NAME COMMAND...: runs COMMAND (a shell command line) once, adds its wall
# time, peak RSS and processor time to NAME's samples.
declare -A times rss cpu
run() {
  local name=$1 wall peak seconds status
  shift
  read -r wall peak seconds status < <(time_command "$*")
  times[$name]+="$wall "
  rss[$name]+="$peak "
  cpu[$name]+="$seconds "
}

q() { printf '%q' "$1"; }
names=()
add() { names+=("$1"); cmds["$1"]=$2; }
declare -A cmds floor_of
add "folder TREE" "$(q "$cli") --quiet --format json $(q "$tree")"
for a in tree.zip tree.tar.gz; do
  add "floor $a" "bsdtar -xOf $(q "$work/$a")"
  add "velmora $a" "$(q "$cli") --quiet --format json $(q "$work/$a")"
  floor_of["velmora $a"]="floor $a"
done
if [[ $big == yes ]]; then
  for a in big.tar.gz big.zip; do
    add "floor $a" "bsdtar -xOf $(q "$work/$a")"
    add "velmora $a" "$(q "$cli") --quiet --format json $(q "$work/$a")"
    floor_of["velmora $a"]="floor $a"
  done
fi
if [[ -n $repo ]]; then
  add "floor git archive" "git -C $(q "$repo") archive $(q "$rev") | tar -xOf -"
  add "velmora --rev" "$(q "$cli") --quiet --format json --rev $(q "$rev") $(q "$repo")"
  add "velmora diff --rev" "$(q "$cli") diff --quiet --format json --rev $(q "$old..$rev") $(q "$repo")"
  floor_of["velmora --rev"]="floor git archive"
  floor_of["velmora diff --rev"]="velmora --rev"
fi

for name in "${names[@]}"; do bash -c "${cmds[$name]}" >/dev/null 2>&1 || true; done  # warm the cache
for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds" >&2
  for name in "${names[@]}"; do run "$name" "${cmds[$name]}"; done
done

echo "tree: $tree ($(find "$tree" -type f | wc -l) files, $(du -sh "$tree" | cut -f1))"
[[ -n $repo ]] && echo "repository: $repo, $old..$rev ($(git -C "$repo" ls-tree -r "$rev" | wc -l) entries)"
# Wall time is what the goals are about; processor time (user + system, all
# threads) tells more on a busy machine.
printf '%-22s %9s %9s %11s %9s %9s\n' what seconds "cpu s" "peak MB" ratio "cpu ratio"
for name in "${names[@]}"; do
  t=$(median <<<"${times[$name]}")
  c=$(median <<<"${cpu[$name]}")
  m=$(median <<<"${rss[$name]}")
  r= cr=
  if [[ -n ${floor_of[$name]:-} ]]; then
    r=$(ratio "$t" "$(median <<<"${times[${floor_of[$name]}]}")")
    cr=$(ratio "$c" "$(median <<<"${cpu[${floor_of[$name]}]}")")
    [[ $r == - ]] || r+=x
    [[ $cr == - ]] || cr+=x
  fi
  printf '%-22s %9s %9s %11s %9s %9s\n' "$name" "$t" "$c" "$(awk -v k="$m" 'BEGIN { printf "%.1f", k / 1024 }')" "$r" "$cr"
done
