#!/usr/bin/python3
"""Prints what an independent reader (openpyxl) sees in a workbook, one fact a line:

  sheet <name>            freeze <cell>            active <cell>
  cell <A1> <type> <format> <borders TLBR> <value>
  cached <A1> <value>     (formula results as stored in the file)
  width <column> <width>

Types are openpyxl's: s text, n number, d date-time, f formula.
"""
import sys
import openpyxl


def main(path):
    book = openpyxl.load_workbook(path)
    cached = openpyxl.load_workbook(path, data_only=True)
    print("sheets", len(book.worksheets))
    ws, wc = book.active, cached.active
    print("sheet", ws.title)
    print("freeze", ws.freeze_panes or "-")
    print("active", ws.sheet_view.selection[0].activeCell if ws.sheet_view.selection else "-")
    for row in ws.iter_rows():
        for c in row:
            b = c.border
            sides = "".join(k for k, s in (("T", b.top), ("L", b.left), ("B", b.bottom), ("R", b.right))
                            if s is not None and s.style == "thin") or "-"
            if c.value is None and sides == "-" and c.number_format == "General":
                continue
            value = "" if c.value is None else str(c.value).replace("\n", "\\n")
            print("cell", c.coordinate, c.data_type if c.value is not None else "empty",
                  c.number_format.replace(" ", "~"), sides, value)
            if c.data_type == "f":
                print("cached", c.coordinate, wc[c.coordinate].value)
    for key, dim in sorted(ws.column_dimensions.items()):
        if dim.width:
            print("width", key, dim.width)


if __name__ == "__main__":
    main(sys.argv[1])
