#include "engine/Converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>

namespace {

// Writes U+FFFD for a byte sequence that forms no character. An escape
// sequence that directly follows another one (ESC ( B ESC $ B) is valid
// ISO-2022-JP: ICU flags the empty segment between them, and it must decode
// to nothing.
void SubstituteCallback(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* err) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  if (reason == UCNV_IRREGULAR && *err == U_ILLEGAL_ESCAPE_SEQUENCE) {
    *err = U_ZERO_ERROR;
    return;
  }
  static const UChar kReplacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

}  // namespace

CConverter::~CConverter() {
  if (m_cnv != nullptr) ucnv_close(m_cnv);
}

int64_t CConverter::ToUnicode(const uint8_t* bytes, size_t n, CTextLines& out) {
  if (m_cnv == nullptr) {
    if (m_failed) return -1;
    UErrorCode err = U_ZERO_ERROR;
    m_cnv = ucnv_open(m_name, &err);
    if (U_SUCCESS(err)) {
      ucnv_setToUCallBack(m_cnv, SubstituteCallback, nullptr, nullptr, nullptr, &err);
    }
    if (U_FAILURE(err)) {
      if (m_cnv != nullptr) ucnv_close(m_cnv);
      m_cnv = nullptr;
      m_failed = true;
      return -1;
    }
  }
  ucnv_resetToUnicode(m_cnv);
  // These encodings give at most one unit per byte (a replacement included),
  // and UTF-8 two units for four bytes; the loop grows the buffer if not.
  size_t capacity = n + 16;
  size_t written = 0;
  const char* source = reinterpret_cast<const char*>(bytes);
  const char* const sourceLimit = source + n;
  for (;;) {
    char16_t* base = out.ReserveUnits(capacity);
    UChar* target = reinterpret_cast<UChar*>(base + written);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(m_cnv, &target, reinterpret_cast<UChar*>(base + capacity), &source,
                   sourceLimit, nullptr, true, &err);
    written = static_cast<size_t>(reinterpret_cast<char16_t*>(target) - base);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      capacity += std::max<size_t>(capacity / 2, 64);
      continue;
    }
    // Any other error leaves what was converted so far: bad bytes never stop decoding.
    return static_cast<int64_t>(written);
  }
}
