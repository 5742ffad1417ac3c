// Counting the lines of a text that comes a piece at a time: a file too
// large to decode whole is decoded and counted piece by piece.
//
// Lines are cut as SplitLines cuts a whole text (CR LF, LF and CR each end a
// line, also when a piece ends between the CR and the LF) and each is counted
// as CStepCountInfo::CountLines counts it, with the classification state
// carried from line to line. The line a piece ends in is held until its end
// comes. A line longer than a set number of units is not held whole: it is
// classified a part at a time (ClassifyPart), so that memory stays bounded
// whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/LineClassifier.h"
#include "engine/StepCounts.h"
#include "platform/Buffer.h"

class CLineCounter {
 public:
  // Lines longer than this many units are classified in parts.
  static constexpr size_t kLongLineUnits = size_t{1} << 20;

  // Starts a text in the language `syntax` is prepared for (it must outlive
  // the count), classified from `state` on. The counts start at zero.
  void Begin(const CSyntax& syntax, const ClassifyState& state);
  // Takes the next `n` characters of the text: bytes of ASCII text (each one
  // unit) or UTF-16 units, in any mix from piece to piece. Counts every line
  // they complete.
  void Feed(const uint8_t* p, size_t n);
  void Feed(const char16_t* p, size_t n);
  // Ends the text: its last line counts when no line break ends it.
  void End();
  // Gives back the memory of a held line.
  void Release();

  const CStepCounts& Counts() const { return m_counts; }
  const ClassifyState& State() const { return m_state; }

  // Tests classify every line longer than a few units in parts.
  void SetLongLineUnits(size_t units) { m_longLineUnits = units; }

 private:
  template <class CharT>
  void FeedText(const CharT* p, size_t n);
  // Counts one whole line p[0..n), line break left out.
  template <class CharT>
  void CountLine(const CharT* p, size_t n);
  // Adds p[0..n) to the held line.
  template <class CharT>
  void Hold(const CharT* p, size_t n);
  // The held line's break came, or the text ended: counts the line.
  void EndHeldLine();
  // Classifies the held line as far as it can; `end` when the line is all there.
  void ClassifyHeld(bool end);

  const CSyntax* m_syntax = nullptr;
  ClassifyState m_state;
  CStepCounts m_counts;
  size_t m_longLineUnits = kLongLineUnits;
  // The last piece ended in CR: an LF first in the next one belongs to its break.
  bool m_afterCr = false;

  // The line the last piece ended in: m_held[m_heldFrom..m_heldLength) not
  // classified yet; before m_heldFrom, what the classifier may look back at.
  CBuffer<char16_t> m_held;
  size_t m_heldLength = 0;
  size_t m_heldFrom = 0;
  bool m_lineOpen = false;  // a line has begun since the last break

  // A line classified in parts (m_inParts): what its parts gave so far.
  bool m_inParts = false;
  bool m_nonBlankSeen = false;  // its leading blanks have been dropped
  PartSink m_part;
  size_t m_plainFrom = 0;     // in m_held, as ClassifyPart wants it
  uint32_t m_tailBlanks = 0;  // blanks at the end of what was classified
};
