#!/usr/bin/python3
"""Prints what an independent reader (openpyxl) sees in a workbook, one fact a line:

  sheets <count>          shown <n>                (the sheet shown on opening)
  sheet <n> <name>        freeze <n> <cell>        active <n> <cell>
  selected <n> <0|1>      (whether the sheet's tab is selected)
  cell <A1> <type> <format> <borders TLBR> <value>
  cached <A1> <value>     (formula results as stored in the file)
  width <n> <column> <width>
  hidden <n> <row>        (a hidden row)
  wrapped <A1>            (a cell whose text wraps)
  print <n> <orientation> <paper> <fit width>x<fit height> <title rows> <footer left>|<footer right>
                          (fits as the file format reads a missing one: 1)
  header <n> <left>       (the printed header's left part as stored, line feeds as \\n; only when set)
  pages <n> <first page number> <breaks>  (the rows, from 1, that end a page, comma-separated; -: none)

<n> counts sheets from 1; cells of sheet 1 are named A1, those of sheet n > 1
n!A1. Types are openpyxl's: s text, n number, d date-time, f formula. Text is
shown as a spreadsheet application shows it: openpyxl leaves the _xHHHH_
escapes of inline strings as they are in the file, so they are undone here.

With --large, only the facts that do not need a whole sheet in memory:

  sheets <count>          sheet <n> <name>         rows <n> <rows in the sheet>
  row <n> <row> <A value> (the first and the last two rows of each sheet)
  formula <n> <A1> <cached> <formula>   (the formulas of each sheet's last row)
"""
import re
import sys
import zipfile
from xml.sax.saxutils import unescape
import openpyxl

ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def shown(text):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def main(path):
    book = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    print("sheets", len(book.worksheets))
    print("shown", book.worksheets.index(book.active) + 1)
    for n, (ws, wc) in enumerate(zip(book.worksheets, cached.worksheets), 1):
        prefix = "" if n == 1 else f"{n}!"
        print("sheet", n, ws.title)
        print("selected", n, 1 if ws.sheet_view.tabSelected else 0)
        print("freeze", n, ws.freeze_panes or "-")
        print("active", n, ws.sheet_view.selection[0].activeCell if ws.sheet_view.selection else "-")
        setup, fit = ws.page_setup, ws.sheet_properties.pageSetUpPr
        fitted = f"{1 if setup.fitToWidth is None else setup.fitToWidth}x{1 if setup.fitToHeight is None else setup.fitToHeight}" if fit is not None and fit.fitToPage else "-"
        footer = ws.oddFooter
        print("print", n, setup.orientation or "-", setup.paperSize or "-", fitted, ws.print_title_rows or "-",
              f"{footer.left.text or ''}|{footer.right.text or ''}".replace(" ", "~"))
        print("pages", n, (setup.firstPageNumber or 1) if setup.useFirstPageNumber else "-",
              ",".join(str(b.id) for b in ws.row_breaks.brk) or "-")
        if ws.oddHeader.left.text:
            print("header", n, ws.oddHeader.left.text.replace("\n", "\\n"))
        for row in ws.iter_rows():
            for c in row:
                b = c.border
                sides = "".join(k for k, s in (("T", b.top), ("L", b.left), ("B", b.bottom), ("R", b.right))
                                if s is not None and s.style == "thin") or "-"
                if c.value is None and sides == "-" and c.number_format == "General":
                    continue
                value = "" if c.value is None else str(c.value)
                if c.data_type == "s":
                    value = shown(value)
                print("cell", prefix + c.coordinate, c.data_type if c.value is not None else "empty",
                      c.number_format.replace(" ", "~"), sides, value.replace("\n", "\\n"))
                if c.data_type == "f":
                    print("cached", prefix + c.coordinate, wc[c.coordinate].value)
                if c.alignment is not None and c.alignment.wrap_text:
                    print("wrapped", prefix + c.coordinate)
        for key, dim in sorted(ws.row_dimensions.items()):
            if dim.hidden:
                print("hidden", n, key)
        for key, dim in sorted(ws.column_dimensions.items()):
            if dim.width:
                print("width", n, key, dim.width)


def column_number(letters):
    n = 0
    for c in letters.decode():
        n = n * 26 + ord(c) - ord("A") + 1
    return n


def column_letters(n):
    letters = ""
    while n > 0:
        n, r = divmod(n - 1, 26)
        letters = chr(ord("A") + r) + letters
    return letters


def main_large(path):
    # Sheet names from openpyxl without reading any sheet; the rows by a
    # streaming pass over each sheet's XML, as a whole sheet of a million rows
    # would take openpyxl minutes.
    book = openpyxl.load_workbook(path, read_only=True)
    print("sheets", len(book.worksheets))
    a_re = re.compile(rb'<c r="A(\d+)"[^>]*?(?:/>|>(?:<v>([^<]*)</v>|<is><t>([^<]*)</t></is>))')
    row_re = re.compile(rb'<row r="(\d+)"[^>]*>(.*?)</row>')
    cell_re = re.compile(rb'<c\b([^>]*?)(?:/>|>(.*?)</c>)')
    ref_re = re.compile(rb' r="([A-Z]+)\d+"')
    formula_re = re.compile(rb'<f>([^<]*)</f><v>([^<]*)</v>')
    with zipfile.ZipFile(path) as z:
        for n, ws in enumerate(book.worksheets, 1):
            print("sheet", n, ws.title)
            rows, first, tail, carry = 0, None, b"", b""
            with z.open(f"xl/worksheets/sheet{n}.xml") as part:
                while True:
                    chunk = part.read(1 << 20)
                    if not chunk:
                        break
                    if first is None:
                        first = chunk[:1 << 16]
                    tail = (tail + chunk)[-(1 << 16):]
                    data = carry + chunk
                    rows += data.count(b"<row ")
                    carry = data[-4:]  # shorter than "<row ", so nothing counts twice
            print("rows", n, rows)
            found = [(int(m.group(1)), (m.group(2) or m.group(3) or b"").decode()) for m in a_re.finditer(first)][:1]
            found += [(int(m.group(1)), (m.group(2) or m.group(3) or b"").decode()) for m in a_re.finditer(tail)][-2:]
            for r, value in found:
                print("row", n, r, shown(value))
            # The last row's cells, each at its reference or right after the
            # cell before it.
            last = None
            for last in row_re.finditer(tail):
                pass
            if last is not None:
                column = 0
                for cell in cell_re.finditer(last.group(2)):
                    ref = ref_re.search(cell.group(1))
                    column = column_number(ref.group(1)) if ref else column + 1
                    formula = formula_re.match(cell.group(2) or b"")
                    if formula:
                        print("formula", n, column_letters(column) + last.group(1).decode(),
                              formula.group(2).decode(), "=" + unescape(formula.group(1).decode()))


if __name__ == "__main__":
    if sys.argv[1] == "--large":
        main_large(sys.argv[2])
    else:
        main(sys.argv[1])
