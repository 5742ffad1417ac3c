#!/usr/bin/python3
"""Prints workbooks of velmora-cli through LibreOffice and checks the PDF.

  print_check.py VELMORA_CLI

- A count of 10 files in a folder 200 characters deep prints at 70 % or
  more (the size of the cells' text on its first page, 11 points at 100 %).
- Page numbers count per sheet: every page's footer says "<sheet> k / n",
  k running from 1 to n over that sheet's n pages, on a count whose first
  sheet takes several pages.
- The chart of the sheet "集計" is drawn: its page, rendered, has coloured
  bars.

Exits 77 (skipped) when LibreOffice or poppler's tools are not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def pdf_pages(path):
    """Each page's content streams, decompressed, in page order."""
    data = open(path, "rb").read()
    objects = {int(m.group(1)): m.group(2) for m in re.finditer(rb"(\d+) 0 obj(.*?)endobj", data, re.S)}

    def stream(body):
        m = re.search(rb"stream\r?\n(.*?)\r?\nendstream", body, re.S)
        if not m:
            return b""
        # The end of line before "endstream" may have taken a last byte of
        # the data (its checksum): a decompressor object reads what is there.
        return zlib.decompressobj().decompress(m.group(1)) if b"FlateDecode" in body else m.group(1)

    def kids(number):
        body = objects[number]
        if re.search(rb"/Type\s*/Pages\b", body):
            m = re.search(rb"/Kids\s*\[([^\]]*)\]", body)
            for k in re.findall(rb"(\d+) 0 R", m.group(1)):
                yield from kids(int(k))
        else:
            yield number

    root = next(n for n, body in objects.items() if re.search(rb"/Type\s*/Pages\b", body) and b"/Parent" not in body)
    pages = []
    for page in kids(root):
        m = re.search(rb"/Contents\s*(\[[^\]]*\]|\d+ 0 R)", objects[page])
        parts = [int(k) for k in re.findall(rb"(\d+) 0 R", m.group(1))] if m else []
        pages.append(b"".join(stream(objects[k]) for k in parts))
    return pages


def text_sizes(content):
    """The font sizes the page's text is set in, most used first."""
    count = {}
    for m in re.finditer(rb"([\d.]+) Tf", content):
        size = round(float(m.group(1)), 1)
        count[size] = count.get(size, 0) + 1
    return sorted(count, key=lambda s: -count[s])


def footers(pdf, pages):
    """The last line of each page's text, blanks squeezed: "<sheet> k / n"."""
    out = []
    for p in range(1, pages + 1):
        text = run("pdftotext", "-layout", "-f", str(p), "-l", str(p), pdf, "-").decode()
        lines = [l for l in text.splitlines() if l.strip()]
        out.append(re.sub(r"\s*/\s*", " / ", re.sub(r"\s+", " ", lines[-1].strip())))
    return out


def coloured_pixels(ppm):
    data = open(ppm, "rb").read()
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    pixels = data[m.end():]
    return sum(1 for i in range(0, len(pixels) - 2, 3)
               if max(pixels[i:i + 3]) - min(pixels[i:i + 3]) > 60)


def main(cli):
    office = shutil.which("soffice") or shutil.which("libreoffice")
    if not office or not shutil.which("pdftotext") or not shutil.which("pdftoppm"):
        print("LibreOffice or poppler-utils not installed: skipped")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as d:
        # 10 files 200 characters deep; 60 files under a short folder.
        deep = os.path.join(d, "long", *["folder_%02d_of_a_deep_tree" % i for i in range(8)])
        os.makedirs(deep)
        os.makedirs(os.path.join(d, "many", "src"))
        for i in range(10):
            open(os.path.join(deep, "f%d.c" % i), "w").write("int f%d;\n" % i)
        for i in range(60):
            open(os.path.join(d, "many", "src", "file%02d.c" % i), "w").write("int f;\n// c\n")
        for name in ("long", "many"):
            run(cli, "--quiet", "-o", os.path.join(d, name + ".xlsx"), os.path.join(d, name))
        # A profile of its own, so that no other LibreOffice running blocks it.
        # A first start that sets the profile up may end without converting
        # on a busy machine: it is tried again.
        for attempt in range(3):
            done = subprocess.run([office, "-env:UserInstallation=file://" + os.path.join(d, "profile"), "--headless",
                                   "--convert-to", "pdf", "--outdir", d, os.path.join(d, "long.xlsx"),
                                   os.path.join(d, "many.xlsx")], capture_output=True, timeout=240)
            if all(os.path.exists(os.path.join(d, n + ".pdf")) for n in ("long", "many")):
                break
        else:
            print("LibreOffice made no PDF:", done.returncode, done.stdout.decode(), done.stderr.decode())
            return 1

        first = text_sizes(pdf_pages(os.path.join(d, "long.pdf"))[0])[0]
        print("long folder: the count sheet prints at %.0f %%" % (first / 11 * 100))
        if first < 0.7 * 11:
            failures.append("the count sheet of a long folder prints at %.1f points, under 70 %%" % first)

        pdf = os.path.join(d, "many.pdf")
        shown = footers(pdf, len(pdf_pages(pdf)))
        print("many files: footers", shown)
        sheets = {}
        for footer in shown:
            m = re.fullmatch(r"(.+) (\d+) / (\d+)", footer)
            if not m:
                failures.append("footer without page / pages: %r" % footer)
                continue
            sheets.setdefault(m.group(1), []).append((int(m.group(2)), int(m.group(3))))
        for sheet, numbers in sheets.items():
            n = len(numbers)
            if numbers != [(k, n) for k in range(1, n + 1)]:
                failures.append("sheet %s numbers its pages %s" % (sheet, numbers))
        if len(sheets.get("カウント結果", [])) < 2:
            failures.append("the count sheet of 60 files should take 2 pages or more: %s" % shown)

        # The chart's page: the last page of 集計.
        chart_page = max(i for i, f in enumerate(shown, 1) if f.startswith("集計 "))
        run("pdftoppm", "-r", "40", "-f", str(chart_page), "-l", str(chart_page), pdf, os.path.join(d, "chart"))
        ppm = next(os.path.join(d, f) for f in os.listdir(d) if f.startswith("chart") and f.endswith(".ppm"))
        coloured = coloured_pixels(ppm)
        print("chart page %d: %d coloured pixels" % (chart_page, coloured))
        if coloured < 200:
            failures.append("the chart's page shows no bars (%d coloured pixels)" % coloured)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
