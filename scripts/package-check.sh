#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh) unless one is given, installs
# it with apt into a fresh Debian 12 root (the base root of
# ../shared/tools/fresh-machine under a throw-away overlay), and runs the
# installed programs there: velmora-cli --version, a JSON count of a small
# tree made on the spot, and the desktop program on Qt's offscreen platform.
# apt installs no recommended packages, so everything the programs need has
# to come from the package's Depends.
#   scripts/package-check.sh [PACKAGE.deb]
# Needs root (mount, chroot) and Debian's package mirror.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: needs root (it mounts an overlay and chroots into it)" >&2
  exit 2
fi

deb=${1:-}
if [ -z "$deb" ]; then
  bash scripts/package.sh >&2
  deb=$(ls "$repo"/build-package/velmora_*_amd64.deb)
fi
deb=$(realpath "$deb")
version=$(dpkg-deb -f "$deb" Version)
echo "package-check: $deb (version $version)"

base=${FRESH_ROOT:-/var/tmp/velmora-fresh/root}
if [ ! -x "$base/usr/bin/cmake" ]; then
  fresh="$repo/../shared/tools/fresh-machine"
  [ -x "$fresh" ] || { echo "package-check: no base root in $base and no $fresh to make one" >&2; exit 1; }
  # It makes the base root first, then runs `true` in an overlay of its own,
  # which the kernel refuses where /var/tmp is itself an overlay (when this
  # runs inside fresh-machine); the root is there by then all the same.
  FRESH_ROOT=$base "$fresh" true ||
    echo "package-check: fresh-machine's own run failed (see above); going on with its base root"
  [ -x "$base/usr/bin/cmake" ] || { echo "package-check: $fresh made no base root in $base" >&2; exit 1; }
fi

# The overlay's upper layer lives in a tmpfs of its own: an overlay cannot
# write into a folder that is itself on an overlay, as /var/tmp is when this
# runs inside fresh-machine.
mkdir -p /var/tmp/velmora-fresh
layer=$(mktemp -d /var/tmp/velmora-fresh/package.XXXXXX)
m=$layer/merged
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  rm -rf "$layer"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

mount -t tmpfs tmpfs "$layer"; mounted+=("$layer")
mkdir -p "$layer/up" "$layer/work" "$m"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$layer/up,workdir=$layer/work" "$m"
mounted+=("$m")
mount -t proc proc "$m/proc"; mounted+=("$m/proc")
mount --bind /dev "$m/dev"; mounted+=("$m/dev")
mount --bind /dev/pts "$m/dev/pts"; mounted+=("$m/dev/pts")
cp /etc/resolv.conf "$m/etc/resolv.conf" 2>/dev/null || true

in_root() {
  chroot "$m" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

cp "$deb" "$m/root/"
echo "package-check: installing $(basename "$deb") with apt ..."
in_root apt-get update -q >"$layer/apt.log" 2>&1 ||
  { cat "$layer/apt.log" >&2; echo "package-check: apt-get update failed" >&2; exit 1; }
in_root apt-get install -y -q --no-install-recommends "/root/$(basename "$deb")" >>"$layer/apt.log" 2>&1 ||
  { cat "$layer/apt.log" >&2; echo "package-check: apt could not install the package" >&2; exit 1; }

fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

# The version: "velmora-cli X.Y..." with X.Y... the start of the package's.
shown=$(in_root velmora-cli --version | head -n 1)
case "$shown" in
  "velmora-cli "*) ;;
  *) fail "velmora-cli --version printed '$shown'" ;;
esac
case "$version" in
  "${shown#velmora-cli }"*) ;;
  *) fail "velmora-cli --version says '${shown#velmora-cli }', the package $version" ;;
esac

# A small tree: ASCII C, a UTF-8 C file with a byte-order mark, a Shift_JIS
# VB file (ICU's converters at work) and a file of another kind.
tree=$m/root/tree
mkdir -p "$tree/sub"
printf 'int main(void)\n{\n  /* note */\n\n  return 0; // done\n}\n' >"$tree/main.c"
printf '\xef\xbb\xbf// \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\nint x;\n' >"$tree/sub/utf8.c"
printf "Module M\n' \x83\x52\x83\x81\x83\x93\x83\x67\n\nEnd Module\n" >"$tree/sub/m.vb"
printf 'not a source\n' >"$tree/readme.txt"
in_root velmora-cli --format json /root/tree >"$layer/count.json" ||
  fail "velmora-cli --format json exited with $?"
python3 - "$layer/count.json" <<'EOF' || fail "the JSON count differs (above)"
import json, sys
got = json.load(open(sys.argv[1], encoding="utf-8"))
want = {  # file: language, encoding, lines, effective, comment, blank
    "main.c": ("C", "SHIFT-JIS", 6, 4, 1, 1),
    "utf8.c": ("C", "UTF-8", 2, 1, 1, 0),
    "m.vb": ("VB", "SHIFT-JIS", 4, 2, 1, 1),
}
seen = {f["file"]: (f["language"], f["encoding"], f["lines"], f["effective_lines"],
                    f["comment_lines"], f["blank_lines"]) for f in got["files"]}
totals = got["totals"]
ok = seen == want and totals["files"] == 3 and totals["lines"] == 12
if not ok:
    print("expected", want, "\ngot", seen, "\ntotals", totals, file=sys.stderr)
sys.exit(0 if ok else 1)
EOF

# The workbook: written, and a zip archive.
in_root velmora-cli --quiet -o /root/count.xlsx /root/tree >/dev/null ||
  fail "velmora-cli -o exited with $?"
[ "$(head -c 2 "$m/root/count.xlsx")" = PK ] || fail "velmora-cli -o wrote no workbook"

# The desktop program: every library of the programs and of Qt's X11 and
# offscreen platform plugins is there, and the dialogs render.
for f in /usr/bin/velmora /usr/bin/velmora-cli \
         /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so \
         /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqoffscreen.so; do
  [ -e "$m$f" ] || fail "$f is not installed"
  missing=$(in_root ldd "$f" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$f: $missing"
done
mkdir -m 700 "$m/root/run"
in_root /bin/sh -c 'QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/root/run velmora --screenshot /root/shots' ||
  fail "velmora --screenshot exited with $?"
[ -s "$m/root/shots/velmora-main.png" ] || fail "velmora --screenshot wrote no picture"
# What the programs load or start by name, which no library link shows.
in_root fc-list ':family=IPAPGothic' | grep -q . || fail "the font IPAPGothic is missing"
[ -f "$m/usr/share/qt6/translations/qtbase_ja.qm" ] || fail "Qt's Japanese texts are missing"
in_root /bin/sh -c 'command -v xdg-open' >/dev/null || fail "xdg-open is missing"
for f in usr/share/applications/velmora.desktop usr/share/icons/hicolor/scalable/apps/velmora.svg \
         usr/share/man/man1/velmora-cli.1.gz usr/share/doc/velmora/copyright; do
  [ -f "$m/$f" ] || fail "/$f is not installed"
done

echo "package-check: $(basename "$deb") installs with its dependencies and runs in a fresh root"
