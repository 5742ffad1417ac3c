// The line classifier: splits decoded text into lines and tells, for each
// line, its code text and its comment text.
//
// States, carried from one line to the next:
//   plain          neither open: a quote character opens a literal, the line
//                  comment token ends the code part of the line, the block
//                  begin token opens a block comment; spaces and tabs belong to
//                  neither text, every other character is code.
//   literal (q)    every character is code; the escape sequences of q are
//                  consumed whole, in list order; a lone q closes the literal.
//   block comment  every character is comment; only the block end token closes
//                  it (block comments do not nest).
// The three are tested in the order literal, block comment, plain. Tokens match
// without regard to ASCII letter case.
//
// The same code runs over bytes (files whose text is all ASCII, where each
// byte is one UTF-16 code unit) and over UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExtInfo.h"

struct ClassifyState {
  char16_t m_openQuote = 0;      // quote of the open literal, 0 when none
  int32_t m_inBlockComment = 0;  // nonzero inside a block comment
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
    char16_t quote;
    std::vector<std::u16string_view> escapes;  // in the order they were added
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

  const Literal* FindLiteral(char16_t quote) const {
    for (size_t k = 0; k < m_literalCount; ++k) {
      if (m_literals[k].quote == quote) return &m_literals[k];
    }
    return nullptr;
  }
};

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
  while (i < n) {
    if (state.m_openQuote != 0) {
      // A literal is open: escapes first, then the closing quote.
      const CSyntax::Literal* lit = syn.FindLiteral(state.m_openQuote);
      const char16_t q = state.m_openQuote;
      size_t j = i;
      for (; j < n; ++j) {
        const char16_t c = static_cast<char16_t>(p[j]);
        bool escaped = false;
        if (lit != nullptr) {
          for (std::u16string_view e : lit->escapes) {
            if (TokenAt(p, j, n, e)) {
              j += e.size() - 1;
              escaped = true;
              break;
            }
          }
        }
        if (!escaped && c == q) {
          state.m_openQuote = 0;
          ++j;
          break;
        }
      }
      sink.Code(p + i, j - i);
      i = j;
      continue;
    }
    if (state.m_inBlockComment != 0) {
      // Inside a block comment only the end token matters.
      size_t j = i;
      const char16_t first = syn.m_blockEnd.empty() ? 0 : AsciiLower(syn.m_blockEnd[0]);
      while (j < n && !(AsciiLower(static_cast<char16_t>(p[j])) == first &&
                        TokenAt(p, j, n, syn.m_blockEnd))) {
        ++j;
      }
      if (j < n) {
        state.m_inBlockComment = 0;
        j += syn.m_blockEnd.size();
      }
      sink.Comment(p + i, j - i);
      i = j;
      continue;
    }
    // Plain: a run of ordinary characters first.
    size_t nonBlank = 0;
    size_t j = i;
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
    if (syn.FindLiteral(c) != nullptr) {
      state.m_openQuote = c;
      sink.Code(p + i, 1);
      ++i;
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
  size_t i = 0;
  while (i < n) {
    const CharT c = text[i];
    if (c == CharT('\n') || c == CharT('\r')) {
      onLine(text + start, i - start);
      i += (c == CharT('\r') && i + 1 < n && text[i + 1] == CharT('\n')) ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < n) onLine(text + start, n - start);
}
