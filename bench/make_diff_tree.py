#!/usr/bin/env python3
"""Makes a NEW version of a source tree, for diff-counting benchmarks.

usage: make_diff_tree.py OLD NEW [SEED]

Copies every C, C++, header, VB, C# and SQL file of OLD to NEW (other files are
left out: the search skips them) and, along the way, changes some of them:
  3%  deleted
  15% edited: lines changed, inserted and deleted (about 2% of their lines,
      at least one), sometimes a comment or the indentation only
  4%  re-encoded (to UTF-8 with a byte-order mark, or UTF-16LE)
  4%  line breaks switched (LF <-> CR LF)
and adds 3% new files (edited copies of others under new names). The same
arguments always give the same tree; NEW must not exist yet.
"""
import os
import random
import sys

EXTS = {".c", ".cpp", ".h", ".vb", ".cs", ".sql"}


def decode(data):
    """Returns (text, codec, mark) or None when the bytes are not text we can redo."""
    if data.startswith(b"\xef\xbb\xbf"):
        codec, mark = "utf-8", b"\xef\xbb\xbf"
    elif data.startswith(b"\xff\xfe"):
        codec, mark = "utf-16-le", b"\xff\xfe"
    elif data.startswith(b"\xfe\xff"):
        codec, mark = "utf-16-be", b"\xfe\xff"
    else:
        mark = b""
        # EUC-JP uses no byte from 81 to 9F but its single shifts 8E and 8F.
        sjis_only = any(0x81 <= c <= 0x9F and c not in (0x8E, 0x8F) for c in data)
        order = ("cp932", "euc_jp") if sjis_only else ("euc_jp", "cp932")
        for codec in ("ascii", "utf-8") + order:
            try:
                return data.decode(codec), codec, mark
            except UnicodeDecodeError:
                pass
        return None
    try:
        return data[len(mark):].decode(codec), codec, mark
    except UnicodeDecodeError:
        return None


def encode(text, codec, mark):
    try:
        return mark + text.encode(codec)
    except UnicodeEncodeError:
        return None


def edit_lines(text, rng):
    lines = text.splitlines(keepends=True)
    if not lines:
        return "int added_line = 1;\n"
    eol = "\r\n" if lines[0].endswith("\r\n") else "\n"
    edits = max(1, len(lines) // 50)
    for _ in range(edits):
        i = rng.randrange(len(lines))
        kind = rng.random()
        body = lines[i].rstrip("\r\n")
        if kind < 0.35:
            lines[i] = body + " + 1" + eol if body.strip() else "x = 1;" + eol
        elif kind < 0.55:
            lines.insert(i, "    value_%d = compute(%d);%s" % (rng.randrange(10**6), i, eol))
        elif kind < 0.75:
            del lines[i]
            if not lines:
                lines = ["y = 2;" + eol]
        elif kind < 0.9:
            lines.insert(i, "    /* note %d */%s" % (rng.randrange(10**6), eol))
        else:
            lines[i] = "\t" + body + eol
    return "".join(lines)


def switch_breaks(text):
    if "\r\n" in text:
        return text.replace("\r\n", "\n")
    return text.replace("\n", "\r\n")


def main():
    old, new = sys.argv[1], sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20240611)
    if os.path.exists(new):
        sys.exit("make_diff_tree.py: %s exists" % new)
    sources = []
    for folder, dirs, files in os.walk(old):
        dirs.sort()
        for name in sorted(files):
            if os.path.splitext(name)[1].lower() in EXTS:
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    sources.append(path)
    stats = {"copied": 0, "deleted": 0, "edited": 0, "re-encoded": 0, "line breaks": 0, "added": 0}
    for path in sources:
        rel = os.path.relpath(path, old)
        target = os.path.join(new, rel)
        with open(path, "rb") as f:
            data = f.read()
        roll = rng.random()
        if roll < 0.03:
            stats["deleted"] += 1
            continue
        out = data
        if roll < 0.18:
            decoded = decode(data)
            redone = decoded and encode(edit_lines(decoded[0], rng), decoded[1], decoded[2])
            if redone is not None:
                out = redone
                stats["edited"] += 1
        elif roll < 0.22:
            decoded = decode(data)
            if decoded:
                codec, mark = ("utf-16-le", b"\xff\xfe") if rng.random() < 0.3 else ("utf-8", b"\xef\xbb\xbf")
                if decoded[1] != codec:
                    out = encode(decoded[0], codec, mark) or data
                    stats["re-encoded"] += out is not data
        elif roll < 0.26:
            decoded = decode(data)
            redone = decoded and encode(switch_breaks(decoded[0]), decoded[1], decoded[2])
            if redone is not None:
                out = redone
                stats["line breaks"] += 1
        else:
            stats["copied"] += 1
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(out)
        if rng.random() < 0.03:
            decoded = decode(data)
            added = decoded and encode(edit_lines(decoded[0], rng), decoded[1], decoded[2])
            if added is not None:
                stem, ext = os.path.splitext(target)
                with open(stem + "_added" + ext, "wb") as f:
                    f.write(added)
                stats["added"] += 1
    print("%s: %d files of %s: %s" % (new, len(sources), old,
                                     ", ".join("%s %d" % kv for kv in stats.items())))


if __name__ == "__main__":
    main()
