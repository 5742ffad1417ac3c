// The line classifier: splits decoded text into lines and tells, for each
// line, its code text and its comment text.
//
// States, carried from one line to the next:
//   plain          neither open: a literal's opening token opens it, the line
//                  comment token ends the code part of the line, the block
//                  begin token opens a block comment; spaces and tabs belong to
//                  neither text, every other character is code.
//   literal (k)    every character is code. An ordinary literal takes its
//                  escape character with the character after it, then its
//                  escape sequences, in list order, and a lone quote closes
//                  it; a raw literal closes only at ")", its delimiter and the
//                  quote. Which literal is open, and a raw literal's
//                  delimiter, are part of the state.
//   block comment  every character is comment; only the block end token closes
//                  it (block comments do not nest).
// The three are tested in the order literal, block comment, plain. Comment
// tokens match without regard to ASCII letter case, opening tokens exactly.
//
// Opening tokens end in their quote, and are looked for where a plain scan
// stops at a quote, longest first, by comparing the characters before it: a
// prefix letter costs the plain scan nothing, and letters like u and R need not
// stop it.
//
// The same code runs over bytes (files whose text is all ASCII, where each
// byte is one UTF-16 code unit) and over UTF-16 code units.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExtInfo.h"

struct ClassifyState {
  static constexpr size_t kMaxDelimiter = CLiteralSyntax::kMaxDelimiter;

  char16_t m_openQuote = 0;      // quote of the open literal, 0 when none
  int32_t m_inBlockComment = 0;  // nonzero inside a block comment
  // While a literal is open: which of the syntax's literals it is, and a raw
  // literal's delimiter, m_delimiter[0..m_delimiterLength).
  uint16_t m_literal = 0;
  uint16_t m_delimiterLength = 0;
  char16_t m_delimiter[kMaxDelimiter] = {};

  // Equal when they classify what follows alike.
  bool operator==(const ClassifyState& other) const {
    if (m_openQuote != other.m_openQuote || m_inBlockComment != other.m_inBlockComment) {
      return false;
    }
    if (m_openQuote == 0) return true;
    if (m_literal != other.m_literal || m_delimiterLength != other.m_delimiterLength) return false;
    for (size_t k = 0; k < m_delimiterLength; ++k) {
      if (m_delimiter[k] != other.m_delimiter[k]) return false;
    }
    return true;
  }
};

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

  void Clear() {
    m_count = 0;
    m_usable = false;
    m_full = false;
  }
  void Add(char16_t c) {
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
  // Adds both letter cases of an ASCII letter: tokens match without regard to case.
  void AddFolded(char16_t c) {
    Add(c);
    if (c >= u'a' && c <= u'z') Add(static_cast<char16_t>(c - u'a' + u'A'));
    if (c >= u'A' && c <= u'Z') Add(static_cast<char16_t>(c - u'A' + u'a'));
  }

 private:
  bool m_full = false;  // a character could not be held: never usable again until Clear
};

// A language's syntax prepared for a fast scan. Holds views into the CExtInfo
// it was made from, which must outlive it.
class CSyntax {
 public:
  CSyntax() = default;
  explicit CSyntax(const CExtInfo& info) { Assign(info); }
  // Prepares the syntax of `info`, reusing this object's storage.
  void Assign(const CExtInfo& info);

  struct Literal {
    std::u16string_view open;  // ends in the quote
    char16_t quote;
    char16_t escapeChar;   // 0: none
    bool raw;
    bool identifierStart;  // open starts with an identifier character
    std::vector<std::u16string_view> escapes;  // in the order they were added
    // Where a scan inside the literal must stop: the quote, the escape
    // character and the first character of each escape; ")" in a raw literal.
    StopChars stops;
  };

  std::u16string_view m_lineComment;
  std::u16string_view m_blockBegin;
  std::u16string_view m_blockEnd;
  std::vector<Literal> m_literals;
  size_t m_literalCount = 0;

  // Flags of the characters below 128 that can start something outside a literal.
  enum : uint8_t { kQuote = 1, kLineComment = 2, kBlockBegin = 4, kBlank = 8 };
  uint8_t m_plainFlags[128] = {};
  // True when a quote key or a token starts with a character of 128 or more,
  // which the table above cannot flag.
  bool m_wideSpecials = false;
  // The characters that can stand just before the quote of an opening token
  // longer than its quote (R of R", @ of @"), and whether one is 128 or more:
  // a quote after any other character opens a one-character token only.
  bool m_prefixEnds[128] = {};
  bool m_widePrefixEnds = false;
  // The characters below 128 flagged other than kBlank: where a plain run ends.
  StopChars m_plainStops;
  // The first character of the block end token, in both cases.
  StopChars m_blockEndStops;

