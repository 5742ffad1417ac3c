// Finding characters in text sixteen at a time: the set of characters a scan
// stops at, and the scans for them and for line ends.
//
// The same scans run over bytes (text that is all ASCII, each byte one UTF-16
// code unit) and over UTF-16 code units. Without SSE2 they go character by
// character.
//
// The scans are inline templates: they run inside the per-character loops of
// the line splitter and the classifier, where a call each would cost more than
// the scan of a short line.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#define VELMORA_ALWAYS_INLINE __attribute__((always_inline))
#else
#define VELMORA_ALWAYS_INLINE
#endif

// A small set of characters a scan must stop at, for skipping the text
// between them sixteen characters at a time. Only characters from 01 to 7F
// can be held, at most kMax of them; a set that needs another one, or holds
// none, is not usable, and a scan over it goes character by character.
struct StopChars {
  static constexpr size_t kMax = 8;
  char m_chars[kMax] = {};
  size_t m_count = 0;
  bool m_usable = false;
#if defined(__SSE2__)
  __m128i m_vectors[kMax] = {};  // each character in all sixteen lanes
#endif

  void Clear();
  void Add(char16_t c);
  // Adds both letter cases of an ASCII letter: tokens match without regard to case.
  void AddFolded(char16_t c);

 private:
  bool m_full = false;  // a character could not be held: never usable again until Clear
};

#if defined(__SSE2__)
// Sixteen characters of text as sixteen byte lanes, for comparing against
// characters from 01 to 7F: a byte is its own lane, and a UTF-16 unit is
// clamped to 80 (units 80-7FFF) or 00 (units 8000-FFFF), neither of which
// such a comparison can match.
inline __m128i LoadLanes16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i LoadLanes16(const char16_t* p) {
  const __m128i limit = _mm_set1_epi16(0x80);
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  return _mm_packus_epi16(_mm_min_epi16(a, limit), _mm_min_epi16(b, limit));
}
inline unsigned Mask16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
// The set bits of a 16-bit mask. Without a popcount instruction in the
// baseline instruction set, std::popcount would be a library call.
inline unsigned CountBits16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}
inline unsigned MatchMask16(__m128i lanes, const StopChars& stops) {
  __m128i hit = _mm_cmpeq_epi8(lanes, stops.m_vectors[0]);
  for (size_t k = 1; k < stops.m_count; ++k) {
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(lanes, stops.m_vectors[k]));
  }
  return Mask16(hit);
}
#endif

// Returns the index of the first character at or after `i` that is in
// `stops`, or n; returns `i` itself when the set is not usable, leaving the
// whole scan to the caller.
template <class CharT>
VELMORA_ALWAYS_INLINE inline size_t SkipToStop(const StopChars& stops, const CharT* p, size_t i,
                                               size_t n) {
  if (!stops.m_usable) return i;
#if defined(__SSE2__)
  if constexpr (sizeof(CharT) <= 2) {
    for (; i + 16 <= n; i += 16) {
      const unsigned mask = MatchMask16(LoadLanes16(p + i), stops);
      if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
    // The last few: the sixteen that end at n, less the lanes already seen.
    if (i < n && n >= 16) {
      const unsigned mask = MatchMask16(LoadLanes16(p + n - 16), stops) >> (16 - (n - i));
      return mask != 0 ? i + static_cast<size_t>(std::countr_zero(mask)) : n;
    }
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = static_cast<char16_t>(p[i]);
    if (c >= 128) continue;
    for (size_t k = 0; k < stops.m_count; ++k) {
      if (stops.m_chars[k] == static_cast<char>(c)) return i;
    }
  }
  return n;
}

// Returns the index of the first CR or LF at or after `i`, or n.
template <class CharT>
VELMORA_ALWAYS_INLINE inline size_t FindLineEnd(const CharT* text, size_t i, size_t n) {
#if defined(__SSE2__)
  if constexpr (sizeof(CharT) <= 2) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
      const __m128i v = LoadLanes16(text + i);
      const unsigned mask = Mask16(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
      if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
    }
  }
#endif
  while (i < n && text[i] != CharT('\n') && text[i] != CharT('\r')) ++i;
  return i;
}
