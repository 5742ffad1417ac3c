#include "engine/LineClassifier.h"

#include <cstring>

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
}
