// The comparison workbook: the diff sheets, then NEW's count sheets as a
// plain count writes them, read back by an independent reader.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/DiffRows.h"
#include "report/ExcelControl.h"
#include "report/XlsxWriter.h"
#include "tests/TestSupport.h"
#include "tests/WorkbookDump.h"

namespace {

// A counted record with the counts the diff sheet shows set by hand.
std::unique_ptr<CItemFile> Record(const std::string& path, uint32_t effective, uint32_t lines,
                                  EncodingKind encoding = Utf8) {
  auto item = std::make_unique<CItemFile>(path);
  item->m_encoding = encoding;
  item->m_counts.lines = lines;
  item->m_counts.effectiveLines = effective;
  item->m_counts.blankLines = lines - effective;
  item->m_fileSize = lines * 20;
  item->m_modifiedTime = DateTimeValue::FromFields(2024, 5, 1, 9, 30, 0);
  item->m_countTime = DateTimeValue::FromFields(2026, 12, 15, 10, 0, 0);
  item->m_isCounted = 1;
  return item;
}

CDiffFile Entry(const std::string& path, CItemFile* oldItem, CItemFile* newItem, DiffStatus status,
                CDiffSteps steps, bool hasSteps = true) {
  CDiffFile entry;
  entry.m_relativePath = path;
  entry.m_old = oldItem;
  entry.m_new = newItem;
  entry.m_status = status;
  entry.m_steps = steps;
  entry.m_hasSteps = hasSteps;
  return entry;
}

// The cells (with their cached results in `value` for formulas) and widths of
// sheet `n`, named as on a sheet of their own ("A1", "C").
struct SheetFacts {
  std::map<std::string, Workbook::Cell> cells;
  std::map<std::string, double> widths;
  bool operator==(const SheetFacts&) const = default;
};
SheetFacts FactsOf(const Workbook& wb, int n) {
  const std::string prefix = n == 1 ? "" : std::to_string(n) + "!";
  SheetFacts facts;
  for (const auto& [name, cell] : wb.cells) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.find('!', prefix.size()) != std::string::npos) continue;
    Workbook::Cell c = cell;
    if (c.type == "f") c.value += " -> " + wb.cached.at(name);
    facts.cells[name.substr(prefix.size())] = c;
  }
  const std::string key = std::to_string(n) + "!";
  for (const auto& [name, width] : wb.widths) {
    if (name.compare(0, key.size(), key) == 0) facts.widths[name.substr(key.size())] = width;
  }
  return facts;
}

class DiffReportTest : public ::testing::Test {
 protected:
  Workbook Save(const CDiffFileList& entries, const CItemFileList& newFiles, int32_t rows = kXlsxRows) {
    CExcelControl excel(rows, 30);
    const std::string path = Begin(excel, "diff.xlsx");
    BuildDiffReport(excel, entries, newFiles);
    return SaveAndRead(excel, path);
  }
  // NEW's workbook as a plain count writes it.
  Workbook SavePlain(const CItemFileList& newFiles, int32_t rows = kXlsxRows) {
    CExcelControl excel(rows, 30);
    const std::string path = Begin(excel, "plain.xlsx");
    BuildReport(excel, newFiles);
    return SaveAndRead(excel, path);
  }
  std::string Begin(CExcelControl& excel, const std::string& name) {
    const std::string path = m_dir.path() + "/" + name;
    EXPECT_TRUE(excel.Begin(path)) << excel.LastError();
    return path;
  }
  Workbook SaveAndRead(CExcelControl& excel, const std::string& path) {
    EXPECT_TRUE(excel.Save()) << excel.LastError();
    return ReadWorkbook(path);
  }
  TempDir m_dir;
};