  // Returns the index of the literal whose opening token ends in the quote at
  // p[q], or -1. The token's other characters must lie in p[from..q), which
  // holds plain text only; `delimiterLength` gets a raw literal's delimiter
  // length (the delimiter is p[q+1..], followed by "(").
  template <class CharT>
  int OpenLiteralAt(const CharT* p, size_t from, size_t q, size_t n,
                    size_t& delimiterLength) const;
};

// Characters that may continue an identifier: ASCII letters, digits, "_" and
// "$", and every character from U+0080 on (identifiers may hold them).
inline bool IsIdentifierChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_' || c == u'$' || c >= 0x80;
}

// True when `token` (not empty) matches the text at p[i..n) ignoring ASCII case.
template <class CharT>
inline bool TokenAt(const CharT* p, size_t i, size_t n, std::u16string_view token) {
  if (token.empty() || token.size() > n - i) return false;
  for (size_t k = 0; k < token.size(); ++k) {
    if (AsciiLower(static_cast<char16_t>(p[i + k])) != AsciiLower(token[k])) return false;
  }
  return true;
}

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Counts characters only: what CountLines needs.
struct CountSink {
  uint32_t code = 0;
  uint32_t comment = 0;
  template <class CharT>
  void Code(const CharT*, size_t n) { code += static_cast<uint32_t>(n); }
  template <class CharT>
  void Comment(const CharT*, size_t n) { comment += static_cast<uint32_t>(n); }
  // A run of plain text p[0..n) of which `nonBlank` characters are not blanks.
  template <class CharT>
  void PlainRun(const CharT*, size_t, size_t nonBlank) { code += static_cast<uint32_t>(nonBlank); }
  template <class CharT>
  void LineComment(const CharT* p, size_t n) {
    while (n > 0 && IsBlank(p[n - 1])) --n;
    comment += static_cast<uint32_t>(n);
  }
  void Finish() {}
};

// Collects the code and comment texts, trimmed as the rules say.
struct TextSink {
  std::u16string code;
  std::u16string comment;
  template <class CharT>
  void Code(const CharT* p, size_t n) { code.append(p, p + n); }
  template <class CharT>
  void Comment(const CharT* p, size_t n) { comment.append(p, p + n); }
  template <class CharT>
  void PlainRun(const CharT* p, size_t n, size_t) {
    for (size_t k = 0; k < n; ++k) {
      if (!IsBlank(p[k])) code.push_back(static_cast<char16_t>(p[k]));
    }
  }
  template <class CharT>
  void LineComment(const CharT* p, size_t n) { comment.append(p, p + n); }
  void Finish() {
    while (!comment.empty() && IsBlank(comment.back())) comment.pop_back();
    while (!code.empty() && IsBlank(code.back())) code.pop_back();
    size_t lead = 0;
    while (lead < code.size() && IsBlank(code[lead])) ++lead;
    code.erase(0, lead);
  }
};

// The scans below run once or twice per line: a call each would cost more
// than the scan of a short line.
#if defined(__GNUC__)
#define VELMORA_ALWAYS_INLINE __attribute__((always_inline))
#else
#define VELMORA_ALWAYS_INLINE
#endif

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

// Skips the start of a plain run sixteen characters at a time: returns the
// index where the character-by-character scan must go on, having added the
// non-blank characters skipped to `nonBlank`. Stops before any character
// that is flagged other than blank, or is 128 or more when such characters
// may start something.
template <class CharT>
VELMORA_ALWAYS_INLINE inline size_t ScanPlainRun(const CSyntax& syn, const CharT* p, size_t i,
                                                 size_t n, size_t& nonBlank) {
#if defined(__SSE2__)
  if constexpr (sizeof(CharT) <= 2) {
    const StopChars& stops = syn.m_plainStops;
    // Characters of 128 or more that start something are left to the caller.
    if (!stops.m_usable || syn.m_wideSpecials) return i;
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= n; i += 16) {
      const __m128i v = LoadLanes16(p + i);
      const unsigned stopMask = MatchMask16(v, stops);
      const unsigned blankMask =
          Mask16(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)));
      if (stopMask != 0) {
        const unsigned before = (stopMask & (0u - stopMask)) - 1;  // lanes before the stop
        nonBlank += CountBits16(before & ~blankMask);
        return i + static_cast<size_t>(std::countr_zero(stopMask));
      }
      nonBlank += 16 - CountBits16(blankMask);
    }
    // The last few: the sixteen that end at n, less the lanes already seen.
    if (i < n && n >= 16) {
      const unsigned seen = static_cast<unsigned>(16 - (n - i));
      const __m128i v = LoadLanes16(p + n - 16);
      const unsigned stopMask = MatchMask16(v, stops) >> seen;
      const unsigned blankMask =
          Mask16(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab))) >> seen;
      if (stopMask != 0) {
        const unsigned before = (stopMask & (0u - stopMask)) - 1;
        nonBlank += CountBits16(before & ~blankMask);
        return i + static_cast<size_t>(std::countr_zero(stopMask));
      }
      nonBlank += (n - i) - CountBits16(blankMask);
      return n;
    }
  }
