// Counting the lines of a text that comes a piece at a time: a file too
// large to decode whole is decoded and counted piece by piece.
//
// Lines are cut as SplitLines cuts a whole text (CR LF, LF and CR each end a
// line, also when a piece ends between the CR and the LF) and each is counted
// as CStepCountInfo::CountLines counts it (TallyLine), with the classification
// state carried from line to line. The line a piece ends in is held until its
// end comes. A line longer than a set number of units is not held whole: it
// is classified a part at a time (ClassifyPart), so that memory stays bounded
// whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/LineClassifier.h"
#include "engine/StepCounts.h"
#include "platform/Buffer.h"

// What diff counting takes from a text as CLineCounter counts it, besides
// the counts: the text itself (for a digest of its lines) and the code text of
// each effective line (for its key).
class ILineTap {
 public:
  virtual ~ILineTap() = default;
  // Each run of the text as it is fed, before it is cut into lines: bytes of
  // ASCII text or UTF-16 units. Only when WantsText.
  virtual void Text(const uint8_t* p, size_t n) = 0;
  virtual void Text(const char16_t* p, size_t n) = 0;
  // True when Text is wanted; asked once per text, by Begin.
  virtual bool WantsText() const = 0;
  // True when KeyText is wanted; asked once per text, by Begin.
  virtual bool WantsKeys() const = 0;
  // The code text of one effective line (blanks outside literals left out,
  // none at either end) in one or more parts, in order; `last` with its final
  // part. A line classified in parts comes in parts, any other in one.
  // `line` is the line's physical number in the text, from 1.
  virtual void KeyText(const char16_t* p, size_t n, bool last, uint32_t line) = 0;
};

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
  // Hands the text and the effective lines' code text to `tap` from the next
  // Begin on; null for none (counting).
  void SetTap(ILineTap* tap) { m_tap = tap; }

 private:
  template <class CharT>
  void FeedText(const CharT* p, size_t n);
  // Counts one whole line p[0..n), line break left out.
  template <class CharT>
  void CountLine(const CharT* p, size_t n);
  // The code text of a line in parts not handed on yet, without blanks at
  // its end, nor at its start when none of it has been handed on.
  std::u16string_view PartKey() const;
  // Hands the tap the code text of a line in parts gathered so far, up to
  // its last non-blank unit (the blanks after it may yet turn out trailing).
  void FlushPartKey();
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
  bool m_fixedForm = false;  // the line open is a fixed-form COBOL line

  // A line classified in parts (m_inParts): what its parts gave so far.
  bool m_inParts = false;
  bool m_nonBlankSeen = false;  // its leading blanks have been dropped
  PartSink m_part;
  std::vector<char16_t> m_partKey;  // its code text not handed on yet, with keys
  bool m_partKeyStarted = false;    // part of its code text has been handed on

  ILineTap* m_tap = nullptr;
  bool m_keys = false;              // the tap wants keys (as Begin found)
  bool m_text = false;              // the tap wants the text (as Begin found)
  std::vector<char16_t> m_keyText;  // a whole line's code text, reused
  size_t m_plainFrom = 0;     // in m_held, as ClassifyPart wants it
  uint32_t m_tailBlanks = 0;  // blanks at the end of what was classified
};
