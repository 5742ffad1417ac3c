/*
 * Turns compared entries into a result table whose rows are made on demand and whose totals are
 * summed at once. DiffTable stores callbacks that take a row number from 1 and look up the entry
 * one below it, so the entry list must outlive the table and keep its order. FillDiffRow builds a
 * row from one entry: the printed columns, the fields for the JSON, and a child row for each side.
 * DiffTotals passes over the same entries once, and HideUnchanged adds a filter by the same row
 * numbers.
 */
#include "report/DiffRows.h"

#include "report/DetailRows.h"
#include "report/ReportRows.h"

namespace {

// Cells are indexed by DiffColumn, so the order here must be the enum's. The first 16 have
// headings and are the printed columns; the rest have only a JSON key. "added" and "deleted" occur
// twice, as steps and as numbers of files, and stay apart because the totals put them in different
// groups.
const CTableColumn kFields[kDiffFieldCount] = {
    {{}, u"連番", CellType::Index},
    {"folder", u"フォルダー", CellType::Text, 30},
    {"file", u"ファイル", CellType::Text, 30},
    {{}, u"状態", CellType::Text},
    {"language", u"言語", CellType::Text},
    {"old_encoding", u"旧文字コード", CellType::Text},
    {"new_encoding", u"新文字コード", CellType::Text},
    {"old_effective_lines", u"旧有効行数", CellType::Count},
    {"new_effective_lines", u"新有効行数", CellType::Count},
    {"added", u"追加ステップ", CellType::Count},
    {"changed", u"変更ステップ", CellType::Count},
    {"deleted", u"削除ステップ", CellType::Count},
    {"old_lines", u"旧行数", CellType::Count},
    {"new_lines", u"新行数", CellType::Count},
    {{}, u"備考", CellType::Text, 24},
    {"old_path", u"比較元パス", CellType::Text, 30},
    {"path", {}, CellType::Text},
    {"path_bytes", {}, CellType::Text},
    {"status", {}, CellType::Text},
    {"similarity", {}, CellType::Count},
    {"bounded", {}, CellType::Flag},
    {"reason", {}, CellType::Text},
    {"added", {}, CellType::Count},
    {"deleted", {}, CellType::Count},
    {"modified", {}, CellType::Count},
    {"unchanged", {}, CellType::Count},
    {"not_compared", {}, CellType::Count},
    {"excluded", {}, CellType::Count},
    {"moved", {}, CellType::Count},
    {"moved_modified", {}, CellType::Count},
};

constexpr CJsonMember Field(size_t f) { return {CJsonMember::Field, static_cast<uint16_t>(f), 0, {}}; }

// The values are also the positions in row.children and in FillDiffRow's `sides`, so all three
// must change together.
enum Side : uint16_t { kOld, kNew };

// A group names its first and last field: "steps" spans fields 9 to 11, added, changed and
// deleted. A field inserted between them in the enum would join the group.
const CJsonMember kJson[] = {
    Field(kDiffFieldPath),
    Field(kDiffFieldPathBytes),
    Field(kDiffColFolder),
    Field(kDiffColFile),
    Field(kDiffColLanguage),
    Field(kDiffFieldStatus),
    Field(kDiffColOldPath),
    Field(kDiffFieldSimilarity),
    {CJsonMember::Child, kOld, 0, "old"},
    {CJsonMember::Child, kNew, 0, "new"},
    {CJsonMember::Group, kDiffColAdded, kDiffColDeleted, "steps"},
    Field(kDiffFieldBounded),
    Field(kDiffFieldReason),
};

const CJsonMember kTotalsJson[] = {
    {CJsonMember::Group, kDiffFieldAdded, kDiffFieldMovedModified, "files"},
    {CJsonMember::Group, kDiffColAdded, kDiffColDeleted, "steps"},
    Field(kDiffColOldEffective),
    Field(kDiffColNewEffective),
};

bool Counted(const CItemFile* item) { return item != nullptr && item->m_isCounted != 0; }

// Expects `row.cells` to hold kDiffFieldCount emptied cells: it does not resize or clear them, and
// cells that do not apply to the entry are left untouched.
void FillDiffRow(size_t index, const CDiffFile& entry, CTableRow& row) {
  auto& cells = row.cells;
  const std::u16string path = NativeToDisplay(entry.m_relativePath);
  cells[kDiffColIndex].SetNumber(index);
  cells[kDiffFieldPath].SetText(path);
  const std::u16string bytes = PathBytes(entry.m_relativePath);
  if (bytes.empty()) cells[kDiffFieldPathBytes].SetAbsent();
  else cells[kDiffFieldPathBytes].SetText(bytes);
  cells[kDiffColFolder].SetText(SplitFolder(path));
  cells[kDiffColFile].SetText(SplitFileName(path));
  cells[kDiffColStatus].SetText(DiffStatusText(entry.m_status));
  cells[kDiffFieldStatus].SetText(AsciiToU16(DiffStatusName(entry.m_status)));
  cells[kDiffColLanguage].SetText(DiffLanguage(entry));
  // Each side: its encoding and counts in the row, its whole record as a
  // child row (none where the side has no file).
  row.children.resize(2);
  const std::pair<const CItemFile*, size_t> sides[] = {{entry.m_old, kDiffColOldEncoding},
                                                       {entry.m_new, kDiffColNewEncoding}};
  for (size_t s = 0; s < 2; ++s) {
    const auto [item, encoding] = sides[s];
    CTableRow& child = row.children[s];
    // Cleared before the null check, so that a reused row does not keep the previous entry's
    // record for a side that has no file.
    child.cells.clear();
    if (item == nullptr) continue;
    child.cells.resize(kFieldCount);
    FillRecordRow(0, *item, child);
    // Copied before the check for counts, so a side that was not counted still shows what its own
    // record shows.
    cells[encoding] = child.cells[kColEncoding];
    if (Counted(item)) {
      cells[s == kOld ? kDiffColOldEffective : kDiffColNewEffective].SetNumber(item->m_counts.effectiveLines);
      cells[s == kOld ? kDiffColOldLines : kDiffColNewLines].SetNumber(item->m_counts.lines);
    }
  }
  // Without steps the cells stay empty, which keeps "not known" apart from a counted 0.
  if (entry.m_hasSteps) {
    cells[kDiffColAdded].SetNumber(entry.m_steps.added);
    cells[kDiffColChanged].SetNumber(entry.m_steps.changed);
    cells[kDiffColDeleted].SetNumber(entry.m_steps.deleted);
  }
  cells[kDiffColNote].SetText(DiffNote(entry));
  if (entry.m_status == DiffStatus::Moved || entry.m_status == DiffStatus::MovedModified) {
    cells[kDiffColOldPath].SetText(NativeToDisplay(entry.m_oldPath));
    cells[kDiffFieldSimilarity].SetNumber(entry.m_similarity);
  }
  // Set for every entry, while the note on an estimate also requires steps.
  cells[kDiffFieldBounded].SetFlag(entry.m_bounded);
  if (entry.m_status == DiffStatus::NotCompared) cells[kDiffFieldReason].SetText(NotComparedText(entry));
  if (entry.m_status == DiffStatus::Excluded) cells[kDiffFieldReason].SetText(ExcludedText(entry));
}

}  // namespace