// Every kind of entry: both sides counted (changed and the same), one side
// only, a side that could not be counted; then NEW's count sheet.
TEST_F(DiffReportTest, OneRowPerEntryTotalsThenTheCountSheet) {
  CItemFileList oldFiles, newFiles;
  oldFiles.push_back(Record("/old/src/a.c", 10, 14, ShiftJis));
  oldFiles.push_back(Record("/old/src/b.c", 5, 6));
  oldFiles.push_back(Record("/old/src/bin.c", 3, 4));
  oldFiles.push_back(Record("/old/gone/x.vb", 7, 9));
  newFiles.push_back(Record("/new/src/a.c", 12, 15));
  newFiles.push_back(Record("/new/src/b.c", 5, 6));
  newFiles.push_back(Record("/new/top.sql", 4, 4));
  newFiles.push_back(std::make_unique<CItemFile>("/new/src/bin.c"));
  newFiles.back()->SetNotCounted(NotCountedReason::Binary);
  CDiffFileList entries;
  entries.push_back(Entry("src/a.c", oldFiles[0].get(), newFiles[0].get(), DiffStatus::Modified, {3, 2, 1}));
  entries.push_back(Entry("src/b.c", oldFiles[1].get(), newFiles[1].get(), DiffStatus::Unchanged, {0, 0, 0}));
  entries.push_back(Entry("top.sql", nullptr, newFiles[2].get(), DiffStatus::Added, {4, 0, 0}));
  entries.push_back(Entry("src/bin.c", oldFiles[2].get(), newFiles[3].get(), DiffStatus::Modified, {}, false));
  entries.push_back(Entry("gone/x.vb", oldFiles[3].get(), nullptr, DiffStatus::Deleted, {0, 0, 7}));
  const Workbook wb = Save(entries, newFiles);

  ASSERT_EQ(wb.sheets, 2);
  EXPECT_EQ(wb.names, (std::vector<std::string>{"差分カウント結果", "カウント結果"}));
  EXPECT_EQ(wb.shown, 1);
  EXPECT_EQ(wb.selected, (std::vector<bool>{true, false}));
  EXPECT_EQ(wb.freezes, (std::vector<std::string>{"A2", "A2"}));
  EXPECT_EQ(wb.actives, (std::vector<std::string>{"A1", "A1"}));

  // Row 1 the headings, rows 2 to 6 the entries; "" an empty cell, and a
  // cell that reads as a number must be one.
  const std::vector<std::vector<std::string>> rows = {
      {"連番", "フォルダー", "ファイル", "状態", "言語", "旧文字コード", "新文字コード", "旧有効行数", "新有効行数",
       "追加ステップ", "変更ステップ", "削除ステップ", "旧行数", "新行数", "備考", "比較元パス"},
      {"1", "src", "a.c", "変更", "C", "SHIFT-JIS", "UTF-8", "10", "12", "3", "2", "1", "14", "15", "", ""},
      {"2", "src", "b.c", "同一", "C", "UTF-8", "UTF-8", "5", "5", "0", "0", "0", "6", "6", "", ""},
      {"3", "", "top.sql", "追加", "SQL", "", "UTF-8", "", "4", "4", "0", "0", "", "4", "", ""},
      {"4", "src", "bin.c", "変更", "C", "UTF-8", "", "3", "", "", "", "", "4", "", "", ""},
      {"5", "gone", "x.vb", "削除", "VB", "UTF-8", "", "7", "", "0", "0", "7", "9", "", "", ""},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), kDiffColumnCount);
    for (size_t c = 0; c < kDiffColumnCount; ++c) {
      const std::string name = DisplayToUtf8(CExcelControl::CellName(static_cast<int32_t>(r + 1),
                                                                      static_cast<int32_t>(c + 1)));
      const Workbook::Cell& cell = wb.at(name);
      const std::string& want = rows[r][c];
      const bool number = r > 0 && (c == kDiffColIndex || (c >= kDiffColOldEffective && c <= kDiffColNewLines));
      EXPECT_EQ(cell.value, want) << name;
      EXPECT_EQ(cell.type, want.empty() ? "empty" : number ? "n" : "s") << name;
      EXPECT_EQ(cell.format, r > 0 && number && c != kDiffColIndex ? "#,##0_~" : "General") << name;
      EXPECT_EQ(cell.borders, "TLBR") << name;
    }
  }
  // The totals add every entry that has a number in the column.
  EXPECT_EQ(wb.at("A7").value, "合計");
  const struct {
    const char* column;
    const char* total;
  } totals[] = {{"H", "25"}, {"I", "21"}, {"J", "7"}, {"K", "2"}, {"L", "8"}, {"M", "33"}, {"N", "25"}};
  for (const auto& t : totals) {
    const std::string cell = std::string(t.column) + "7";
    EXPECT_EQ(wb.at(cell).value, "=SUM(" + std::string(t.column) + "2:" + t.column + "6)");
    EXPECT_EQ(wb.cached.at(cell), t.total) << cell;
    EXPECT_EQ(wb.at(cell).format, "#,##0_~");
    EXPECT_EQ(wb.at(cell).borders, "TLBR");
  }
  EXPECT_EQ(wb.at("G7").type, "empty");
  EXPECT_EQ(wb.at("O7").type, "empty");
  EXPECT_EQ(wb.at("P7").type, "empty");
  EXPECT_EQ(wb.at("Q1").type, "none");
  EXPECT_EQ(wb.at("A8").type, "none");
  EXPECT_GT(wb.widths.at("1!B"), 0);
  EXPECT_GT(wb.widths.at("1!J"), wb.widths.at("1!A"));  // fitted to "追加ステップ"

  // NEW's sheet is the plain count's, cell for cell and width for width.
  EXPECT_EQ(FactsOf(wb, 2), FactsOf(SavePlain(newFiles), 1));
}

