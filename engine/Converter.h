// An ICU converter from one legacy encoding to UTF-16, opened on first use.
// Bytes that form no character become U+FFFD. One converter serves one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/TextLines.h"

struct UConverter;

class CConverter {
 public:
  // With `asciiRuns`, long runs of ASCII bytes are widened directly instead of
  // going through ICU, when the encoding allows it (see ToUnicode); the result
  // is the same either way.
  explicit CConverter(const char* name, bool asciiRuns = true)
      : m_name(name), m_asciiRuns(asciiRuns) {}
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;
  ~CConverter();

  // Converts bytes[0..n) into `out`'s unit buffer, from its unit `at` on
  // (the units before it are kept), and returns the number of units written,
  // or -1 when the converter cannot be opened. The bytes are a whole text, or
  // a piece of one that ends just after a byte below 80: in these encodings
  // such a byte ends every character it is part of, so the pieces decode as
  // the whole text would.
  int64_t ToUnicode(const uint8_t* bytes, size_t n, CTextLines& out, size_t at = 0);
  // Converts bytes[0..n) with ICU alone, as the next piece of a text cut
  // anywhere: `first` starts a text, and a character cut at the end of one
  // piece is finished by the next; `last` ends the text. Writes from unit
  // `at` on and returns the units written, or -1 as ToUnicode.
  int64_t ToUnicodePiece(const uint8_t* bytes, size_t n, CTextLines& out, size_t at, bool first,
                         bool last);

 private:
  bool Open();
  // Decides whether ASCII runs can be widened, and finds the exceptions.
  void FindAsciiExceptions();
  // Converts bytes[0..n) with ICU, ending the input there unless `flush` is
  // false, into the buffer after its first `written` units; grows `capacity`
  // as needed. Returns the units written in all.
  size_t Convert(const uint8_t* bytes, size_t n, CTextLines& out, size_t& capacity,
                 size_t written, bool flush = true);
  // Gives the exception bytes back their ASCII values in ICU's output.
  void RestoreAscii(char16_t* units, size_t n) const;

  // Every single byte and byte pair of a multi-byte encoding, decoded once
  // by ICU: 0 where the bytes are not one whole character.
  struct Table {
    char16_t singles[256] = {};
    char16_t pairs[65536] = {};
  };
  static constexpr size_t kNotDecoded = SIZE_MAX;
  std::shared_ptr<const Table> SharedTable();
  std::shared_ptr<const Table> BuildTable();
  // Decodes b[0..n) through the table into out; returns the units written,
  // or kNotDecoded when some bytes are not whole, valid characters.
  size_t TableDecode(const uint8_t* b, size_t n, char16_t* out) const;

  const char* m_name;
  UConverter* m_cnv = nullptr;
  bool m_failed = false;
  bool m_asciiRuns;  // asked for, and confirmed safe when the converter opens
  // Bytes below 80 that do not decode to the character of the same value
  // (windows-31j maps 1A, 1C and 7F to one another): left to ICU.
  static constexpr size_t kMaxExceptions = 4;  // ToUnicode tests four at once
  char m_asciiExceptions[kMaxExceptions] = {};
  char16_t m_asciiExceptionUnits[kMaxExceptions] = {};  // what ICU makes of each
  size_t m_asciiExceptionCount = 0;
  std::shared_ptr<const Table> m_table;  // Shift_JIS and EUC-JP only
};
