// An ICU converter from one legacy encoding to UTF-16, opened on first use.
// Bytes that form no character become U+FFFD. One converter serves one thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/TextLines.h"

struct UConverter;

class CConverter {
 public:
  explicit CConverter(const char* name) : m_name(name) {}
  CConverter(const CConverter&) = delete;
  CConverter& operator=(const CConverter&) = delete;
  ~CConverter();

  // Converts bytes[0..n) into `out`'s unit buffer and returns the number of
  // units, or -1 when the converter cannot be opened.
  int64_t ToUnicode(const uint8_t* bytes, size_t n, CTextLines& out);

 private:
  const char* m_name;
  UConverter* m_cnv = nullptr;
  bool m_failed = false;
};