// Entries beyond a sheet go on to "差分カウント結果 (2)", ... with the totals
// after the last entry adding up every diff sheet; NEW's count sheets follow,
// each as the plain count writes it.
TEST_F(DiffReportTest, ContinuationSheetsForEntriesAndForNew) {
  const struct {
    int32_t rows;
    uint32_t added, deleted;   // entries only in NEW, then only in OLD
    std::vector<uint32_t> perSheet;  // entries on each diff sheet
    int countSheets;
    const char* sum;  // the totals formula of column H
  } cases[] = {
      {5, 2, 1, {3}, 1, "=SUM(H2:H4)"},  // filled exactly: one sheet
      {3, 2, 0, {2, 0}, 2, "=SUM('差分カウント結果'!H2:H3)"},  // the totals row alone goes on
      {4, 5, 2, {3, 3, 1}, 2,
       "=SUM('差分カウント結果'!H2:H4,'差分カウント結果 (2)'!H2:H4,'差分カウント結果 (3)'!H2:H2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.added << "+" << c.deleted << " entries");
    CItemFileList oldFiles, newFiles;
    CDiffFileList entries;
    uint64_t oldEffective = 0, newEffective = 0;
    for (uint32_t i = 1; i <= c.added + c.deleted; ++i) {
      const std::string name = "f" + std::to_string(i) + ".c";
      if (i <= c.added) {
        newFiles.push_back(Record("/new/a/" + name, i, i + 1));
        entries.push_back(Entry("a/" + name, nullptr, newFiles.back().get(), DiffStatus::Added, {i, 0, 0}));
        newEffective += i;
      } else {
        oldFiles.push_back(Record("/old/a/" + name, i, i + 1));
        entries.push_back(Entry("a/" + name, oldFiles.back().get(), nullptr, DiffStatus::Deleted, {0, 0, i}));
        oldEffective += i;
      }
    }
    const Workbook wb = Save(entries, newFiles, c.rows);
    const int diffSheets = static_cast<int>(c.perSheet.size());
    ASSERT_EQ(wb.sheets, diffSheets + c.countSheets);
    EXPECT_EQ(wb.shown, 1);
    uint32_t index = 0;
    for (int k = 0; k < diffSheets; ++k) {
      const std::string sheet = std::to_string(k + 1);
      const std::string p = k == 0 ? "" : sheet + "!";
      EXPECT_EQ(wb.names[k], k == 0 ? "差分カウント結果" : "差分カウント結果 (" + sheet + ")");
      EXPECT_EQ(wb.selected[k], k == 0);
      EXPECT_EQ(wb.freezes[k], "A2");
      EXPECT_EQ(wb.actives[k], "A1");
      EXPECT_EQ(wb.prints[k], PrintReady());
      EXPECT_EQ(wb.at(p + "N1").value, "新行数");
      const int last = static_cast<int>(c.perSheet[k]) + 1;  // the last entry row
      for (int r = 2; r <= last; ++r) {
        const std::string row = std::to_string(r);
        ++index;
        EXPECT_EQ(wb.at(p + "A" + row).value, std::to_string(index));
        EXPECT_EQ(wb.at(p + "C" + row).value, "f" + std::to_string(index) + ".c");
        EXPECT_EQ(wb.at(p + "D" + row).value, index <= c.added ? "追加" : "削除");
        EXPECT_EQ(wb.at(p + "N" + row).borders, "TLBR");
      }
      const std::string next = std::to_string(last + 1);
      if (k + 1 < diffSheets) {
        EXPECT_EQ(wb.at(p + "A" + next).type, "none");
        continue;
      }
      EXPECT_EQ(wb.at(p + "A" + next).value, "合計");
      EXPECT_EQ(wb.at(p + "H" + next).value, c.sum);
      EXPECT_EQ(wb.cached.at(p + "H" + next), std::to_string(oldEffective));
      EXPECT_EQ(wb.cached.at(p + "I" + next), std::to_string(newEffective));
      EXPECT_EQ(wb.at(p + "N" + next).format, "#,##0_~");
    }
    EXPECT_EQ(index, c.added + c.deleted);
    const Workbook plain = SavePlain(newFiles, c.rows);
    ASSERT_EQ(plain.sheets, c.countSheets);
    for (int k = 0; k < c.countSheets; ++k) {
      EXPECT_EQ(wb.names[diffSheets + k], plain.names[k]);
      EXPECT_FALSE(wb.selected[diffSheets + k]);
      EXPECT_EQ(FactsOf(wb, diffSheets + k + 1), FactsOf(plain, k + 1)) << plain.names[k];
    }
  }
}

// With every file deleted, NEW's count sheet is still there: its heading
// and a totals row of zeros, not a SUM over no rows.
TEST_F(DiffReportTest, EverythingDeletedKeepsAnEmptyCountSheet) {
  CItemFileList oldFiles, newFiles;
  oldFiles.push_back(Record("/old/a.c", 3, 5));
  CDiffFileList entries;
  entries.push_back(Entry("a.c", oldFiles[0].get(), nullptr, DiffStatus::Deleted, {0, 0, 3}));
  const Workbook wb = Save(entries, newFiles);
  ASSERT_EQ(wb.sheets, 2);
  EXPECT_EQ(wb.names[1], "カウント結果");
  EXPECT_EQ(wb.freezes[1], "A2");
  EXPECT_EQ(wb.at("D2").value, "削除");
  EXPECT_EQ(wb.cached.at("L3"), "3");
  EXPECT_EQ(wb.at("2!A1").value, "連番");
  EXPECT_EQ(wb.at("2!M1").value, "カウント日時");
  EXPECT_EQ(wb.at("2!A2").value, "合計");
  for (const char* column : {"F", "G", "H", "I", "J", "K"}) {
    const Workbook::Cell& total = wb.at("2!" + std::string(column) + "2");
    EXPECT_EQ(total.type, "n") << column;
    EXPECT_EQ(total.value, "0") << column;
    EXPECT_EQ(total.format, "#,##0_~") << column;
  }
  EXPECT_EQ(wb.at("2!L2").format, "General");
  EXPECT_EQ(wb.at("2!M2").borders, "TLBR");
  EXPECT_EQ(wb.at("2!A3").type, "none");
}

}  // namespace
