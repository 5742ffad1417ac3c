// One side of a pair: the file read and decoded by the counting engine,
// counted as counting does, its decoded lines compared with the other
// side's, and the keys of its effective lines.
#pragma once

#include <cstdint>
#include <vector>

#include "diff/KeyCompare.h"
#include "engine/ItemFile.h"
#include "engine/LineClassifier.h"
#include "engine/StepCountInfo.h"
#include "engine/TextLines.h"

// How LoadSide went.
enum class SideLoad {
  Loaded,    // the text is in counter.m_textLines
  NotCounted,  // the record is marked not counted, with the reason
  Larger,    // counting reads this file in pieces: nothing was read, nothing noted
};

// Prepares `counter` for `item`, clears the record's m_isCounted and reads
// and decodes the file into counter.m_textLines, as counting does for a file
// it reads whole.
SideLoad LoadSide(CStepCountInfo& counter, CItemFile& item);

// Where a decoded text lies, from its first line to the end of its last
// (the line break after it left out): two texts with the same units there
// hold the same lines. It points into the text, and lasts as long as it.
struct CTextSpan {
  const void* start = nullptr;  // null for a text without lines
  const void* end = nullptr;
  bool bytes = false;  // units are bytes (ASCII text), else UTF-16
};

// Counts counter.m_textLines exactly as its CountLines does (adding to
// m_counts, carrying m_classifyState), but leaves the text
// in place. With `table`, also appends to `keys` the number in the table of
// the key of every effective line: the line's code text (as the classifier
// gives it, comments taken out) without spaces and tabs at either end; with
// `lines` too, the physical line (from 1) of each of those keys. With
// `span`, also tells where the text lies. `syntax` is prepared for
// counter.m_extInfo. One pass over the text does all.
void CountText(CStepCountInfo& counter, const CSyntax& syntax, CKeyTable* table,
               std::vector<uint32_t>* keys, CTextSpan* span = nullptr,
               std::vector<uint32_t>* lines = nullptr);

// Empties the counter's text and gives back a large read buffer, as
// CountLines does after every file.
void ReleaseText(CStepCountInfo& counter);

// Tells where a decoded text lies (a pass over its lines).
CTextSpan TextSpan(const CTextLines& text);

// True when the two texts hold the same lines, each line compared unit by
// unit: how the lines were encoded and broken does not matter. Exact, not a
// digest: a copy is told by one memcmp, other texts by one walk over both.
bool SameLines(const CTextSpan& a, const CTextSpan& b);
