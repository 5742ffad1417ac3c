/*
 * Holds the steps that work on any report table, whatever its rows come from. Row() clears the
 * caller's buffer before the table's callback fills it, so nothing is left from an earlier row.
 * LeaveOutHiddenRows wraps the callbacks to translate new row numbers into old ones.
 */
#include "report/ReportTable.h"

#include <unicode/utf8.h>

#include <memory>

#include "engine/ItemFile.h"

std::u16string CellText(const CTableCell& cell) {
  switch (cell.kind) {
    case CTableCell::Text:
    case CTableCell::Empty: return cell.text;
    case CTableCell::Number: return AsciiToU16(std::to_string(cell.number));
    case CTableCell::DateTime: return FormatDateTime(cell.time);
    case CTableCell::Flag: return cell.flag ? u"true" : u"false";
    case CTableCell::Absent: break;
  }
  return {};
}

void CReportTable::Row(size_t index, CTableRow& row) const {
  row.cells.resize(fields.size());
  for (CTableCell& cell : row.cells) cell.SetEmpty();
  row.children.clear();
  fill(index, row);
}

std::vector<std::u16string_view> CReportTable::Headings() const {
  std::vector<std::u16string_view> headings;
  for (size_t c = 0; c < columns; ++c) headings.push_back(fields[c].heading);
  return headings;
}

void LeaveOutHiddenRows(CReportTable& table) {
  if (!table.hidden) return;
  auto shown = std::make_shared<std::vector<size_t>>();
  for (size_t index = 1; index <= table.rows; ++index) {
    if (!table.hidden(index)) shown->push_back(index);
  }
  table.rows = shown->size();
  // With rows 1 to 5 and 2 and 4 hidden, `shown` is 1, 3, 5, and new row 2 calls the old fill with
  // 3.
  table.fill = [shown, fill = std::move(table.fill)](size_t index, CTableRow& row) { fill((*shown)[index - 1], row); };
  // An empty function means no details, so wrapping it would wrongly announce some.
  if (table.details) {
    table.details = [shown, details = std::move(table.details)](size_t index, CFileDetails& out) {
      return details((*shown)[index - 1], out);
    };
  }
  // The predicate takes old row numbers, which no longer match.
  table.hidden = nullptr;
}

std::u16string PathBytes(std::string_view native) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(native.data());
  const auto length = static_cast<int32_t>(native.size());
  bool valid = true;
  for (int32_t i = 0; i < length && valid;) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c = 0;
    // U8_NEXT moves i past the sequence and sets c negative when it is ill-formed, which ends the
    // loop.
    U8_NEXT(bytes, i, length, c);
    valid = c >= 0;
  }
  if (valid) return {};
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string out;
  for (const uint8_t b : native) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}
