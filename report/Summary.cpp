/*
 * Adds up the records of a count, or the entries of a comparison, into small tables and a few
 * headline figures. Both ways settle the columns first, then find or create a line by name in a
 * CLineMap for each file and add its numbers, and at the end move the sorted lines into the
 * tables. Column 0 is the number of files in every table; sort and chart columns are indexes into
 * the same layout, so columns and values must keep one order.
 */
#include "report/Summary.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/DateTime.h"
#include "report/DiffRows.h"
#include "report/ReportRows.h"

std::vector<uint64_t> CSummaryTable::Totals() const {
  // As wide as the columns even without rows, so an empty table gives a zero per column.
  std::vector<uint64_t> totals(columns.size(), 0);
  for (const CSummaryLine& line : rows) {
    for (size_t c = 0; c < totals.size() && c < line.values.size(); ++c) totals[c] += line.values[c];
  }
  return totals;
}

std::u16string SummaryFolder(std::u16string_view path, std::u16string_view root, unsigned depth) {
  std::u16string_view relative = path;
  if (!root.empty() && relative.substr(0, root.size()) == root) relative.remove_prefix(root.size());
  while (!relative.empty() && relative.front() == u'/') relative.remove_prefix(1);
  // `end` only ever stops at a slash, so the file's own name stays out. For "src/a/b/x.cpp" under
  // "src", relative becomes "a/b/x.cpp": depth 1 gives "a", depth 2 "a/b", and depth 5 runs out of
  // slashes and keeps "a/b".
  size_t end = 0;
  for (unsigned level = 0; level < depth; ++level) {
    const size_t slash = relative.find(u'/', end == 0 ? 0 : end + 1);
    if (slash == std::u16string_view::npos) break;
    end = slash;
  }
  if (end == 0) return std::u16string(kSummaryRootFolder);
  return std::u16string(relative.substr(0, end));
}

namespace {

// Lines of a table by name, kept in the order their names first came.
class CLineMap {
 public:
  explicit CLineMap(size_t columns) : m_columns(columns) {}
  // The reference holds only until a new name joins the same map, since the lines may then move in
  // memory.
  std::vector<uint64_t>& operator[](const std::u16string& name) {
    auto [it, added] = m_index.try_emplace(name, m_lines.size());
    if (added) m_lines.push_back({name, std::vector<uint64_t>(m_columns, 0)});
    return m_lines[it->second].values;
  }
  // The lines, the largest value of column `by` first, then by name.
  std::vector<CSummaryLine> Sorted(size_t by) && {
    std::stable_sort(m_lines.begin(), m_lines.end(), [by](const CSummaryLine& a, const CSummaryLine& b) {
      return a.values[by] != b.values[by] ? a.values[by] > b.values[by] : a.name < b.name;
    });
    return std::move(m_lines);
  }
  std::vector<CSummaryLine> ByName() && {
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const CSummaryLine& a, const CSummaryLine& b) { return a.name < b.name; });
    return std::move(m_lines);
  }

 private:
  size_t m_columns;
  // Positions in m_lines, which sorting makes stale; hence Sorted and ByName consume the map.
  std::map<std::u16string, size_t> m_index;
  std::vector<CSummaryLine> m_lines;
};

// The count columns: files, then the count sheet's count columns.
std::vector<CSummaryColumn> CountColumnsOf() {
  std::vector<CSummaryColumn> columns{{"files", u"ファイル数", {}}};
  const std::span<const CTableColumn> fields = CountTable(CItemFileList{}).fields;
  // Sheet column c lands at index c - kColLines + 1, behind the files column. SummarizeCount fills
  // lines by the same shift, so CountColumns must give its values in this order.
  for (size_t c = kColLines; c <= kColSize; ++c) {
    columns.push_back({std::string(fields[c].key), std::u16string(fields[c].heading), {}});
  }
  return columns;
}

std::u16string NameOr(std::u16string_view name, std::u16string_view fallback) {
  return name.empty() ? std::u16string(fallback) : std::u16string(name);
}

}  // namespace

