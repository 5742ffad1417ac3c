#include "engine/LineClassifier.h"

#include <algorithm>
#include <cstring>

namespace {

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

// What each sink does with the pieces of a line: code p[0..n), comment
// p[0..n), a run of plain text p[0..n) of which `nonBlank` characters are not
// blanks, a line comment reaching to the line's end, and the line's end.

template <class CharT>
inline void AddCode(CountSink& sink, const CharT*, size_t n) {
  sink.code += static_cast<uint32_t>(n);
}
template <class CharT>
inline void AddComment(CountSink& sink, const CharT*, size_t n) {
  sink.comment += static_cast<uint32_t>(n);
}
template <class CharT>
inline void AddPlainRun(CountSink& sink, const CharT*, size_t, size_t nonBlank) {
  sink.code += static_cast<uint32_t>(nonBlank);
}
template <class CharT>
inline void AddLineComment(CountSink& sink, const CharT* p, size_t n) {
  while (n > 0 && IsBlank(p[n - 1])) --n;
  sink.comment += static_cast<uint32_t>(n);
}
inline void Finish(CountSink&) {}

template <class CharT>
inline void AddCode(TextSink& sink, const CharT* p, size_t n) {
  sink.code.append(p, p + n);
}
template <class CharT>
inline void AddComment(TextSink& sink, const CharT* p, size_t n) {
  sink.comment.append(p, p + n);
}
template <class CharT>
inline void AddPlainRun(TextSink& sink, const CharT* p, size_t n, size_t) {
  for (size_t k = 0; k < n; ++k) {
    if (!IsBlank(p[k])) sink.code.push_back(static_cast<char16_t>(p[k]));
  }
}
template <class CharT>
inline void AddLineComment(TextSink& sink, const CharT* p, size_t n) {
  sink.comment.append(p, p + n);
}
inline void Finish(TextSink& sink) {
  std::u16string& comment = sink.comment;
  std::u16string& code = sink.code;
  while (!comment.empty() && IsBlank(comment.back())) comment.pop_back();
  while (!code.empty() && IsBlank(code.back())) code.pop_back();
  size_t lead = 0;
  while (lead < code.size() && IsBlank(code[lead])) ++lead;
  code.erase(0, lead);
}

// Room for n more units of code text.
inline char16_t* Room(CodeTextSink& sink, size_t n) {
  if (sink.code + n > sink.text.size()) sink.text.resize(std::max(sink.code + n, 2 * sink.text.size()));
  return sink.text.data() + sink.code;
}
template <class CharT>
inline void AddCode(CodeTextSink& sink, const CharT* p, size_t n) {
  std::copy(p, p + n, Room(sink, n));
  sink.code += static_cast<uint32_t>(n);
}
template <class CharT>
inline void AddComment(CodeTextSink& sink, const CharT*, size_t n) {
  sink.comment += static_cast<uint32_t>(n);
}
template <class CharT>
inline void AddPlainRun(CodeTextSink& sink, const CharT* p, size_t n, size_t nonBlank) {
  char16_t* out = Room(sink, n);
  if (nonBlank == n) {
    std::copy(p, p + n, out);
  } else {
    for (size_t k = 0; k < n; ++k) {
      *out = static_cast<char16_t>(p[k]);
      out += !IsBlank(p[k]);
    }
  }
  sink.code += static_cast<uint32_t>(nonBlank);
}
template <class CharT>
inline void AddLineComment(CodeTextSink& sink, const CharT* p, size_t n) {
  while (n > 0 && IsBlank(p[n - 1])) --n;
  sink.comment += static_cast<uint32_t>(n);
}
inline void Finish(CodeTextSink&) {}

template <class CharT>
inline void AddCode(PartSink& sink, const CharT* p, size_t n) {
  sink.code += static_cast<uint32_t>(n);
  if (sink.text != nullptr) sink.text->insert(sink.text->end(), p, p + n);
}
template <class CharT>
inline void AddComment(PartSink& sink, const CharT*, size_t n) {
  sink.comment += static_cast<uint32_t>(n);
}
template <class CharT>
inline void AddPlainRun(PartSink& sink, const CharT* p, size_t n, size_t nonBlank) {
  sink.code += static_cast<uint32_t>(nonBlank);
  if (sink.text == nullptr) return;
  for (size_t k = 0; k < n; ++k) {
    if (!IsBlank(p[k])) sink.text->push_back(static_cast<char16_t>(p[k]));
  }
}
// The rest of the line is comment, wherever it ends: nothing is trimmed here
// (the caller trims the line's end once it has it).
template <class CharT>
inline void AddLineComment(PartSink& sink, const CharT*, size_t n) {
  sink.comment += static_cast<uint32_t>(n);
  sink.lineComment = true;
}
inline void Finish(PartSink&) {}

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

// Returns the index of the literal whose opening token ends in the quote at
// p[q], or -1. The token's other characters must lie in p[from..q), which
// holds plain text only; `delimiterLength` gets a raw literal's delimiter
// length (the delimiter is p[q+1..], followed by "(").
template <class CharT>
VELMORA_ALWAYS_INLINE inline int OpenLiteralAt(const CSyntax& syn, const CharT* p, size_t from,
                                               size_t q, size_t n, size_t& delimiterLength) {
  const char16_t c = static_cast<char16_t>(p[q]);
  const char16_t last = q > from ? static_cast<char16_t>(p[q - 1]) : 0;
  const bool prefixed = last < 128 ? syn.m_prefixEnds[last] : syn.m_widePrefixEnds;
  for (size_t k = 0; k < syn.m_literalCount; ++k) {
    const CSyntax::Literal& lit = syn.m_literals[k];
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

// The classifier proper. Whole (kPart false): classifies p[0..n), a whole
// line, and returns n. In part (kPart true): classifies from `start` on,
// takes decisions only at characters before `limit`, looking ahead up to n,
// and returns where it stopped (limit or a little past it, at most n); see
// ClassifyPart. In part, *plainFromInOut is where the plain text that reaches
// `start` began, and is left where the one that reaches the stop began.
template <bool kPart, class CharT, class Sink>
VELMORA_ALWAYS_INLINE inline size_t Classify(const CSyntax& syn, ClassifyState& state,
                                             const CharT* p, size_t start, size_t limit, size_t n,
                                             size_t* plainFromInOut, Sink& sink) {
  size_t i = 0;
  size_t plainFrom = 0;
  if constexpr (kPart) {
    i = start;
    plainFrom = *plainFromInOut;
  } else {
    (void)start;
    (void)plainFromInOut;
    limit = n;
  }
  while (i < limit) {
    if (state.m_openQuote != 0) {
      const CSyntax::Literal& lit = syn.m_literals[state.m_literal];
      const char16_t q = state.m_openQuote;
      size_t j = i;
      if (lit.raw) {
        // Only ")", the delimiter and the quote close a raw literal.
        const size_t d = state.m_delimiterLength;
        for (;; ++j) {
          j = SkipToStop(lit.stops, p, j, n);
          if constexpr (kPart) {
            if (j >= limit) break;
          }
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
          if constexpr (kPart) {
            if (j >= limit) break;
          }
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
      AddCode(sink, p + i, j - i);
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
        if (j >= limit || (AsciiLower(static_cast<char16_t>(p[j])) == first &&
                           TokenAt(p, j, n, syn.m_blockEnd))) {
          break;
        }
      }
      if (j < limit) {
        state.m_inBlockComment = 0;
        j += syn.m_blockEnd.size();
      }
      AddComment(sink, p + i, j - i);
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
    if (j > i) AddPlainRun(sink, p + i, j - i, nonBlank);
    i = j;
    if (i >= limit) break;
    const char16_t c = static_cast<char16_t>(p[i]);
    int literal = -1;
    size_t delimiter = 0;
    if (c < 128 ? (syn.m_plainFlags[c] & CSyntax::kQuote) != 0 : syn.m_wideSpecials) {
      literal = OpenLiteralAt(syn, p, plainFrom, i, n, delimiter);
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
      AddCode(sink, p + i, open);
      i += open;
    } else if (TokenAt(p, i, n, syn.m_lineComment)) {
      AddLineComment(sink, p + i, n - i);
      i = n;
    } else if (TokenAt(p, i, n, syn.m_blockBegin)) {
      state.m_inBlockComment = 1;
      AddComment(sink, p + i, syn.m_blockBegin.size());
      i += syn.m_blockBegin.size();
    } else {
      if (!IsBlank(c)) AddCode(sink, p + i, 1);
      ++i;
    }
  }
  Finish(sink);
  if constexpr (kPart) *plainFromInOut = plainFrom;
  return i;
}

}  // namespace

template <class CharT, class Sink>
void ClassifyChars(const CSyntax& syn, ClassifyState& state, const CharT* p, size_t n, Sink& sink) {
  Classify<false>(syn, state, p, 0, n, n, nullptr, sink);
}

size_t ClassifyPart(const CSyntax& syn, ClassifyState& state, const char16_t* p, size_t i,
                    size_t limit, size_t n, size_t& plainFrom, PartSink& sink) {
  return Classify<true>(syn, state, p, i, limit, n, &plainFrom, sink);
}

// Bytes of ASCII text and UTF-16 units, each into either sink.
template void ClassifyChars(const CSyntax&, ClassifyState&, const uint8_t*, size_t, CountSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const char16_t*, size_t, CountSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const uint8_t*, size_t, TextSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const char16_t*, size_t, TextSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const uint8_t*, size_t, CodeTextSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const char16_t*, size_t, CodeTextSink&);

bool ClassifyState::operator==(const ClassifyState& other) const {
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

void CSyntax::Assign(const CExtInfo& info) {
  m_lineComment = info.m_lineComment;
  m_blockBegin = info.m_blockBegin;
  m_blockEnd = info.m_blockEnd;
  std::memset(m_plainFlags, 0, sizeof m_plainFlags);
  m_wideSpecials = false;
  std::memset(m_prefixEnds, 0, sizeof m_prefixEnds);
  m_widePrefixEnds = false;
  auto flag = [this](char16_t c, uint8_t f) {
    if (c >= 128) {
      m_wideSpecials = true;
      return;
    }
    m_plainFlags[c] |= f;
    // Tokens match without regard to ASCII case, so flag both cases.
    if (c >= u'a' && c <= u'z') m_plainFlags[c - u'a' + u'A'] |= f;
    if (c >= u'A' && c <= u'Z') m_plainFlags[c - u'A' + u'a'] |= f;
  };
  m_plainFlags[u' '] |= kBlank;
  m_plainFlags[u'\t'] |= kBlank;
  // Literal storage is reused from file to file: no allocation once warm.
  // The table keeps its literals longest opening token first, and an open
  // literal is known by its index: the order is kept as it is.
  m_literalCount = 0;
  for (const CLiteralSyntax& source : info.m_literals) {
    if (source.m_open.empty()) continue;
    if (m_literalCount == m_literals.size()) m_literals.emplace_back();
    Literal& lit = m_literals[m_literalCount++];
    lit.open = source.m_open;
    lit.quote = source.m_open.back();
    lit.escapeChar = source.m_escapeChar;
    lit.raw = source.m_raw;
    lit.identifierStart = IsIdentifierChar(source.m_open.front());
    lit.escapes.clear();
    lit.stops.Clear();
    if (lit.raw) {
      lit.stops.Add(u')');
    } else {
      lit.stops.Add(lit.quote);
      if (lit.escapeChar != 0) lit.stops.Add(lit.escapeChar);
      for (const std::u16string& e : source.m_escapes) {
        if (e.empty()) continue;
        lit.escapes.emplace_back(e);
        lit.stops.AddFolded(e[0]);
      }
    }
    if (source.m_open.size() >= 2) {
      const char16_t end = source.m_open[source.m_open.size() - 2];
      if (end < 128) m_prefixEnds[end] = true;
      else m_widePrefixEnds = true;
    }
    // A quote is matched exactly, not folded.
    if (lit.quote >= 128) m_wideSpecials = true;
    else m_plainFlags[lit.quote] |= kQuote;
  }
  if (!m_lineComment.empty()) flag(m_lineComment[0], kLineComment);
  if (!m_blockBegin.empty()) flag(m_blockBegin[0], kBlockBegin);
  m_plainStops.Clear();
  for (char16_t c = 0; c < 128; ++c) {
    if ((m_plainFlags[c] & ~kBlank) != 0) m_plainStops.Add(c);
  }
  m_blockEndStops.Clear();
  if (!m_blockEnd.empty()) m_blockEndStops.AddFolded(m_blockEnd[0]);

  // Tokens are matched ahead of the character decided at (an escape
  // character takes the next one); opening tokens and the identifier
  // character before one lie behind a quote; a raw literal's delimiter and
  // "(" lie ahead of its quote, and its closing ")", delimiter and quote.
  size_t reach =
      std::max({m_lineComment.size(), m_blockBegin.size(), m_blockEnd.size(), size_t{2}});
  for (size_t k = 0; k < m_literalCount; ++k) {
    const Literal& lit = m_literals[k];
    reach = std::max(reach, lit.open.size() + 1);
    for (std::u16string_view e : lit.escapes) reach = std::max(reach, e.size());
    if (lit.raw) reach = std::max(reach, CLiteralSyntax::kMaxDelimiter + 2);
  }
  m_reach = reach + 1;
}
