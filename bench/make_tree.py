#!/usr/bin/env python3
"""Makes a source tree for whole-run benchmarks: mixed languages and encodings.

usage: make_tree.py FOLDER [FILES] [FOLDERS] [MEAN_BYTES]
Defaults: 20,000 files in 2,000 folders, about 8 KB each (about 160 MB).
whole_run.sh makes its "tiny" tree with 100000 1000 120: a few lines a file.
The same arguments always give the same tree.
"""
import os
import random
import sys

EXTS = ["c", "cpp", "h", "vb", "cs", "sql", "txt", "hpp"]
ENCODINGS = [("cp932", b""), ("cp932", b""), ("cp932", b""), ("ascii", b""),
             ("euc_jp", b""), ("utf-8", b"\xef\xbb\xbf"), ("utf-16-le", b"\xff\xfe"),
             ("iso2022_jp", b"")]

C_LINES = [
    "int {n} = {v}; // 値を設定する",
    "/* 集計処理：{n} の初期化 */",
    "    if ({n} > {v}) {{ return \"表示\\\"{n}\"; }}",
    "",
    "    char *s = \"漢字 {v} /* not a comment */\";",
    "    for (int i = 0; i < {v}; ++i) {n} += i;",
    " * 詳細な説明がここに続く",
    "}}",
]
VB_LINES = ["Dim {n} As Integer = {v} ' 値", "    MsgBox(\"表示 {v}\")", "", "End Sub"]
SQL_LINES = ["SELECT {n} FROM t WHERE a = '表''{v}' -- 条件", "/* 説明 */", "", "GO"]


def body(ext, rng, size):
    lines = VB_LINES if ext == "vb" else SQL_LINES if ext == "sql" else C_LINES
    out, total = [], 0
    while total < size:
        text = rng.choice(lines).format(n="v%d" % rng.randrange(1000), v=rng.randrange(100000))
        out.append(text)
        total += len(text) + 2
    return "\r\n".join(out) + "\r\n"


def main():
    root = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    folders = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    mean = int(sys.argv[4]) if len(sys.argv) > 4 else 8000
    rng = random.Random(20261215)
    dirs = [root]
    for i in range(folders - 1):
        parent = rng.choice(dirs[-50:])
        dirs.append(os.path.join(parent, "d%04d" % i))
    for d in dirs:
        os.makedirs(d, exist_ok=True)
    for i in range(files):
        ext = EXTS[i % len(EXTS)]
        encoding, mark = rng.choice(ENCODINGS)
        text = body(ext, rng, int(rng.expovariate(1.0 / mean)) + 20)
        data = mark + text.encode(encoding, errors="replace")
        with open(os.path.join(rng.choice(dirs), "f%05d.%s" % (i, ext)), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