std::u16string_view DiffLanguage(const CDiffFile& entry) {
  if (entry.m_new != nullptr) return entry.m_new->Language();
  return entry.m_old != nullptr ? entry.m_old->Language() : std::u16string_view();
}

// The status decides first: an entry not compared or excluded gives its reason even if it is also
// marked bounded.
std::u16string DiffNote(const CDiffFile& entry) {
  if (entry.m_status == DiffStatus::NotCompared) return NotComparedText(entry);
  if (entry.m_status == DiffStatus::Excluded) return ExcludedText(entry);
  if (entry.m_bounded && entry.m_hasSteps) return std::u16string(kBoundedNote);
  return {};
}

// Status, steps and lines are added independently. A file only in NEW with 40 effective lines adds
// 40 to newEffective and nothing to oldEffective, whether or not it has steps.
void DiffTotals::Add(const CDiffFile& entry) {
  ++files;
  switch (entry.m_status) {
    case DiffStatus::Added: ++added; break;
    case DiffStatus::Deleted: ++deleted; break;
    case DiffStatus::Modified: ++modified; break;
    case DiffStatus::Unchanged: ++unchanged; break;
    case DiffStatus::NotCompared: ++notCompared; break;
    case DiffStatus::Excluded: ++excluded; break;
    case DiffStatus::Moved: ++moved; break;
    case DiffStatus::MovedModified: ++movedModified; break;
  }
  if (entry.m_hasSteps) {
    addedSteps += entry.m_steps.added;
    changedSteps += entry.m_steps.changed;
    deletedSteps += entry.m_steps.deleted;
  }
  if (Counted(entry.m_old)) {
    oldEffective += entry.m_old->m_counts.effectiveLines;
    oldLines += entry.m_old->m_counts.lines;
  }
  if (Counted(entry.m_new)) {
    newEffective += entry.m_new->m_counts.effectiveLines;
    newLines += entry.m_new->m_counts.lines;
  }
}

