/*
 * Runs a Python script on a saved workbook and turns the lines it prints into facts that tests can
 * compare. Both readers go through CommandOutput, and a non-zero exit status is recorded as a test
 * failure while parsing still goes on. ReadWorkbook picks a field by each line's first word and
 * skips words it doesn't know. ReadLargeWorkbook only splits lines at the first space, and AllOf
 * then collects one key's values from that result.
 */
#include "tests/WorkbookDump.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

Workbook ReadWorkbook(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 " VELMORA_TEST_DIR "/dump_xlsx.py '" + path + "' 2>&1";
  int status = 0;
  const std::string text = CommandOutput(command, &status);
  // The command merges standard error into its output, so a failing script's own message appears
  // here.
  EXPECT_EQ(status, 0) << text;
  Workbook wb;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    int n = 0;
    if (key == "sheets") {
      in >> wb.sheets;
    } else if (key == "shown") {
      in >> wb.shown;
    } else if (key == "selected") {
      int on = 0;
      in >> n >> on;
      wb.selected.push_back(on != 0);
    } else if (key == "sheet") {
      std::string name;
      // Takes the rest of the line, so a name may hold spaces. With nothing left, an empty name is
      // still pushed and later sheets keep their places.
      std::getline(in >> n >> std::ws, name);
      wb.names.push_back(name);
      if (n == 1) wb.sheet = name;
    } else if (key == "freeze" || key == "active") {
      std::string cell;
      in >> n >> cell;
      (key == "freeze" ? wb.freezes : wb.actives).push_back(cell);
      if (n == 1) (key == "freeze" ? wb.freeze : wb.active) = cell;
    } else if (key == "print") {
      std::string setup;
      std::getline(in >> n >> std::ws, setup);
      wb.prints.push_back(setup);
    } else if (key == "pages") {
      std::string pages;
      std::getline(in >> n >> std::ws, pages);
      wb.pages.push_back(pages);
    } else if (key == "header") {
      std::string header;
      std::getline(in >> n >> std::ws, header);
      wb.headers[n] = header;
    } else if (key == "width") {
      std::string column;
      double width = 0;
      in >> n >> column >> width;
      // "width 2 C 12.5" becomes widths["2!C"] = 12.5.
      wb.widths[std::to_string(n) + "!" + column] = width;
    } else if (key == "hidden") {
      int row = 0;
      in >> n >> row;
      wb.hiddenRows.insert(std::to_string(n) + "!" + std::to_string(row));
    } else if (key == "wrapped") {
      std::string name;
      in >> name;
      wb.wrapped.insert(name);
    } else if (key == "cached") {
      std::string name, value;
      in >> name;
      std::getline(in >> std::ws, value);
      wb.cached[name] = value;
    } else if (key == "cell") {
      std::string name;
      Workbook::Cell c;
      in >> name >> c.type >> c.format >> c.borders;
      std::getline(in >> std::ws, c.value);
      wb.cells[name] = c;
    }
  }
  return wb;
}

std::multimap<std::string, std::string> ReadLargeWorkbook(const std::string& path) {
  const std::string command = "/usr/bin/python3 " VELMORA_TEST_DIR "/dump_xlsx.py --large '" + path + "' 2>&1";
  int status = 0;
  const std::string text = CommandOutput(command, &status);
  EXPECT_EQ(status, 0) << text;
  std::multimap<std::string, std::string> facts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    // "rows 12" gives key "rows" with value "12"; a line without a space is a key with an empty
    // value.
    facts.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
  }
  return facts;
}

std::vector<std::string> AllOf(const std::multimap<std::string, std::string>& facts, const std::string& key) {
  std::vector<std::string> values;
  // A multimap keeps equal keys in insertion order, so values come back as printed; an absent key
  // gives an empty list.
  for (auto [it, end] = facts.equal_range(key); it != end; ++it) values.push_back(it->second);
  return values;
}
