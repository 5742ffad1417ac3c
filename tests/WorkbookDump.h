// What openpyxl, an independent reader, sees in a saved workbook, through
// dump_xlsx.py: the report tests check workbooks by it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct Workbook {
  struct Cell {
    std::string type, format, borders, value;
    bool operator==(const Cell&) const = default;
  };
  int sheets = 0;
  int shown = 0;  // the sheet shown on opening, from 1
  std::string sheet, freeze, active;  // of sheet 1
  std::vector<std::string> names, freezes, actives;  // of every sheet
  std::vector<bool> selected;  // whether each sheet's tab is selected
  // Each sheet's print setup: "<orientation> <paper> <fit width>x<fit
  // height> <title rows> <footer left>|<footer right>", spaces as "~".
  std::vector<std::string> prints;
  // Each sheet's "<first page number> <rows that end a page>", the rows from
  // 1 and comma-separated, "-" for none.
  std::vector<std::string> pages;
  // Each sheet's printed header, its left part as stored ("&&" for "&", "\n"
  // between lines), by sheet number from 1; absent when it has none.
  std::map<int, std::string> headers;
  std::map<std::string, Cell> cells;  // "A1" on sheet 1, "2!A1" on sheet 2
  std::map<std::string, std::string> cached;
  std::map<std::string, double> widths;  // "2!C": column C of sheet 2
  std::set<std::string> hiddenRows;  // "2!5": row 5 of sheet 2 is hidden
  std::set<std::string> wrapped;     // the cells whose text wraps, named as `cells` are

  const Cell& at(const std::string& name) const {
    static const Cell kNone{"none", "", "", ""};
    const auto it = cells.find(name);
    return it == cells.end() ? kNone : it->second;
  }
};

Workbook ReadWorkbook(const std::string& path);

// The print setup of every sheet Velmora writes, of a sheet printed on
// `pages` pages: A4 landscape, one page wide and any number tall, row 1 on
// every page, the sheet name and "page / pages" of the sheet in the footer.
inline std::string PrintReady(int pages = 1) { return "landscape 9 1x0 $1:$1 &A|&P~/~" + std::to_string(pages); }

// The facts of dump_xlsx.py's --large mode, for workbooks too long for the
// whole reader, by key ("rows", "row", "formula", ...) and what follows it.
std::multimap<std::string, std::string> ReadLargeWorkbook(const std::string& path);
// The values of `key` in order.
std::vector<std::string> AllOf(const std::multimap<std::string, std::string>& facts, const std::string& key);
