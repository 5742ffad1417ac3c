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

// True when nothing of the line has been classified yet but blanks: the
// classifier stands at the first thing on the line (lines come trimmed, and a
// line in parts adds up in its sink from its first part on).
inline bool LineEmptySoFar(const CountSink& sink) { return sink.code == 0 && sink.comment == 0; }
inline bool LineEmptySoFar(const CodeTextSink& sink) { return sink.code == 0 && sink.comment == 0; }
inline bool LineEmptySoFar(const PartSink& sink) { return sink.code == 0 && sink.comment == 0; }
inline bool LineEmptySoFar(const TextSink& sink) { return sink.code.empty() && sink.comment.empty(); }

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
template <bool kSimple, class CharT>
VELMORA_ALWAYS_INLINE inline int OpenLiteralAt(const CSyntax& syn, const CharT* p, size_t from,
                                               size_t q, size_t n, size_t& delimiterLength) {
  const char16_t c = static_cast<char16_t>(p[q]);
  const char16_t last = q > from ? static_cast<char16_t>(p[q - 1]) : 0;
  const bool prefixed = last < 128 ? syn.m_prefixEnds[last] : syn.m_widePrefixEnds;
  for (size_t k = 0; k < syn.m_literalCount; ++k) {
    const CSyntax::Literal& lit = syn.m_literals[k];
    if (lit.quote != c) continue;
    if (!kSimple && lit.forward) {
      // Matched from the quote on ("""), longest first.
      if (lit.open.size() > n - q) continue;
      size_t m = 1;
      while (m < lit.open.size() && static_cast<char16_t>(p[q + m]) == lit.open[m]) ++m;
      if (m < lit.open.size()) continue;
      return static_cast<int>(k);
    }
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

// Characters of a here-document's word.
inline bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

// Blanks a shell or PHP here-document's opening token may have before its word.
constexpr size_t kMaxHeredocBlanks = 4;

// True when a line comment token stands at p[i..n) and counts there.
template <class CharT>
inline bool LineCommentAt(const CSyntax& syn, const CharT* p, size_t i, size_t n) {
  for (std::u16string_view token : syn.m_lineComments) {
    if (!TokenAt(p, i, n, token)) continue;
    if (syn.m_lineCommentAfterBlank && i > 0) {
      const char16_t c = static_cast<char16_t>(p[i - 1]);
      if (!IsBlank(c) && c != u';' && c != u'&' && c != u'|' && c != u'(' && c != u')') {
        return false;
      }
    }
    for (std::u16string_view code : syn.m_notLineComments) {
      if (TokenAt(p, i, n, code)) return false;
    }
    return true;
  }
  return false;
}

// The block comment pair whose begin token stands at p[i..n) and counts
// there, or -1.
template <class CharT, class Sink>
inline int BlockAt(const CSyntax& syn, const CharT* p, size_t i, size_t n, const Sink& sink) {
  for (size_t k = 0; k < syn.m_blockCount; ++k) {
    const CSyntax::Block& b = syn.m_blocks[k];
    if (!TokenAt(p, i, n, b.begin)) continue;
    if (b.atLineStart && !LineEmptySoFar(sink)) continue;
    return static_cast<int>(k);
  }
  return -1;
}

// A here-document's opening token and word at p[i..n): returns their length
// and keeps the word in `state`, or returns 0 when none stands there.
template <class CharT>
size_t HeredocAt(const CSyntax& syn, ClassifyState& state, const CharT* p, size_t i, size_t n) {
  if (i > 0 && p[i - 1] == CharT('<')) return 0;
  auto at = [&](size_t m) -> char16_t { return m < n ? static_cast<char16_t>(p[m]) : 0; };
  size_t k = i;
  const size_t arrows = syn.m_heredoc == Heredoc::Php ? 3 : 2;
  for (size_t m = 0; m < arrows; ++m) {
    if (at(k++) != u'<') return 0;
  }
  if (at(k) == u'<') return 0;  // a here-string, or more arrows still
  bool bare = true;
  if (syn.m_heredoc != Heredoc::Php &&
      (at(k) == u'-' || (syn.m_heredoc == Heredoc::Ruby && at(k) == u'~'))) {
    ++k;
    bare = false;
  }
  if (syn.m_heredoc != Heredoc::Ruby) {
    for (size_t b = 0; b < kMaxHeredocBlanks && IsBlank(at(k)); ++b) ++k;
  }
  char16_t quote = 0;
  if (at(k) == u'\'' || at(k) == u'"') quote = at(k++);
  const size_t word = k;
  while (k - word <= ClassifyState::kMaxDelimiter && IsWordChar(at(k))) ++k;
  const size_t length = k - word;
  if (length == 0 || length > ClassifyState::kMaxDelimiter) return 0;
  const char16_t first = at(word);
  if (first >= u'0' && first <= u'9') return 0;  // a shift by a number
  if (syn.m_heredoc == Heredoc::Ruby && bare && quote == 0 &&
      !((first >= u'A' && first <= u'Z') || first == u'_')) {
    return 0;  // a << b, where the word is not a constant's
  }
  if (quote != 0) {
    if (at(k) != quote) return 0;
    ++k;
  }
  for (size_t m = 0; m < length; ++m) state.m_heredocWord[m] = at(word + m);
  state.m_heredocLength = static_cast<uint8_t>(length);
  state.m_heredoc = ClassifyState::kHeredocWord;
  return k - i;
}

// The length of the here-document's word when it stands at p[i..n), not
// followed by another character of a word; else 0.
template <class CharT>
size_t HeredocEndAt(const ClassifyState& state, const CharT* p, size_t i, size_t n) {
  const size_t length = state.m_heredocLength;
  if (length == 0 || length > n - i) return 0;
  for (size_t m = 0; m < length; ++m) {
    if (static_cast<char16_t>(p[i + m]) != state.m_heredocWord[m]) return 0;
  }
  if (i + length < n && IsWordChar(static_cast<char16_t>(p[i + length]))) return 0;
  return length;
}

// The classifier proper. Whole (kPart false): classifies p[0..n), a whole
// line, and returns n. In part (kPart true): classifies from `start` on,
// takes decisions only at characters before `limit`, looking ahead up to n,
// and returns where it stopped (limit or a little past it, at most n); see
// ClassifyPart. In part, *plainFromInOut is where the plain text that reaches
// `start` began, and is left where the one that reaches the stop began.
template <bool kPart, bool kSimple, class CharT, class Sink>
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
  // A here-document's text: a line is its end or text up to its end.
  if (!kSimple && state.m_heredoc == ClassifyState::kHeredocText && i < limit) {
    const size_t word = LineEmptySoFar(sink) ? HeredocEndAt(state, p, i, n) : 0;
    if (word != 0) {
      state.m_heredoc = ClassifyState::kNoHeredoc;
      AddCode(sink, p + i, word);
      i += word;
      plainFrom = i;
    } else {
      AddCode(sink, p + i, n - i);
      i = n;
    }
  }
  while (i < limit) {
    if (state.m_openQuote != 0) {
      const CSyntax::Literal& lit = syn.m_literals[state.m_literal];
      const char16_t q = state.m_openQuote;
      const bool asComment = !kSimple && state.m_literalComment;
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
        // The escape character first, then the escapes, the hole, and the
        // closing token.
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
          if (escaped) continue;
          if constexpr (kSimple) {
            if (c == q) {
              state.m_openQuote = 0;
              ++j;
              break;
            }
            continue;
          }
          if (!lit.hole.empty() && state.m_holes < ClassifyState::kMaxHoles &&
              TokenAt(p, j, n, lit.hole)) {
            // Code up to the "}" that matches the hole.
            state.m_holeLiteral[state.m_holes] = state.m_literal;
            state.m_holeBraces[state.m_holes] = 0;
            ++state.m_holes;
            state.m_openQuote = 0;
            j += lit.hole.size();
            break;
          }
          if (lit.close.size() == 1 ? c == lit.close[0] : TokenAt(p, j, n, lit.close)) {
            state.m_openQuote = 0;
            j += lit.close.size();
            break;
          }
        }
      }
      if (asComment) AddComment(sink, p + i, j - i);
      else AddCode(sink, p + i, j - i);
      if (!kSimple && state.m_openQuote == 0) state.m_literalComment = false;
      i = j;
      plainFrom = j;
      continue;
    }
    if (state.m_inBlockComment != 0) {
      if constexpr (kSimple) {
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
      const CSyntax::Block& block = syn.m_blocks[state.m_block];
      if (block.atLineStart) {
        // Only the first thing on a line can end it, and the rest of that
        // line is comment too.
        if (LineEmptySoFar(sink) && TokenAt(p, i, n, block.end)) state.m_inBlockComment = 0;
        AddLineComment(sink, p + i, n - i);
        i = n;
        break;
      }
      // Inside a block comment only the end token matters, and the begin
      // token where the pair nests.
      size_t j = i;
      for (;; ++j) {
        j = SkipToStop(block.stops, p, j, n);
        if (j >= limit) break;
        const char16_t c = AsciiLower(static_cast<char16_t>(p[j]));
        if (c == block.endFirst && TokenAt(p, j, n, block.end)) {
          if (--state.m_inBlockComment == 0) {
            j += block.end.size();
            break;
          }
          j += block.end.size() - 1;
        } else if (block.nests && c == block.beginFirst && TokenAt(p, j, n, block.begin)) {
          ++state.m_inBlockComment;
          j += block.begin.size() - 1;
        }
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
    if constexpr (kSimple) {
      // One line comment token, one block pair, literals that close at their
      // quote: the few checks the C family needs.
      int literal = -1;
      size_t delimiter = 0;
      if (c < 128 ? (syn.m_plainFlags[c] & CSyntax::kQuote) != 0 : syn.m_wideSpecials) {
        literal = OpenLiteralAt<true>(syn, p, plainFrom, i, n, delimiter);
      }
      if (literal >= 0) {
        // The quote, and a raw literal's delimiter and "(": the token's
        // earlier characters have gone out with the plain run.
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
        state.m_block = 0;
        AddComment(sink, p + i, syn.m_blockBegin.size());
        i += syn.m_blockBegin.size();
      } else {
        if (!IsBlank(c)) AddCode(sink, p + i, 1);
        ++i;
      }
      continue;
    }
    const uint8_t f = c < 128 ? syn.m_plainFlags[c] : (syn.m_wideSpecials ? 0xFF : 0);
    int literal = -1;
    size_t delimiter = 0;
    if (f & CSyntax::kQuote) literal = OpenLiteralAt<false>(syn, p, plainFrom, i, n, delimiter);
    int block = -1;
    size_t heredoc = 0;
    if (literal >= 0) {
      // The quote, and a raw literal's delimiter and "(": the token's earlier
      // characters have gone out with the plain run; a token matched from
      // its quote on, whole.
      const CSyntax::Literal& lit = syn.m_literals[static_cast<size_t>(literal)];
      state.m_openQuote = lit.quote;
      state.m_literal = static_cast<uint16_t>(literal);
      state.m_delimiterLength = static_cast<uint16_t>(lit.raw ? delimiter : 0);
      state.m_literalComment = lit.docComment && LineEmptySoFar(sink);
      size_t open = lit.forward ? lit.open.size() : 1;
      if (lit.raw) {
        for (size_t m = 0; m < delimiter; ++m) {
          state.m_delimiter[m] = static_cast<char16_t>(p[i + 1 + m]);
        }
        open += delimiter + 1;
      }
      if (state.m_literalComment) AddComment(sink, p + i, open);
      else AddCode(sink, p + i, open);
      i += open;
    } else if ((f & CSyntax::kLineComment) && LineCommentAt(syn, p, i, n)) {
      AddLineComment(sink, p + i, n - i);
      i = n;
    } else if ((f & CSyntax::kBlockBegin) && (block = BlockAt(syn, p, i, n, sink)) >= 0) {
      const CSyntax::Block& b = syn.m_blocks[static_cast<size_t>(block)];
      state.m_inBlockComment = 1;
      state.m_block = static_cast<uint8_t>(block);
      AddComment(sink, p + i, b.begin.size());
      i += b.begin.size();
    } else if ((f & CSyntax::kBrace) && state.m_holes != 0) {
      // Inside a hole: the "}" that matches it goes back into the literal.
      uint16_t& braces = state.m_holeBraces[state.m_holes - 1];
      AddCode(sink, p + i, 1);
      ++i;
      if (c == u'{') {
        ++braces;
      } else if (c == u'}' && braces != 0) {
        --braces;
      } else if (c == u'}') {
        --state.m_holes;
        state.m_literal = state.m_holeLiteral[state.m_holes];
        state.m_openQuote = syn.m_literals[state.m_literal].quote;
        state.m_delimiterLength = 0;
      }
    } else if ((f & CSyntax::kHeredoc) && state.m_heredoc == ClassifyState::kNoHeredoc &&
               (heredoc = HeredocAt(syn, state, p, i, n)) != 0) {
      AddCode(sink, p + i, heredoc);
      i += heredoc;
    } else {
      if (!IsBlank(c)) AddCode(sink, p + i, 1);
      ++i;
    }
  }
  if constexpr (!kPart && !kSimple) EndLine(syn, state);
  Finish(sink);
  if constexpr (kPart) *plainFromInOut = plainFrom;
  return i;
}

// The languages beyond the C family, out of the C family's way: the loop
// it runs stays as lean as it was before they came.
template <class CharT, class Sink>
__attribute__((noinline)) void ClassifyOther(const CSyntax& syn, ClassifyState& state,
                                             const CharT* p, size_t n, Sink& sink) {
  Classify<false, false>(syn, state, p, 0, n, n, nullptr, sink);
}

}  // namespace

template <class CharT, class Sink>
void ClassifyChars(const CSyntax& syn, ClassifyState& state, const CharT* p, size_t n, Sink& sink) {
  if (!syn.m_simple) [[unlikely]] {
    ClassifyOther(syn, state, p, n, sink);
    return;
  }
  Classify<false, true>(syn, state, p, 0, n, n, nullptr, sink);
}

size_t ClassifyPart(const CSyntax& syn, ClassifyState& state, const char16_t* p, size_t i,
                    size_t limit, size_t n, size_t& plainFrom, PartSink& sink) {
  if (syn.m_simple) return Classify<true, true>(syn, state, p, i, limit, n, &plainFrom, sink);
  return Classify<true, false>(syn, state, p, i, limit, n, &plainFrom, sink);
}

// Bytes of ASCII text and UTF-16 units, each into either sink.
template void ClassifyChars(const CSyntax&, ClassifyState&, const uint8_t*, size_t, CountSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const char16_t*, size_t, CountSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const uint8_t*, size_t, TextSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const char16_t*, size_t, TextSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const uint8_t*, size_t, CodeTextSink&);
template void ClassifyChars(const CSyntax&, ClassifyState&, const char16_t*, size_t, CodeTextSink&);

bool ClassifyState::operator==(const ClassifyState& other) const {
  if (m_openQuote != other.m_openQuote || m_inBlockComment != other.m_inBlockComment ||
      m_holes != other.m_holes || m_heredoc != other.m_heredoc || m_freeForm != other.m_freeForm) {
    return false;
  }
  if (m_inBlockComment != 0 && m_block != other.m_block) return false;
  for (size_t k = 0; k < m_holes; ++k) {
    if (m_holeLiteral[k] != other.m_holeLiteral[k] || m_holeBraces[k] != other.m_holeBraces[k]) {
      return false;
    }
  }
  if (m_heredoc != kNoHeredoc) {
    if (m_heredocLength != other.m_heredocLength) return false;
    for (size_t k = 0; k < m_heredocLength; ++k) {
      if (m_heredocWord[k] != other.m_heredocWord[k]) return false;
    }
  }
  if (m_openQuote == 0) return true;
  if (m_literal != other.m_literal || m_delimiterLength != other.m_delimiterLength ||
      m_literalComment != other.m_literalComment) {
    return false;
  }
  for (size_t k = 0; k < m_delimiterLength; ++k) {
    if (m_delimiter[k] != other.m_delimiter[k]) return false;
  }
  return true;
}

void EndLine(const CSyntax& syn, ClassifyState& state) {
  if (state.m_openQuote != 0 && !syn.m_literals[state.m_literal].multiLine) {
    state.m_openQuote = 0;
    state.m_literalComment = false;
  }
  if (state.m_heredoc == ClassifyState::kHeredocWord) state.m_heredoc = ClassifyState::kHeredocText;
}

namespace {

// True when the words FREE or FIXED stand in p[0..n): sets `free` by the
// last one found.
template <class CharT>
bool NamesForm(const CharT* p, size_t n, bool& free) {
  bool found = false;
  size_t k = 0;
  while (k < n) {
    if (!IsIdentifierChar(static_cast<char16_t>(p[k])) || p[k] == CharT('$')) {
      ++k;
      continue;
    }
    const size_t start = k;
    while (k < n && IsIdentifierChar(static_cast<char16_t>(p[k])) && p[k] != CharT('$')) ++k;
    if (TokenAt(p, start, start + (k - start), u"free") && k - start == 4) {
      free = true;
      found = true;
    } else if (TokenAt(p, start, start + (k - start), u"fixed") && k - start == 5) {
      free = false;
      found = true;
    }
  }
  return found;
}

}  // namespace

template <class CharT>
CobolCut CobolColumns(ClassifyState& state, const CharT* p, size_t n) {
  // The directive first, within the columns looked at.
  const bool fixed = !state.m_freeForm;
  const size_t end = std::min(n, kCobolLineColumns);
  size_t k = std::min(fixed ? size_t{6} : size_t{0}, end);
  while (k < end && IsBlank(p[k])) ++k;
  bool free = state.m_freeForm;
  bool directive = false;
  if (TokenAt(p, k, end, u">>")) {
    k += 2;
    while (k < end && IsBlank(p[k])) ++k;
    directive = TokenAt(p, k, end, u"source");
  } else if (TokenAt(p, k, end, u"$set")) {
    directive = true;
  }
  if (directive && k < end) directive = NamesForm(p + k, end - k, free);
  CobolCut cut{0, n, false};
  if (fixed) {
    if (n > kCobolLineColumns) n = kCobolLineColumns;
    if (n <= 6) {
      cut = {n, 0, false};
    } else if (p[6] == CharT('*') || p[6] == CharT('/')) {
      cut = {6, n - 6, true};
    } else {
      cut = {7, n - 7, false};
    }
  }
  if (directive) state.m_freeForm = free;
  return cut;
}

template CobolCut CobolColumns(ClassifyState&, const uint8_t*, size_t);
template CobolCut CobolColumns(ClassifyState&, const char16_t*, size_t);

void CSyntax::Assign(const CExtInfo& info) {
  m_lineComments.clear();
  if (!info.m_lineComment.empty()) m_lineComments.emplace_back(info.m_lineComment);
  for (const std::u16string& token : info.m_moreLineComments) {
    if (!token.empty()) m_lineComments.emplace_back(token);
  }
  m_notLineComments.assign(info.m_notLineComments.begin(), info.m_notLineComments.end());
  m_lineCommentAfterBlank = info.m_lineCommentAfterBlank;
  m_lineComment = info.m_lineComment;
  m_blockBegin = info.m_blockBegin;
  m_blockEnd = info.m_blockEnd;
  m_heredoc = info.m_heredoc;
  m_cobolForms = info.m_cobolForms;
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

  // Block comment pairs, the first one first. Storage is reused from file to
  // file: no allocation once warm.
  m_blockCount = 0;
  auto addBlock = [this, &flag](std::u16string_view begin, std::u16string_view end, bool nests,
                                bool atLineStart) {
    if (begin.empty() || end.empty()) return;
    if (m_blockCount == m_blocks.size()) m_blocks.emplace_back();
    Block& b = m_blocks[m_blockCount++];
    b.begin = begin;
    b.end = end;
    b.beginFirst = AsciiLower(begin[0]);
    b.endFirst = AsciiLower(end[0]);
    b.nests = nests;
    b.atLineStart = atLineStart;
    b.stops.Clear();
    b.stops.AddFolded(end[0]);
    if (nests) b.stops.AddFolded(begin[0]);
    flag(begin[0], kBlockBegin);
  };
  addBlock(info.m_blockBegin, info.m_blockEnd, info.m_blockNests, false);
  for (const CBlockComment& block : info.m_moreBlocks) {
    addBlock(block.m_begin, block.m_end, block.m_nests, block.m_atLineStart);
  }

  // The table keeps its literals longest opening token first, and an open
  // literal is known by its index: the order is kept as it is.
  m_literalCount = 0;
  bool holes = false;
  for (const CLiteralSyntax& source : info.m_literals) {
    if (source.m_open.empty()) continue;
    if (m_literalCount == m_literals.size()) m_literals.emplace_back();
    Literal& lit = m_literals[m_literalCount++];
    lit.open = source.m_open;
    lit.quote = source.m_open.back();
    lit.close = source.m_close.empty() ? std::u16string_view(lit.open).substr(lit.open.size() - 1)
                                       : std::u16string_view(source.m_close);
    lit.hole = source.m_hole;
    lit.escapeChar = source.m_escapeChar;
    lit.raw = source.m_raw;
    lit.identifierStart = IsIdentifierChar(source.m_open.front());
    lit.forward = source.m_open.size() > 1 && source.m_open.front() == lit.quote;
    lit.multiLine = source.m_multiLine;
    lit.docComment = source.m_docComment;
    lit.escapes.clear();
    lit.stops.Clear();
    if (lit.raw) {
      lit.stops.Add(u')');
    } else {
      lit.stops.AddFolded(lit.close[0]);
      if (lit.escapeChar != 0) lit.stops.Add(lit.escapeChar);
      for (const std::u16string& e : source.m_escapes) {
        if (e.empty()) continue;
        lit.escapes.emplace_back(e);
        lit.stops.AddFolded(e[0]);
      }
      if (!lit.hole.empty()) {
        lit.stops.AddFolded(lit.hole[0]);
        holes = true;
      }
    }
    if (source.m_open.size() >= 2 && !lit.forward) {
      const char16_t end = source.m_open[source.m_open.size() - 2];
      if (end < 128) m_prefixEnds[end] = true;
      else m_widePrefixEnds = true;
    }
    // A quote is matched exactly, not folded.
    if (lit.quote >= 128) m_wideSpecials = true;
    else m_plainFlags[lit.quote] |= kQuote;
  }
  for (std::u16string_view token : m_lineComments) flag(token[0], kLineComment);
  if (holes) {
    m_plainFlags[u'{'] |= kBrace;
    m_plainFlags[u'}'] |= kBrace;
  }
  if (m_heredoc != Heredoc::None) m_plainFlags[u'<'] |= kHeredoc;
  m_blockEndStops.Clear();
  if (!m_blockEnd.empty()) m_blockEndStops.AddFolded(m_blockEnd[0]);
  m_simple = m_lineComments.size() <= (m_lineComment.empty() ? 0u : 1u) &&
             m_notLineComments.empty() && !m_lineCommentAfterBlank &&
             m_heredoc == Heredoc::None && !m_cobolForms && !holes &&
             m_blockCount <= (m_blockBegin.empty() || m_blockEnd.empty() ? 0u : 1u) &&
             (m_blockCount == 0 || (!m_blocks[0].nests && !m_blocks[0].atLineStart));
  for (size_t k = 0; k < m_literalCount; ++k) {
    const Literal& lit = m_literals[k];
    if (lit.forward || !lit.multiLine || lit.docComment || lit.close.size() != 1 ||
        lit.close[0] != lit.quote) {
      m_simple = false;
    }
  }
  m_plainStops.Clear();
  for (char16_t c = 0; c < 128; ++c) {
    if ((m_plainFlags[c] & ~kBlank) != 0) m_plainStops.Add(c);
  }

  // Tokens are matched ahead of the character decided at (an escape
  // character takes the next one); opening tokens and the identifier
  // character before one lie behind a quote; a raw literal's delimiter and
  // "(" lie ahead of its quote, and its closing ")", delimiter and quote; a
  // here-document's opening token, blanks, quotes, word and the character
  // after it ahead of "<", and one character behind.
  size_t reach = size_t{2};
  for (std::u16string_view token : m_lineComments) reach = std::max(reach, token.size());
  for (std::u16string_view token : m_notLineComments) reach = std::max(reach, token.size());
  for (size_t k = 0; k < m_blockCount; ++k) {
    reach = std::max({reach, m_blocks[k].begin.size(), m_blocks[k].end.size()});
  }
  for (size_t k = 0; k < m_literalCount; ++k) {
    const Literal& lit = m_literals[k];
    reach = std::max({reach, lit.open.size() + 1, lit.close.size(), lit.hole.size()});
    for (std::u16string_view e : lit.escapes) reach = std::max(reach, e.size());
    if (lit.raw) reach = std::max(reach, CLiteralSyntax::kMaxDelimiter + 2);
  }
  if (m_heredoc != Heredoc::None) {
    reach = std::max(reach, 3 + 1 + kMaxHeredocBlanks + 2 + ClassifyState::kMaxDelimiter + 2);
  }
  m_reach = reach + 1;
}
