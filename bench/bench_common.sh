# Functions the bench scripts share, sourced by them (from the source tree's
# root): the standard "real" tree, the timing of one command, and medians
# and ratios of the samples.

# make_real DEST: a copy of /usr/include and every .c .cpp .h .vb .cs .sql
# file under /usr/src, /usr/share, /usr/lib and /usr/local. It is made in a
# folder of its own beside DEST and renamed when complete, so that an
# interrupted making is never taken for the tree.
make_real() {
  local dest=$1 part=$1.part root
  rm -rf "$part"
  mkdir -p "$part"
  cp -a /usr/include "$part/include"
  for root in /usr/src /usr/share /usr/lib /usr/local; do
    [[ -d $root ]] || continue
    (cd / && find "${root#/}" -type f \( -iname '*.c' -o -iname '*.cpp' -o -iname '*.h' \
      -o -iname '*.vb' -o -iname '*.cs' -o -iname '*.sql' \) -print0 2>/dev/null |
      tar --null -T - -cf - 2>/dev/null) | tar -xf - -C "$part"
  done
  mv "$part" "$dest"
}

# time_command COMMAND [ERRFILE]: runs the shell command line COMMAND once,
# its standard output discarded and its standard error to ERRFILE (default
# /dev/null), and prints "WALL PEAK CPU STATUS": the wall seconds by the
# clock (to 0.1 ms), the peak resident set in KB and the processor seconds
# (user + system, every thread and child) as /usr/bin/time sees them, and
# the exit status.
time_command() {
  local command=$1 err=${2:-/dev/null} usage t0 t1 status=0 peak user sys
  usage=$(mktemp)
  t0=$(date +%s%N)
  /usr/bin/time -o "$usage" -f '%M %U %S' bash -c "$command" >/dev/null 2>"$err" || status=$?
  t1=$(date +%s%N)
  # A failed command's line ("Command exited with non-zero status N") comes first.
  read -r peak user sys < <(tail -n 1 "$usage")
  rm -f "$usage"
  awk -v a="$t0" -v b="$t1" -v m="$peak" -v u="$user" -v s="$sys" -v st="$status" \
    'BEGIN { printf "%.4f %d %.2f %d\n", (b - a) / 1e9, m, u + s, st }'
}

# make_diff_old DEST: the OLD tree of the comparison benchmarks, a copy of
# the .c .cpp .h .vb .cs .sql files under /usr/include; left as it is when
# DEST exists.
make_diff_old() {
  [ -d "$1" ] && return
  echo "copying the sources of /usr/include to $1 ..." >&2
  mkdir -p "$1"
  (cd /usr/include && find . -type f \( -iname '*.c' -o -iname '*.cpp' -o -iname '*.h' \
      -o -iname '*.vb' -o -iname '*.cs' -o -iname '*.sql' \) -print0 |
    tar --null -cf - -T -) | tar -xf - -C "$1"
}

# median [FILE]: the median of the numbers in FILE (or standard input),
# separated by spaces or line feeds; the mean of the two middle ones for an
# even count; "-" when there are none.
median() {
  tr -s ' \t' '\n\n' <"${1:-/dev/stdin}" | sed '/^$/d' | sort -g |
    awk '{ a[NR] = $1 } END { if (NR == 0) print "-"; else print (NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2) }'
}

# ratio A B: A / B to two decimals, "-" when B is not above 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