CSummary SummarizeCount(const CItemFileList& files, const std::string& root, unsigned depth, uint64_t excludedFiles) {
  CSummary summary;
  summary.depth = depth;
  const std::vector<CSummaryColumn> columns = CountColumnsOf();
  CLineMap languages(columns.size()), folders(columns.size()), encodings(columns.size());
  const std::u16string rootText = NativeToDisplay(root);
  uint64_t listed = 0, counted = 0;
  for (const auto& record : files) {
    const CItemFile& item = *record;
    if (item.IsGenerated()) continue;  // counted among the files left out
    ++listed;
    const bool isCounted = item.m_isCounted != 0;
    counted += isCounted ? 1 : 0;
    const auto values = CountColumns(item.m_counts, item.m_fileSize);
    const std::u16string encoding = isCounted ? NameOr(item.EncodingName(), kSummaryNotCounted)
                                              : std::u16string(kSummaryNotCounted);
    // The pointers lead into three separate maps, so a line added to one cannot invalidate
    // another. An uncounted file still adds 1 to each files column, which keeps that column's
    // total equal to `listed` in all three tables.
    for (std::vector<uint64_t>* line :
         {&languages[NameOr(item.Language(), u"-")], &folders[SummaryFolder(item.Path(), rootText, depth)],
          &encodings[encoding]}) {
      (*line)[0] += 1;
      if (!isCounted) continue;
      for (size_t c = 0; c < values.size(); ++c) (*line)[c + 1] += values[c];
    }
  }
  // Generated records are not in `listed`, so they reach "found" only through excludedFiles. With
  // 10 listed, 9 of them counted, and 2 excluded, the figures are 12, 9, 1 and 2.
  summary.figures = {
      {"found", u"見つかったファイル", listed + excludedFiles},
      {"counted", u"カウントしたファイル", counted},
      {"not_counted", u"カウントしなかったファイル", listed - counted},
      {"excluded", u"除外したファイル", excludedFiles},
  };
  const size_t effective = 1 + (kColEffectiveLines - kColLines);
  summary.tables.push_back({"languages", u"言語別", u"言語", columns, std::move(languages).Sorted(effective)});
  summary.tables.push_back({"folders", u"フォルダー別（深さ " + AsciiToU16(std::to_string(depth)) + u"）",
                            u"フォルダー", columns, std::move(folders).ByName()});
  summary.tables.push_back({"encodings", u"文字コード別", u"文字コード", columns, std::move(encodings).Sorted(0)});
  summary.chartTitle = u"言語別の有効行数";
  summary.chartColumns = {effective};
  return summary;
}

CSummary SummarizeDiff(const CDiffFileList& entries) {
  CSummary summary;
  summary.diff = true;
  // Every status that occurs gets a column, in the order the statuses are
  // declared, so that a status added later shows without more code here.
  std::set<DiffStatus> statuses{DiffStatus::Added, DiffStatus::Deleted, DiffStatus::Modified, DiffStatus::Unchanged};
  // A pass of its own, because a line's width is fixed when CLineMap creates it: all columns must
  // be known before the first entry is added.
  for (const CDiffFile& entry : entries) statuses.insert(entry.m_status);
  std::vector<CSummaryColumn> columns{{"files", u"ファイル数", {}}};
  std::map<DiffStatus, size_t> columnOf;
  for (const DiffStatus status : statuses) {
    columnOf[status] = columns.size();
    columns.push_back({std::string(DiffStatusName(status)), std::u16string(DiffStatusText(status)), "status"});
  }
  // With just the four standing statuses in columns 1 to 4, steps is 5 and the step kinds take 5,
  // 6 and 7; each further status moves them up by one.
  const size_t steps = columns.size();
  columns.push_back({"added", u"追加ステップ", "steps"});
  columns.push_back({"changed", u"変更ステップ", "steps"});
  columns.push_back({"deleted", u"削除ステップ", "steps"});
  CLineMap languages(columns.size());
  for (const CDiffFile& entry : entries) {
    std::vector<uint64_t>& line = languages[NameOr(DiffLanguage(entry), u"-")];
    line[0] += 1;
    line[columnOf[entry.m_status]] += 1;
    if (!entry.m_hasSteps) continue;
    line[steps] += entry.m_steps.added;
    line[steps + 1] += entry.m_steps.changed;
    line[steps + 2] += entry.m_steps.deleted;
  }
  CSummaryTable byLanguage{"languages", u"言語別", u"言語", columns, std::move(languages).ByName()};
  // Read before the table is moved away below. Taking the figures from these totals makes them
  // agree with the table.
  const std::vector<uint64_t> totals = byLanguage.Totals();
  summary.figures.push_back({"files", u"ファイル数", totals[0]});
  for (const DiffStatus status : statuses) {
    summary.figures.push_back({std::string(DiffStatusName(status)), std::u16string(DiffStatusText(status)) + u"ファイル",
                               totals[columnOf[status]]});
  }
  summary.tables.push_back(std::move(byLanguage));
  summary.chartTitle = u"言語別の差分ステップ";
  summary.chartColumns = {steps, steps + 1, steps + 2};
  summary.stacked = true;
  return summary;
}