// The totals are fixed here but rows read `entries` when filled, so a later change to an entry
// would make the two disagree.
CReportTable DiffTable(const CDiffFileList& entries, const CSkippedFolderList* skipped,
                       const CExcludedList* excluded, const CDetailsSpool* details) {
  CReportTable table;
  table.name = u"差分カウント結果";
  table.fields = kFields;
  table.columns = kDiffColumnCount;
  table.json = kJson;
  table.childFields = RecordFields();
  table.childJson = RecordJson();
  table.rows = entries.size();
  table.fill = [&entries](size_t index, CTableRow& row) { FillDiffRow(index, entries[index - 1], row); };
  DiffTotals totals;
  for (const CDiffFile& entry : entries) totals.Add(entry);
  // Sized for all fields, not just the 16 columns, because the files per status lie at indexes 22
  // to 29.
  table.totals.cells.resize(kDiffFieldCount);
  auto& cells = table.totals.cells;
  cells[kDiffColIndex].SetText(u"合計");
  const std::pair<size_t, uint64_t> sums[] = {
      {kDiffColOldEffective, totals.oldEffective}, {kDiffColNewEffective, totals.newEffective},
      {kDiffColAdded, totals.addedSteps},          {kDiffColChanged, totals.changedSteps},
      {kDiffColDeleted, totals.deletedSteps},      {kDiffColOldLines, totals.oldLines},
      {kDiffColNewLines, totals.newLines},         {kDiffFieldAdded, totals.added},
      {kDiffFieldDeleted, totals.deleted},         {kDiffFieldModified, totals.modified},
      {kDiffFieldUnchanged, totals.unchanged},     {kDiffFieldNotCompared, totals.notCompared},
      {kDiffFieldExcluded, totals.excluded},       {kDiffFieldMoved, totals.moved},
      {kDiffFieldMovedModified, totals.movedModified},
  };
  // Sums of zero are written too, unlike a row's missing numbers.
  for (const auto& [field, sum] : sums) cells[field].SetNumber(sum);
  // Moved files are counted apart: their steps are not those of a file
  // deleted and added again.
  if (totals.moved + totals.movedModified > 0) {
    // Two moved files and one moved and modified give "移動 2 / 移動・変更 1"; with neither, the cell is
    // not set.
    cells[kDiffColStatus].SetText(u"移動 " + AsciiToU16(std::to_string(totals.moved)) + u" / 移動・変更 " +
                                  AsciiToU16(std::to_string(totals.movedModified)));
  }
  table.totalsJson = kTotalsJson;
  table.skipped = skipped;
  table.excluded = excluded;
  if (details != nullptr) {
    table.details = [&entries, details](size_t index, CFileDetails& out) {
      using Answer = CReportTable::DetailsAnswer;
      const CDiffFile& entry = entries[index - 1];
      if (!HasDetails(entry)) return Answer::None;
      // Missing means the entry should have details but the spool did not return them; None means
      // it has none to show.
      return details->Get(entry.m_details, out) ? Answer::Present : Answer::Missing;
    };
  }
  return table;
}

// `entries` must be the list the table was built from, since rows are matched by number alone. The
// totals are already stored in the table, so hiding rows leaves them as they are.
void HideUnchanged(CReportTable& table, const CDiffFileList& entries) {
  table.hidden = [&entries](size_t index) { return entries[index - 1].m_status == DiffStatus::Unchanged; };
}
