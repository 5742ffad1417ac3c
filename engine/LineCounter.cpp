#include "engine/LineCounter.h"

#include <algorithm>
#include <cstring>

#include "engine/CharScan.h"
#include "engine/LineTally.h"

void CLineCounter::Begin(const CSyntax& syntax, const ClassifyState& state) {
  m_syntax = &syntax;
  m_state = state;
  m_counts = {};
  m_afterCr = false;
  m_heldLength = 0;
  m_heldFrom = 0;
  m_lineOpen = false;
  m_inParts = false;
  m_keys = m_tap != nullptr && m_tap->WantsKeys();
  m_text = m_tap != nullptr && m_tap->WantsText();
}

void CLineCounter::Release() {
  m_held.Trim(0);
  m_heldLength = 0;
  m_heldFrom = 0;
}

void CLineCounter::Feed(const uint8_t* p, size_t n) { FeedText(p, n); }
void CLineCounter::Feed(const char16_t* p, size_t n) { FeedText(p, n); }

template <class CharT>
void CLineCounter::FeedText(const CharT* p, size_t n) {
  if (m_text) m_tap->Text(p, n);
  size_t i = 0;
  if (m_afterCr) {
    if (n == 0) return;
    m_afterCr = false;
    if (p[0] == CharT('\n')) i = 1;
  }
  // Where the line after the break at p[e] begins. A CR last in the piece
  // ends its line; an LF that may follow in the next piece is passed over.
  auto afterBreak = [&](size_t e) -> size_t {
    if (p[e] != CharT('\r')) return e + 1;
    if (e + 1 < n) return e + (p[e + 1] == CharT('\n') ? 2 : 1);
    m_afterCr = true;
    return n;
  };
  if (m_lineOpen) {
    const size_t e = FindLineEnd(p, i, n);
    Hold(p + i, e - i);
    if (e == n) return;
    EndHeldLine();
    i = afterBreak(e);
  }
  for (;;) {
    const size_t e = FindLineEnd(p, i, n);
    if (e >= n) break;
    CountLine(p + i, e - i);
    i = afterBreak(e);
  }
  if (i < n) Hold(p + i, n - i);
}

void CLineCounter::End() {
  if (m_lineOpen) EndHeldLine();
  m_afterCr = false;
}

template <class CharT>
void CLineCounter::CountLine(const CharT* p, size_t n) {
  if (!m_keys) {
    TallyLine(m_counts, *m_syntax, m_state, p, n, CountSink{});
    return;
  }
  TallyLine(m_counts, *m_syntax, m_state, p, n, CodeTextSink{m_keyText},
            [&](std::u16string_view key) { m_tap->KeyText(key.data(), key.size(), true, m_counts.lines); });
}

template <class CharT>
void CLineCounter::Hold(const CharT* p, size_t n) {
  if (n == 0) return;
  if (!m_lineOpen) {
    m_lineOpen = true;
    m_fixedForm = m_syntax->m_cobolForms && !m_state.m_freeForm;
  }
  if (m_fixedForm) {
    // Only the first columns of a fixed-form line are looked at: the rest is
    // not held, and such a line is never long.
    n = std::min(n, kCobolLineColumns - std::min(m_heldLength, kCobolLineColumns));
    if (n == 0) return;
  }
  char16_t* held = m_held.Reserve(m_heldLength + n);
  std::copy(p, p + n, held + m_heldLength);
  m_heldLength += n;
  // A COBOL directive is looked for in a line's first columns: they are
  // held whole before a line is classified in parts.
  const size_t longLineUnits =
      m_syntax->m_cobolForms ? std::max(m_longLineUnits, kCobolLineColumns) : m_longLineUnits;
  if (!m_fixedForm && m_heldLength - m_heldFrom > longLineUnits) ClassifyHeld(false);
}

void CLineCounter::EndHeldLine() {
  if (!m_inParts) {
    CountLine(m_held.data(), m_heldLength);
  } else {
    ClassifyHeld(true);
    EndLine(*m_syntax, m_state);
    ++m_counts.lines;
    if (!m_nonBlankSeen) {
      ++m_counts.blankLines;
    } else {
      TallyClassified(m_counts, m_part.code, m_part.comment);
    }
    if (m_keys && m_part.code != 0) {
      // Blanks at the end of the code text are the line's trailing blanks
      // inside a literal left open: a whole line never has them.
      const std::u16string_view key = PartKey();
      m_tap->KeyText(key.data(), key.size(), true, m_counts.lines);
    }
    m_partKey.clear();
    m_partKey.shrink_to_fit();
  }
  m_heldLength = 0;
  m_heldFrom = 0;
  m_lineOpen = false;
  m_inParts = false;
  // A held line longer than a piece or two is not kept for the next one.
  m_held.Trim(m_longLineUnits);
}