#else
  (void)syn;
  (void)p;
  (void)n;
  (void)nonBlank;
#endif
  return i;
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

// Reads a raw literal's delimiter at p[i..n): up to kMaxDelimiter characters,
// none of them a blank, parenthesis or backslash, then "(". Returns false when
// there is no such delimiter on the line.
template <class CharT>
inline bool ReadRawDelimiter(const CharT* p, size_t i, size_t n, size_t& length) {
  for (size_t k = i; k < n && k - i <= CLiteralSyntax::kMaxDelimiter; ++k) {
    const char16_t c = static_cast<char16_t>(p[k]);
    if (c == u'(') {
      length = k - i;
      return true;
    }
    if (c == u')' || c == u'\\' || c == u' ' || c == u'\t') return false;
  }
  return false;
}

template <class CharT>
VELMORA_ALWAYS_INLINE inline int CSyntax::OpenLiteralAt(const CharT* p, size_t from, size_t q,
                                                        size_t n, size_t& delimiterLength) const {
  const char16_t c = static_cast<char16_t>(p[q]);
  const char16_t last = q > from ? static_cast<char16_t>(p[q - 1]) : 0;
  const bool prefixed = last < 128 ? m_prefixEnds[last] : m_widePrefixEnds;
  for (size_t k = 0; k < m_literalCount; ++k) {
    const Literal& lit = m_literals[k];
    if (lit.quote != c) continue;
    const size_t before = lit.open.size() - 1;  // the token's characters before the quote
    if (before != 0 && (!prefixed || before > q - from)) continue;
    const size_t start = q - before;
    size_t m = 0;
    while (m < before && static_cast<char16_t>(p[start + m]) == lit.open[m]) ++m;
    if (m < before) continue;
    // Where the text before the token was not plain (a comment or literal
    // ended there), no identifier goes on.
    if (lit.identifierStart && start > from &&
        IsIdentifierChar(static_cast<char16_t>(p[start - 1]))) {
      continue;
    }
    if (lit.raw && !ReadRawDelimiter(p, q + 1, n, delimiterLength)) continue;
    return static_cast<int>(k);
  }
  return -1;
}

