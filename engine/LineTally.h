// Counting one line: the tally every counter shares (a text counted whole, a
// text counted a piece at a time, and diff counting's pass that also gathers
// the keys of the effective lines), so that they count every line alike.
//
// A COBOL line is first cut to its columns (CobolColumns). A line is
// trimmed of blanks at both ends. Nothing left: a blank line.
// Otherwise it is classified (ClassifyChars): with code, an effective line
// whose code units are effective characters, and a mixed line as well when
// it also holds comment units; without code, a comment line. Comment units
// are comment characters either way.
//
// Inline templates: they run once a line inside the counting loops, where a
// call each would cost more than the tally of a short line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/CharScan.h"
#include "engine/LineClassifier.h"

// Drops the blanks at both ends of p[0..n): a text of blanks only leaves
// p at its end.
template <class CharT>
VELMORA_ALWAYS_INLINE inline void TrimBlanks(const CharT*& p, size_t& n) {
  while (n > 0 && IsBlank(*p)) {
    ++p;
    --n;
  }
  while (n > 0 && IsBlank(p[n - 1])) --n;
}

// Adds a line that is not blank to `counts` by its code and comment units.
// `counts` is a CBasicStepCounts or anything with its member names.
template <class Counts>
VELMORA_ALWAYS_INLINE inline void TallyClassified(Counts& counts, uint32_t code, uint32_t comment) {
  if (code != 0) {
    ++counts.effectiveLines;
    counts.effectiveChars += code;
    if (comment != 0) {
      ++counts.mixedLines;
      counts.commentChars += comment;
    }
  } else {
    ++counts.commentLines;
    counts.commentChars += comment;
  }
}

// Takes no keys: lines are counted only.
struct NoKeyHook {
  void operator()(std::u16string_view) const {}
};

// Counts one whole line p[0..n), its line break left out, into `counts`,
// classifying it under `state` (updated) into `sink`: a CountSink to count
// only, or a CodeTextSink over a buffer reused from line to line to have
// onKey(key) called for each effective line. Its key is its code text (as
// the classifier gives it, comments and blanks outside literals left out)
// without blanks at either end; the view lasts until the next line.
template <class Sink, class CharT, class Counts, class KeyHook = NoKeyHook>
VELMORA_ALWAYS_INLINE inline void TallyLine(Counts& counts, const CSyntax& syntax,
                                            ClassifyState& state, const CharT* p, size_t n,
                                            Sink sink, KeyHook&& onKey = {}) {
  ++counts.lines;
  if (syntax.m_cobolForms) [[unlikely]] {
    const CobolCut cut = CobolColumns(state, p, n);
    p += cut.from;
    n = cut.length;
    if (cut.comment) {
      // A comment line by its indicator: nothing in it is classified.
      TrimBlanks(p, n);
      TallyClassified(counts, 0, static_cast<uint32_t>(n));
      return;
    }
  }
  TrimBlanks(p, n);
  if (n == 0) {
    ++counts.blankLines;
    return;
  }
  ClassifyChars(syntax, state, p, n, sink);
  TallyClassified(counts, sink.code, sink.comment);
  if constexpr (std::is_same_v<Sink, CodeTextSink>) {
    if (sink.code == 0) return;
    const char16_t* key = sink.text.data();
    size_t length = sink.code;
    TrimBlanks(key, length);
    onKey(std::u16string_view(key, length));
  }
}