void CLineCounter::ClassifyHeld(bool end) {
  // A whole line is trimmed of blanks at both ends, then classified; here
  // its parts are classified as they come, which gives the same counts:
  //   - its leading blanks are dropped as they come, and its first part is
  //     classified from its first other character on, as a trimmed line is;
  //   - a part is classified only up to m_reach characters before the end of
  //     what is held, so that every decision sees what it would see in the
  //     whole line, and the next part starts with the m_reach characters
  //     before it still held, for the decisions that look back;
  //   - blanks decide nothing and change no state, but count as code inside
  //     a literal and as comment inside a comment. Blanks classified at the
  //     end of a part may turn out to be the line's trailing blanks, which a
  //     whole line never counts: their count is kept, and taken back off
  //     when nothing but blanks follows them.
  char16_t* p = m_held.data();
  size_t n = m_heldLength;
  size_t from = m_heldFrom;
  if (!m_inParts) {
    m_inParts = true;
    m_nonBlankSeen = false;
    m_part = {};
    if (m_syntax->m_cobolForms) {
      // Free form (a fixed-form line is never long): a directive only.
      CobolColumns(m_state, p, n);
    }
    m_tailBlanks = 0;
    m_partKey.clear();
    m_partKeyStarted = false;
    if (m_keys) m_part.text = &m_partKey;
  }
  if (!m_nonBlankSeen) {
    while (from < n && IsBlank(p[from])) ++from;
    if (from == n) {
      m_heldLength = 0;
      m_heldFrom = 0;
      return;
    }
    m_nonBlankSeen = true;
    m_heldFrom = from;
    m_plainFrom = from;
  }
  if (end) {
    size_t last = n;
    while (last > from && IsBlank(p[last - 1])) --last;
    if (last > from) {
      if (m_part.lineComment) m_part.comment += static_cast<uint32_t>(last - from);
      else ClassifyPart(*m_syntax, m_state, p, from, last, last, m_plainFrom, m_part);
    } else if (m_part.lineComment || m_state.m_inBlockComment != 0 ||
               (m_state.m_openQuote != 0 && m_state.m_literalComment)) {
      m_part.comment -= m_tailBlanks;
    } else if (m_state.m_openQuote != 0 || m_state.m_heredoc == ClassifyState::kHeredocText) {
      m_part.code -= m_tailBlanks;
    }
    return;
  }
  const size_t reach = m_syntax->m_reach;
  size_t stop = n;
  if (m_part.lineComment) {
    m_part.comment += static_cast<uint32_t>(n - from);
  } else {
    if (n - from <= reach) return;  // not enough held to decide anything yet
    stop = ClassifyPart(*m_syntax, m_state, p, from, n - reach, n, m_plainFrom, m_part);
    if (m_keys) FlushPartKey();
  }
  // The blanks at the end of what was just classified.
  size_t blankFrom = stop;
  while (blankFrom > from && IsBlank(p[blankFrom - 1])) --blankFrom;
  if (blankFrom == from) m_tailBlanks += static_cast<uint32_t>(stop - from);
  else m_tailBlanks = static_cast<uint32_t>(stop - blankFrom);
  // Keeps what is not classified, with the characters before it that the
  // classifier may look back at.
  const size_t drop = stop - std::min(stop, reach);
  std::memmove(p, p + drop, (n - drop) * sizeof(char16_t));
  m_heldLength = n - drop;
  m_heldFrom = stop - drop;
  m_plainFrom = m_plainFrom > drop ? m_plainFrom - drop : 0;
}

std::u16string_view CLineCounter::PartKey() const {
  const char16_t* key = m_partKey.data();
  size_t length = m_partKey.size();
  if (m_partKeyStarted) {
    while (length > 0 && IsBlank(key[length - 1])) --length;
  } else {
    TrimBlanks(key, length);
  }
  return {key, length};
}

void CLineCounter::FlushPartKey() {
  const std::u16string_view key = PartKey();
  const auto first = key.data() - m_partKey.data();
  if (key.empty()) {
    m_partKey.erase(m_partKey.begin(), m_partKey.begin() + first);
    return;
  }
  // The line is not counted until its end: its number is the next one.
  m_tap->KeyText(key.data(), key.size(), false, m_counts.lines + 1);
  m_partKeyStarted = true;
  m_partKey.erase(m_partKey.begin(),
                  m_partKey.begin() + first + static_cast<std::ptrdiff_t>(key.size()));
}
