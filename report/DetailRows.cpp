#include "report/DetailRows.h"

#include <memory>

namespace {

// The path and the two texts wrap in capped columns: a long line of code
// makes its row taller, not the printed sheet smaller.
const CTableColumn kFields[kDetailColumnCount] = {
    {"file", u"ファイル", CellType::Text, 30},
    {"old_line", u"旧行", CellType::Index},
    {"new_line", u"新行", CellType::Index},
    {"kind", u"種別", CellType::Text},
    {"old_text", u"旧テキスト", CellType::Text, 50},
    {"new_text", u"新テキスト", CellType::Text, 50},
};

constexpr CJsonMember Field(size_t f) { return {CJsonMember::Field, static_cast<uint16_t>(f), 0, {}}; }

const CJsonMember kJson[] = {
    Field(kDetailColFile),    Field(kDetailColOldLine), Field(kDetailColNewLine),
    Field(kDetailColKind),    Field(kDetailColOldText), Field(kDetailColNewText),
};

// Where the rows asked for last lie: the entry, its details and the row of
// its first line. Rows are asked for in order, so each file is read once.
struct CDetailCursor {
  size_t entry = 0;        // the entry whose details are loaded
  uint64_t firstRow = 1;   // the row of its first line
  bool loaded = false;
  CFileDetails details;
  std::vector<const CDetailLine*> lines;  // the loaded entry's lines in order
};

}  // namespace

bool HasDetails(const CDiffFile& entry) {
  return entry.m_status == DiffStatus::Modified || entry.m_status == DiffStatus::MovedModified;
}

CReportTable DetailsTable(const CDiffFileList& entries, const CDetailsSpool& spool) {
  CReportTable table;
  table.name = u"差分明細";
  table.fields = kFields;
  table.columns = kDetailColumnCount;
  table.json = kJson;
  table.totalsRow = false;
  uint64_t rows = 0;
  for (const CDiffFile& entry : entries) rows += HasDetails(entry) ? entry.m_details.lines : 0;
  table.rows = static_cast<size_t>(rows);
  table.totals.cells.resize(kDetailColumnCount);
  auto cursor = std::make_shared<CDetailCursor>();
  table.fill = [&entries, &spool, cursor](size_t index, CTableRow& row) {
    CDetailCursor& at = *cursor;
    if (index < at.firstRow) *cursor = {};
    // On to the entry that holds row `index`.
    for (;;) {
      if (at.entry >= entries.size()) return;
      const CDiffFile& entry = entries[at.entry];
      const uint64_t count = HasDetails(entry) ? entry.m_details.lines : 0;
      if (index < at.firstRow + count) break;
      at.firstRow += count;
      ++at.entry;
      at.loaded = false;
    }
    const CDiffFile& entry = entries[at.entry];
    if (!at.loaded) {
      at.loaded = true;
      at.lines.clear();
      if (!spool.Get(entry.m_details, at.details)) at.details.hunks.clear();
      for (const CDetailHunk& hunk : at.details.hunks) {
        for (const CDetailLine& line : hunk.lines) at.lines.push_back(&line);
      }
    }
    auto& cells = row.cells;
    cells[kDetailColFile].SetText(NativeToDisplay(entry.m_relativePath));
    const uint64_t k = index - at.firstRow;
    if (k >= at.lines.size()) return;  // the spool could not be read back
    const CDetailLine& line = *at.lines[k];
    if (line.oldLine != 0) cells[kDetailColOldLine].SetNumber(line.oldLine);
    if (line.newLine != 0) cells[kDetailColNewLine].SetNumber(line.newLine);
    cells[kDetailColKind].SetText(DetailKindText(line.kind));
    if (line.kind != DetailKind::Added) cells[kDetailColOldText].SetText(line.oldText);
    if (line.kind != DetailKind::Deleted) cells[kDetailColNewText].SetText(line.newText);
  };
  return table;
}
