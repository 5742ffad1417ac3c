/*
 * Fills the set of characters that SkipToStop looks for, keeping each one as a plain character
 * and, with SSE2, as a sixteen-lane vector at the same index.
 */
#include "engine/CharScan.h"

void StopChars::Clear() {
  m_count = 0;
  m_usable = false;
  m_full = false;
}

void StopChars::Add(char16_t c) {
  if (m_full) return;
  for (size_t k = 0; k < m_count; ++k) {
    if (m_chars[k] == static_cast<char>(c)) return;
  }
  if (c == 0 || c >= 128 || m_count == kMax) {
    m_full = true;
    m_usable = false;
    return;
  }
#if defined(__SSE2__)
  m_vectors[m_count] = _mm_set1_epi8(static_cast<char>(c));
#endif
  m_chars[m_count++] = static_cast<char>(c);
  m_usable = true;
}

void StopChars::AddFolded(char16_t c) {
  Add(c);
  // A letter takes two of the kMax places, so four letters fill the set.
  if (c >= u'a' && c <= u'z') Add(static_cast<char16_t>(c - u'a' + u'A'));
  if (c >= u'A' && c <= u'Z') Add(static_cast<char16_t>(c - u'A' + u'a'));
}
