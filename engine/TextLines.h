// The decoded text of one file, and its cutting into lines.
//
// Rather than one string per line, the text is kept whole and cut at its line
// ends as it is read: no allocation per line, and memory stays a small
// multiple of the file's size. Text whose bytes are all ASCII is kept as a
// view of those bytes (each byte is one UTF-16 code unit); any other text is
// kept as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Buffer.h"
#include "engine/CharScan.h"

// Cuts text at its line ends and calls onLine(pointer, length) for each line:
// CR LF, LF and CR each end a line; a final line break adds no line, so the
// piece after the last break is a line only when it is not empty. A template
// in the header so that the per-line call to onLine is inlined.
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

class CTextLines {
 public:
  // Empties the list. Large buffers are given back so that one big file does
  // not hold memory for the rest of a run.
  void RemoveAll() { RemoveAll(kKeepUnits); }
  // Empties the list and gives back a unit buffer larger than `keepUnits`.
  void RemoveAll(size_t keepUnits);

  // Views `n` ASCII bytes as the text. The bytes must outlive the view.
  void SetAscii(const uint8_t* bytes, size_t n);
  // Returns a buffer of at least `n` UTF-16 units for a decoder to fill; its
  // contents are kept when it grows.
  char16_t* ReserveUnits(size_t n) { return m_units.Reserve(n); }
  // Takes the first `n` units of that buffer as the text.
  void SetUnits(size_t n);
  // The unit buffer, as a decoder filled it.
  const char16_t* Units() const { return m_units.data(); }

  bool IsEmpty() const { return m_length == 0; }  // an empty text has no line
  // True while the text is a view of bytes it does not own (SetAscii).
  bool ViewsBytes() const { return m_ascii != nullptr; }
  // The viewed bytes (ViewsBytes) and the text's length in units.
  const uint8_t* Ascii() const { return m_ascii; }
  size_t Length() const { return m_length; }

  // Calls f(pointer, length) for each line; the pointer is to uint8_t for
  // ASCII text, to char16_t otherwise.
  template <class F>
  void ForEachLine(F&& f) const {
    if (m_ascii != nullptr) SplitLines(m_ascii, m_length, f);
    else SplitLines(m_units.data(), m_length, f);
  }

  // The lines as strings, for tools and tests.
  std::vector<std::u16string> ToStrings() const;

 private:
  static constexpr size_t kKeepUnits = size_t{16} << 20;

  const uint8_t* m_ascii = nullptr;
  size_t m_length = 0;
  CBuffer<char16_t> m_units;
};
