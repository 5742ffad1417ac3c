/*
 * Keeps a set of languages as one flag per registry row, turning each key into a row through
 * FindLanguage and the row's m_id.
 */
#include "engine/LanguageSelection.h"

#include <algorithm>

CLanguageSelection CLanguageSelection::AtStart() {
  CLanguageSelection selection;
  for (const CExtInfo& info : Languages()) {
    if (info.m_tickedAtStart) selection.Add(info.m_key);
  }
  return selection;
}

bool CLanguageSelection::Add(std::u16string_view key) {
  const CExtInfo* info = FindLanguage(key);
  if (info == nullptr) return false;
  // m_id counts from 1, so the row with id 3 has flag 2.
  const auto index = static_cast<size_t>(info->m_id) - 1;
  // Sized for the whole registry at the first key found, so selections with the same keys have
  // equal vectors for operator==.
  if (m_ticked.size() <= index) m_ticked.resize(Languages().size());
  m_ticked[index] = true;
  return true;
}

bool CLanguageSelection::Contains(const CExtInfo& language) const {
  const auto index = static_cast<size_t>(language.m_id);
  // An entry of no registry (None) belongs to no selection.
  return index != 0 && index <= m_ticked.size() && m_ticked[index - 1];
}

bool CLanguageSelection::Contains(std::u16string_view key) const {
  const CExtInfo* info = FindLanguage(key);
  return info != nullptr && Contains(*info);
}

bool CLanguageSelection::Empty() const {
  // Also true for a vector never sized.
  return std::none_of(m_ticked.begin(), m_ticked.end(), [](bool ticked) { return ticked; });
}

std::vector<std::u16string> CLanguageSelection::Keys() const {
  std::vector<std::u16string> keys;
  for (const CExtInfo& info : Languages()) {
    if (Contains(info)) keys.push_back(info.m_key);
  }
  return keys;
}
