#include "report/DiffRows.h"

#include "report/ReportRows.h"

const std::array<std::u16string_view, kDiffColumnCount> kDiffHeadings = {
    u"連番",         u"フォルダー",     u"ファイル",     u"状態",         u"言語",
    u"旧文字コード", u"新文字コード",   u"旧有効行数",   u"新有効行数",   u"追加ステップ",
    u"変更ステップ", u"削除ステップ",   u"旧行数",       u"新行数",       u"備考"};

namespace {
std::u16string Number(uint64_t n) { return AsciiToU16(std::to_string(n)); }

bool Counted(const CItemFile* item) { return item != nullptr && item->m_isCounted != 0; }
}  // namespace

std::u16string_view DiffLanguage(const CDiffFile& entry) {
  if (entry.m_new != nullptr) return entry.m_new->Language();
  return entry.m_old != nullptr ? entry.m_old->Language() : std::u16string_view();
}

std::u16string DiffNote(const CDiffFile& entry) {
  if (entry.m_status == DiffStatus::NotCompared) return NotComparedText(entry);
  if (entry.m_bounded && entry.m_hasSteps) return std::u16string(kBoundedNote);
  return {};
}

std::array<std::u16string, kDiffColumnCount> DiffRowTexts(uint32_t index, const CDiffFile& entry) {
  std::array<std::u16string, kDiffColumnCount> row;
  const std::u16string path = NativeToDisplay(entry.m_relativePath);
  row[kDiffColIndex] = Number(index);
  row[kDiffColFolder] = SplitFolder(path);
  row[kDiffColFile] = SplitFileName(path);
  row[kDiffColStatus] = std::u16string(DiffStatusText(entry.m_status));
  row[kDiffColLanguage] = std::u16string(DiffLanguage(entry));
  if (Counted(entry.m_old)) {
    row[kDiffColOldEncoding] = std::u16string(entry.m_old->EncodingName());
    row[kDiffColOldEffective] = Number(entry.m_old->m_counts.effectiveLines);
    row[kDiffColOldLines] = Number(entry.m_old->m_counts.lines);
  }
  if (Counted(entry.m_new)) {
    row[kDiffColNewEncoding] = std::u16string(entry.m_new->EncodingName());
    row[kDiffColNewEffective] = Number(entry.m_new->m_counts.effectiveLines);
    row[kDiffColNewLines] = Number(entry.m_new->m_counts.lines);
  }
  if (entry.m_hasSteps) {
    row[kDiffColAdded] = Number(entry.m_steps.added);
    row[kDiffColChanged] = Number(entry.m_steps.changed);
    row[kDiffColDeleted] = Number(entry.m_steps.deleted);
  }
  row[kDiffColNote] = DiffNote(entry);
  return row;
}

void DiffTotals::Add(const CDiffFile& entry) {
  ++files;
  switch (entry.m_status) {
    case DiffStatus::Added: ++added; break;
    case DiffStatus::Deleted: ++deleted; break;
    case DiffStatus::Modified: ++modified; break;
    case DiffStatus::Unchanged: ++unchanged; break;
    case DiffStatus::NotCompared: ++notCompared; break;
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
