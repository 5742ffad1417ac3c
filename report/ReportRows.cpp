/*
 * Builds the table of a count from its file records. CountTable chooses which records get a row
 * and sums them in one pass, but fills no row itself: the callback it stores runs FillRecordRow
 * when a row is asked for, so the records must outlive the table. Cells, fields and JSON members
 * are all tied together by the Column index.
 */
#include "report/ReportRows.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/DateTime.h"

namespace {

// The order must follow Column. The key "counted" stands twice, as a row's flag and as a number in
// the totals; kJson names only the first and kTotalsJson only the second, so the two never meet in
// one JSON object.
const CTableColumn kFields[kFieldCount] = {
    {"index", u"連番", CellType::Index},
    {"folder", u"フォルダー", CellType::Text, 30},
    {"file", u"ファイル", CellType::Text, 30},
    {"encoding", u"文字コード", CellType::Text},
    {"language", u"言語", CellType::Text},
    {"lines", u"行数", CellType::Count},
    {"effective_lines", u"有効行数", CellType::Count},
    {"effective_chars", u"有効文字数", CellType::Count},
    {"comment_lines", u"コメント行数", CellType::Count},
    {"blank_lines", u"空行数", CellType::Count},
    {"size", u"ファイルサイズ", CellType::Count},
    {"modified", u"更新日時", CellType::DateTime},
    {"counted_at", u"カウント日時", CellType::DateTime},
    {"path", {}, CellType::Text},
    {"path_bytes", {}, CellType::Text},
    {"counted", {}, CellType::Flag},
    {"reason", {}, CellType::Text},
    {"comment_chars", {}, CellType::Count},
    {"mixed_lines", {}, CellType::Count},
    {"files", {}, CellType::Count},
    {"counted", {}, CellType::Count},
};

constexpr CJsonMember Field(size_t f) { return {CJsonMember::Field, static_cast<uint16_t>(f), 0, {}}; }

// The index, then the members a comparison's sides share.
const CJsonMember kJson[] = {
    Field(kColIndex),        Field(kFieldPath),         Field(kFieldPathBytes),    Field(kColFolder),
    Field(kColFile),         Field(kColLanguage),       Field(kColEncoding),       Field(kFieldIsCounted),
    Field(kFieldReason),     Field(kColLines),          Field(kColEffectiveLines), Field(kColEffectiveChars),
    Field(kColCommentLines), Field(kColBlankLines),     Field(kFieldCommentChars), Field(kFieldMixedLines),
    Field(kColSize),         Field(kColModified),       Field(kColCounted),
};

const CJsonMember kTotalsJson[] = {
    Field(kFieldFiles),        Field(kFieldCountedFiles), Field(kColLines),      Field(kColEffectiveLines),
    Field(kColEffectiveChars), Field(kColCommentLines),   Field(kColBlankLines), Field(kColSize),
};

}  // namespace

// "src/a/b.cpp" has its last slash at 5 and gives "src/a"; "/b.cpp" gives an empty folder, just as
// "b.cpp" does.
std::u16string SplitFolder(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, slash));
}

std::u16string SplitFileName(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? std::u16string(path)
                                            : std::u16string(path.substr(slash + 1));
}

// A record that was not counted still raises `files`, so `files` minus `counted` is the number of
// added records without counts.
void Totals::Add(const CItemFile& item) {
  ++files;
  if (item.m_isCounted == 0) return;
  ++counted;
  counts += item.m_counts;
  size += item.m_fileSize;
}

// Needs cells already emptied, as CReportTable::Row leaves them: an uncounted record returns
// early, and its untouched counts and times would otherwise keep the values of the row filled
// before.
void FillRecordRow(size_t index, const CItemFile& item, CTableRow& row) {
  auto& cells = row.cells;
  const std::u16string path = item.Path();
  cells[kColIndex].SetNumber(index);
  cells[kFieldPath].SetText(path);
  const std::u16string bytes = PathBytes(item.m_nativePath);
  if (bytes.empty()) cells[kFieldPathBytes].SetAbsent();
  else cells[kFieldPathBytes].SetText(bytes);
  cells[kColFolder].SetText(SplitFolder(path));
  cells[kColFile].SetText(SplitFileName(path));
  cells[kColLanguage].SetText(item.Language());
  cells[kFieldIsCounted].SetFlag(item.m_isCounted != 0);
  if (item.m_isCounted == 0) {
    // A file that could not be counted is marked, not left blank.
    cells[kColEncoding].SetEmpty(u"(未カウント: " + item.NotCountedText() + u")");
    cells[kFieldReason].SetText(item.NotCountedText());
    return;
  }
  cells[kColEncoding].SetText(item.EncodingName());
  const auto counts = CountColumns(item.m_counts, item.m_fileSize);
  // CountColumns gives its values in column order, so kColLines reads element 0 and kColSize
  // element 5.
  for (size_t c = kColLines; c <= kColSize; ++c) cells[c].SetNumber(counts[c - kColLines]);
  cells[kFieldCommentChars].SetNumber(item.m_counts.commentChars);
  cells[kFieldMixedLines].SetNumber(item.m_counts.mixedLines);
  cells[kColModified].SetDateTime(item.m_modifiedTime);
  cells[kColCounted].SetDateTime(item.m_countTime);
}

std::span<const CTableColumn> RecordFields() { return kFields; }
// Drops the first member, so the index must stay first in kJson.
std::span<const CJsonMember> RecordJson() { return std::span(kJson).subspan(1); }

CReportTable CountTable(const CItemFileList& files, const CSkippedFolderList* skipped,
                        const CExcludedList* excluded) {
  CReportTable table;
  table.name = u"カウント結果";
  table.fields = kFields;
  table.columns = kColumnCount;
  table.json = kJson;
  table.rows = files.size();
  table.fill = [&files](size_t index, CTableRow& row) { FillRecordRow(index, *files[index - 1], row); };
  // Records left out as generated code have no row: the rows go through a
  // list of the shown ones, made only when there are such records.
  Totals totals;
  size_t generated = 0;
  for (const auto& item : files) {
    // Generated records enter neither the rows nor the sums, which keeps the totals in step with
    // the rows.
    if (item->IsGenerated()) ++generated;
    else totals.Add(*item);
  }
  if (generated > 0) {
    // Shared ownership keeps the list alive in the callback and its copies after this function
    // returns; the records themselves stay owned by `files`. With three records and the second
    // generated, row 2 reads the third record and is numbered 2.
    auto shown = std::make_shared<std::vector<const CItemFile*>>();
    shown->reserve(files.size() - generated);
    for (const auto& item : files) {
      if (!item->IsGenerated()) shown->push_back(item.get());
    }
    table.rows = shown->size();
    table.fill = [shown](size_t index, CTableRow& row) { FillRecordRow(index, *(*shown)[index - 1], row); };
  }
  // Row() sizes only ordinary rows, so the totals are sized here; cells not set below stay empty.
  table.totals.cells.resize(kFieldCount);
  auto& cells = table.totals.cells;
  cells[kColIndex].SetText(u"合計");
  const auto sums = CountColumns(totals.counts, totals.size);
  for (size_t c = kColLines; c <= kColSize; ++c) cells[c].SetNumber(sums[c - kColLines]);
  cells[kFieldFiles].SetNumber(totals.files);
  cells[kFieldCountedFiles].SetNumber(totals.counted);
  table.totalsJson = kTotalsJson;
  table.skipped = skipped;
  table.excluded = excluded;
  return table;
}
