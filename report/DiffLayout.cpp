#include "report/DiffLayout.h"

#include <iterator>

#include "report/ReportLayout.h"
#include "report/TableSheets.h"

namespace {

// The sheet column of a row column: sheet columns count from 1.
constexpr int32_t SheetColumn(DiffColumn c) { return static_cast<int32_t>(c) + 1; }

// The number columns after the index: both sides' effective lines, the steps,
// both sides' lines. They share the count format and the totals row.
constexpr DiffColumn kFirstNumber = kDiffColOldEffective, kLastNumber = kDiffColNewLines;

const CColumnBand kBands[] = {
    {SheetColumn(kFirstNumber), SheetColumn(kLastNumber), kCountFormat, ShownCount, true},
};

// The value of a row text of decimal digits.
double DecimalValue(const std::u16string& digits) {
  double value = 0;
  for (const char16_t d : digits) value = value * 10 + (d - u'0');
  return value;
}

}  // namespace

std::array<CCellValue, kDiffColumnCount> DiffRowValues(uint32_t index, const CDiffFile& entry) {
  // The numbers are read back from the row texts, so that the sheet leaves
  // empty exactly what the command line's table leaves empty.
  auto texts = DiffRowTexts(index, entry);
  std::array<CCellValue, kDiffColumnCount> values;
  for (size_t c = 0; c < kDiffColumnCount; ++c) {
    if (c == kDiffColIndex) values[c] = CCellValue::MakeNumber(index);
    else if (c >= kFirstNumber && c <= kLastNumber && !texts[c].empty()) values[c] = CCellValue::MakeNumber(DecimalValue(texts[c]));
    else values[c] = CCellValue::MakeText(std::move(texts[c]));
  }
  return values;
}

void BuildDiffReport(CExcelControl& excel, const CDiffFileList& entries, const CItemFileList& newFiles) {
  CTableLayout layout;
  layout.name = u"差分カウント結果";
  layout.headings = kDiffHeadings;
  layout.bands = kBands;
  layout.firstSum = SheetColumn(kFirstNumber);
  layout.lastSum = SheetColumn(kLastNumber);
  layout.rowValues = [&entries](uint32_t index, std::vector<CCellValue>& row) {
    auto values = DiffRowValues(index, entries[index - 1]);
    row.assign(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
  };
  BuildTableSheets(excel, layout, entries.size());
  BuildReport(excel, newFiles);
}
