#include "report/ReportLayout.h"

#include <iterator>
#include <string>

#include "engine/DateTime.h"
#include "report/TableSheets.h"

namespace {

// The sheet column of a row column: sheet columns count from 1.
constexpr int32_t SheetColumn(Column c) { return static_cast<int32_t>(c) + 1; }

// The date-time format; every date-time shows in it as the same 19
// characters, by which the columns are fitted.
const char16_t* const kTimeFormat = u"yyyy/mm/dd hh:mm:ss";
std::string ShownTime(double) { return "0000/00/00 00:00:00"; }

// The date-times, then the counts; only the counts run on into the totals row.
const CColumnBand kBands[] = {
    {SheetColumn(kColModified), SheetColumn(kColCounted), kTimeFormat, ShownTime, false},
    {SheetColumn(kColLines), SheetColumn(kColSize), kCountFormat, ShownCount, true},
};

}  // namespace

std::array<CCellValue, kColumnCount> RowValues(uint32_t index, const CItemFile& item) {
  // The values of RowTexts, made straight from the record: a date-time's
  // text is made only when it stays text.
  std::array<CCellValue, kColumnCount> values;
  values[kColIndex] = CCellValue::MakeNumber(index);
  const std::u16string path = item.Path();
  values[kColFolder] = CCellValue::MakeText(SplitFolder(path));
  values[kColFile] = CCellValue::MakeText(SplitFileName(path));
  values[kColLanguage] = CCellValue::MakeText(std::u16string(item.Language()));
  if (item.m_isCounted != 0) {
    values[kColEncoding] = CCellValue::MakeText(std::u16string(item.EncodingName()));
    const auto counts = CountColumns(item.m_counts, item.m_fileSize);
    for (size_t c = kColLines; c <= kColSize; ++c) {
      values[c] = CCellValue::MakeNumber(static_cast<double>(counts[c - kColLines]));
    }
    const DateTimeValue* times[] = {&item.m_modifiedTime, &item.m_countTime};
    for (size_t k = 0; k < 2; ++k) {
      // A date that a spreadsheet could show becomes a date serial, rounded
      // to the second as it is shown; any other text stays as it is.
      double serial = 0.0;
      values[kColModified + k] = times[k]->ToSheetSerial(serial) ? CCellValue::MakeDateTime(serial)
                                                                 : CCellValue::MakeText(FormatDateTime(*times[k]));
    }
  }
  return values;
}

void BuildReport(CExcelControl& excel, const CItemFileList& files) {
  CTableLayout layout;
  layout.name = u"カウント結果";
  layout.headings = kHeadings;
  layout.bands = kBands;
  layout.firstSum = SheetColumn(kColLines);
  layout.lastSum = SheetColumn(kColSize);
  layout.rowValues = [&files](uint32_t index, std::vector<CCellValue>& row) {
    auto values = RowValues(index, *files[index - 1]);
    row.assign(std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
  };
  BuildTableSheets(excel, layout, files.size());
}
