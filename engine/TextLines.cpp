/*
 * Switches the held text between borrowed ASCII bytes and owned UTF-16 units.
 */
#include "engine/TextLines.h"

void CTextLines::RemoveAll(size_t keepUnits) {
  m_ascii = nullptr;
  m_length = 0;
  m_units.Trim(keepUnits);
}

void CTextLines::SetAscii(const uint8_t* bytes, size_t n) {
  m_ascii = bytes;
  m_length = n;
}

void CTextLines::SetUnits(size_t n) {
  // A leftover view would make ForEachLine read the old bytes instead.
  m_ascii = nullptr;
  m_length = n;
}

std::vector<std::u16string> CTextLines::ToStrings() const {
  std::vector<std::u16string> lines;
  ForEachLine([&](const auto* p, size_t n) { lines.emplace_back(p, p + n); });
  return lines;
}