// Classifies one line p[0..n) under `state`, updating it, into `sink`.
//
// CountSink skips the final trimming of the code text: CountLines hands over
// lines with no leading or trailing blanks, and then the code text can neither
// start nor end with one (blanks reach it only inside a literal, which opens
// with a quote and can only end at the line's last character or a quote).
// The fuzz target checks that both sinks agree.
template <class CharT, class Sink>
void ClassifyChars(const CSyntax& syn, ClassifyState& state, const CharT* p, size_t n, Sink& sink) {
  size_t i = 0;
  size_t plainFrom = 0;  // where the plain text that reaches up to i began
  while (i < n) {
    if (state.m_openQuote != 0) {
      const CSyntax::Literal& lit = syn.m_literals[state.m_literal];
      const char16_t q = state.m_openQuote;
      size_t j = i;
      if (lit.raw) {
        // Only ")", the delimiter and the quote close a raw literal.
        const size_t d = state.m_delimiterLength;
        for (;; ++j) {
          j = SkipToStop(lit.stops, p, j, n);
          if (j + d + 1 >= n) {
            j = n;
            break;
          }
          if (p[j] != CharT(')') || static_cast<char16_t>(p[j + d + 1]) != q) continue;
          size_t m = 0;
          while (m < d && static_cast<char16_t>(p[j + 1 + m]) == state.m_delimiter[m]) ++m;
          if (m == d) {
            state.m_openQuote = 0;
            j += d + 2;
            break;
          }
        }
      } else {
        // The escape character first, then the escapes, then the closing quote.
        for (; j < n; ++j) {
          // Only the quote and the first characters of escapes matter here.
          j = SkipToStop(lit.stops, p, j, n);
          if (j == n) break;
          const char16_t c = static_cast<char16_t>(p[j]);
          if (c == lit.escapeChar && c != 0) {
            if (j + 1 < n) ++j;  // as the line's last character it escapes nothing
            continue;
          }
          bool escaped = false;
          for (std::u16string_view e : lit.escapes) {
            if (TokenAt(p, j, n, e)) {
              j += e.size() - 1;
              escaped = true;
              break;
            }
          }
          if (!escaped && c == q) {
            state.m_openQuote = 0;
            ++j;
            break;
          }
        }
      }
      sink.Code(p + i, j - i);
      i = j;
      plainFrom = j;
      continue;
    }
    if (state.m_inBlockComment != 0) {
      // Inside a block comment only the end token matters.
      size_t j = i;
      const char16_t first = syn.m_blockEnd.empty() ? 0 : AsciiLower(syn.m_blockEnd[0]);
      for (;; ++j) {
        j = SkipToStop(syn.m_blockEndStops, p, j, n);
        if (j >= n || (AsciiLower(static_cast<char16_t>(p[j])) == first &&
                       TokenAt(p, j, n, syn.m_blockEnd))) {
          break;
        }
      }
      if (j < n) {
        state.m_inBlockComment = 0;
        j += syn.m_blockEnd.size();
      }
      sink.Comment(p + i, j - i);
      i = j;
      plainFrom = j;
      continue;
    }
    // Plain: a run of ordinary characters first.
    size_t nonBlank = 0;
    size_t j = ScanPlainRun(syn, p, i, n, nonBlank);
    for (; j < n; ++j) {
      const char16_t c = static_cast<char16_t>(p[j]);
      if (c < 128) {
        const uint8_t f = syn.m_plainFlags[c];
        if (f & ~CSyntax::kBlank) break;
        if (f & CSyntax::kBlank) continue;
      } else if (syn.m_wideSpecials) {
        break;
      }
      ++nonBlank;
    }
    if (j > i) sink.PlainRun(p + i, j - i, nonBlank);
    i = j;
    if (i >= n) break;
    const char16_t c = static_cast<char16_t>(p[i]);
    int literal = -1;
    size_t delimiter = 0;
    if (c < 128 ? (syn.m_plainFlags[c] & CSyntax::kQuote) != 0 : syn.m_wideSpecials) {
      literal = syn.OpenLiteralAt(p, plainFrom, i, n, delimiter);
    }
    if (literal >= 0) {
      // The quote, and a raw literal's delimiter and "(": the token's earlier
      // characters have gone out with the plain run.
      const CSyntax::Literal& lit = syn.m_literals[static_cast<size_t>(literal)];
      state.m_openQuote = lit.quote;
      state.m_literal = static_cast<uint16_t>(literal);
      state.m_delimiterLength = static_cast<uint16_t>(lit.raw ? delimiter : 0);
      size_t open = 1;
      if (lit.raw) {
        for (size_t m = 0; m < delimiter; ++m) {
          state.m_delimiter[m] = static_cast<char16_t>(p[i + 1 + m]);
        }
        open += delimiter + 1;
      }
      sink.Code(p + i, open);
      i += open;
    } else if (TokenAt(p, i, n, syn.m_lineComment)) {
      sink.LineComment(p + i, n - i);
      i = n;
    } else if (TokenAt(p, i, n, syn.m_blockBegin)) {
      state.m_inBlockComment = 1;
      sink.Comment(p + i, syn.m_blockBegin.size());
      i += syn.m_blockBegin.size();
    } else {
      if (!IsBlank(c)) sink.Code(p + i, 1);
      ++i;
    }
  }
  sink.Finish();
}

// Cuts text at its line ends and calls onLine(pointer, length) for each line:
// CR LF, LF and CR each end a line; a final line break adds no line, so the
// piece after the last break is a line only when it is not empty.
template <class CharT, class F>
void SplitLines(const CharT* text, size_t n, F&& onLine) {
  size_t start = 0;
  for (;;) {
    const size_t i = FindLineEnd(text, start, n);
    if (i >= n) break;
    onLine(text + start, i - start);
    start = i + ((text[i] == CharT('\r') && i + 1 < n && text[i + 1] == CharT('\n')) ? 2 : 1);
  }
  if (start < n) onLine(text + start, n - start);
}
