/*
 * Turns a list of excluded entries into a table whose rows are made only on request. ExcludedTable
 * stores fixed columns and JSON members with a fill callback that looks up the entry by row
 * number, so the list must outlive the table and stay unchanged. The worded reason goes to a shown
 * column, while the bare rule goes to the JSON.
 */
#include "report/ExcludedRows.h"

#include "engine/ItemFile.h"

namespace {

// Entries must follow the order of ExcludedColumn, which indexes the cells too; the four with
// headings come first because `columns` counts from the front.
const CTableColumn kFields[kExclFieldCount] = {
    {"index", u"連番", CellType::Index},
    {"path", u"パス", CellType::Text, 60},
    {{}, u"種類", CellType::Text},
    {{}, u"理由", CellType::Text, 40},
    {"folder", {}, CellType::Flag},
    {"path_bytes", {}, CellType::Text},
    {"reason", {}, CellType::Text},
    {"by", {}, CellType::Text},
};

constexpr CJsonMember Field(size_t f) { return {CJsonMember::Field, static_cast<uint16_t>(f), 0, {}}; }

// The pattern or marker is the JSON's "reason"; "by" says which it is.
const CJsonMember kJson[] = {
    Field(kExclColPath), Field(kExclFieldPathBytes), Field(kExclFieldFolder), Field(kExclFieldBy), Field(kExclFieldRule),
};

}  // namespace

std::u16string ExcludedReason(const CExcludedEntry& entry) {
  return (entry.m_generated ? u"生成コード: " : u"除外パターン: ") + NativeToDisplay(entry.m_rule);
}

ExcludedCounts CountExcluded(const CExcludedList& excluded) {
  ExcludedCounts counts;
  for (const CExcludedEntry& entry : excluded) ++(entry.m_folder ? counts.folders : counts.files);
  return counts;
}

CReportTable ExcludedTable(const CExcludedList& excluded) {
  CReportTable table;
  table.name = u"除外ファイル";
  table.fields = kFields;
  table.columns = kExclColumnCount;
  table.json = kJson;
  table.rows = excluded.size();
  table.fill = [&excluded](size_t index, CTableRow& row) {
    // Rows count from 1 and the list from 0, so row 1 reads excluded[0].
    const CExcludedEntry& entry = excluded[index - 1];
    auto& cells = row.cells;
    cells[kExclColIndex].SetNumber(index);
    cells[kExclColPath].SetText(NativeToDisplay(entry.m_nativePath));
    const std::u16string bytes = PathBytes(entry.m_nativePath);
    // Absent drops "path_bytes" from the JSON object, where an empty cell would give null.
    if (bytes.empty()) cells[kExclFieldPathBytes].SetAbsent();
    else cells[kExclFieldPathBytes].SetText(bytes);
    cells[kExclColKind].SetText(entry.m_folder ? u"フォルダー" : u"ファイル");
    cells[kExclColReason].SetText(ExcludedReason(entry));
    cells[kExclFieldFolder].SetFlag(entry.m_folder);
    cells[kExclFieldRule].SetText(NativeToDisplay(entry.m_rule));
    cells[kExclFieldBy].SetText(entry.m_generated ? u"generated" : u"pattern");
  };
  table.totals.cells.resize(kExclFieldCount);
  table.totals.cells[kExclColIndex].SetText(u"合計");
  return table;
}
