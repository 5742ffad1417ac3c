#include "engine/Converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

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

// An ASCII run is widened directly only when it is at least this long:
// shorter ones cost less to leave to ICU than a call more.
constexpr size_t kMinRun = 16;

// The bytes below 80 that decode to something else, which widening must leave alone.
struct Exceptions {
  Exceptions(const char* b, size_t n) : bytes(b), count(n) {
#if defined(__SSE2__)
    // Unused slots repeat 80, which the high-bit test stops at anyway.
    for (size_t k = 0; k < 4; ++k) {
      vectors[k] = _mm_set1_epi8(static_cast<char>(k < n ? b[k] : 0x80));
    }
#endif
  }
  bool Has(uint8_t c) const {
    for (size_t k = 0; k < count; ++k) {
      if (static_cast<uint8_t>(bytes[k]) == c) return true;
    }
    return false;
  }
  const char* bytes;
  size_t count;  // at most 4
#if defined(__SSE2__)
  __m128i vectors[4];
#endif
};

// The non-widenable bytes among b[i..i+16), one bit each.
#if defined(__SSE2__)
unsigned StopMask(const uint8_t* b, size_t i, const Exceptions& ex) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
  const __m128i* e = ex.vectors;
  const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, e[0]), _mm_cmpeq_epi8(v, e[1]));
  const __m128i b2 = _mm_or_si128(_mm_cmpeq_epi8(v, e[2]), _mm_cmpeq_epi8(v, e[3]));
  const __m128i stop = _mm_or_si128(v, _mm_or_si128(a, b2));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));  // the high bit marks 80-FF
}
#endif

// The start of the first run of kMinRun bytes that can be widened, at or
// after `i`, or n.
size_t FindAsciiRun(const uint8_t* b, size_t i, size_t n, const Exceptions& ex) {
  size_t runStart = i;  // where the run of widenable bytes that reaches i began
#if defined(__SSE2__)
  static_assert(kMinRun >= 16, "a run shorter than a block can hide between two stops");
  for (; i + 16 <= n; i += 16) {
    const unsigned mask = StopMask(b, i, ex);
    const size_t first = mask == 0 ? 16 : static_cast<size_t>(std::countr_zero(mask));
    if (i + first - runStart >= kMinRun) return runStart;
    if (mask != 0) runStart = i + 16 - static_cast<size_t>(std::countl_zero(mask << 16));
  }
#endif
  for (; i < n; ++i) {
    if (b[i] >= 0x80 || ex.Has(b[i])) runStart = i + 1;
    else if (i + 1 - runStart >= kMinRun) return runStart;
  }
  return n;
}

// Widens the bytes from `i` up to the first one that cannot be widened into
// out[0..), and returns that byte's index (or n). May write up to sixteen
// units past the ones it widens.
size_t WidenAscii(const uint8_t* b, size_t i, size_t n, const Exceptions& ex, char16_t* out) {
  const uint8_t* const start = b + i;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    char16_t* const to = out + (b + i - start);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(v, zero));
    const unsigned mask = StopMask(b, i, ex);
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  for (; i < n && b[i] < 0x80 && !ex.Has(b[i]); ++i) out[b + i - start] = b[i];
  return i;
}

}  // namespace

CConverter::~CConverter() {
  if (m_cnv != nullptr) ucnv_close(m_cnv);
}

bool CConverter::Open() {
  if (m_cnv != nullptr) return true;
  if (m_failed) return false;
  UErrorCode err = U_ZERO_ERROR;
  m_cnv = ucnv_open(m_name, &err);
  if (U_SUCCESS(err)) {
    ucnv_setToUCallBack(m_cnv, SubstituteCallback, nullptr, nullptr, nullptr, &err);
  }
  if (U_FAILURE(err)) {
    if (m_cnv != nullptr) ucnv_close(m_cnv);
    m_cnv = nullptr;
    m_failed = true;
    return false;
  }
  FindAsciiExceptions();
  if (m_asciiRuns && ucnv_getType(m_cnv) == UCNV_MBCS) m_table = SharedTable();
  return true;
}

std::shared_ptr<const CConverter::Table> CConverter::SharedTable() {
  // One table per encoding for the whole process, made from the converter
  // itself, so that it can only ever agree with it.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const Table>> tables;
  std::lock_guard lock(mutex);
  auto& table = tables[m_name];
  if (!table) table = BuildTable();
  return table;
}

std::shared_ptr<const CConverter::Table> CConverter::BuildTable() {
  auto table = std::make_shared<Table>();
  // Decodes one short byte sequence alone; returns its one unit, or 0 when it
  // does not make exactly one character other than U+FFFD.
  auto one = [this](const char* b, size_t n) -> char16_t {
    UChar units[4];
    UChar* target = units;
    const char* source = b;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_resetToUnicode(m_cnv);
    ucnv_toUnicode(m_cnv, &target, units + 4, &source, b + n, nullptr, true, &err);
    ucnv_resetToUnicode(m_cnv);
    if (U_FAILURE(err) || target - units != 1 || units[0] == 0xFFFD || U16_IS_SURROGATE(units[0])) {
      return 0;
    }
    return static_cast<char16_t>(units[0]);
  };
  // ASCII decodes as itself (see RestoreAscii).
  for (int c = 1; c < 0x80; ++c) table->singles[c] = static_cast<char16_t>(c);
  for (int c = 0x80; c < 0x100; ++c) {
    const char b[1] = {static_cast<char>(c)};
    table->singles[c] = one(b, 1);
  }
  for (int lead = 0x80; lead < 0x100; ++lead) {
    if (table->singles[lead] != 0) continue;
    for (int trail = 1; trail < 0x100; ++trail) {
      const char b[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      // One unit from two bytes is one character: a lone bad lead and a good
      // trail would give two.
      table->pairs[(lead << 8) | trail] = one(b, 2);
    }
  }
  return table;
}

size_t CConverter::TableDecode(const uint8_t* b, size_t n, char16_t* out) const {
  const Table& t = *m_table;
  size_t w = 0;
  for (size_t i = 0; i < n;) {
    const char16_t single = t.singles[b[i]];
    if (single != 0) {
      out[w++] = single;
      ++i;
      continue;
    }
    if (i + 1 >= n) return kNotDecoded;
    const char16_t pair = t.pairs[(b[i] << 8) | b[i + 1]];
    if (pair == 0) return kNotDecoded;
    out[w++] = pair;
    i += 2;
  }
  return w;
}

void CConverter::FindAsciiExceptions() {
  // In UTF-8, Shift_JIS and EUC-JP no byte after one below 80 can belong to
  // the same character, which ToUnicode relies on; ISO-2022-JP keeps state
  // across characters, so it is never cut.
  const UConverterType type = ucnv_getType(m_cnv);
  m_asciiRuns = m_asciiRuns && (type == UCNV_MBCS || type == UCNV_UTF8);
  m_asciiExceptionCount = 0;
  if (type != UCNV_MBCS && type != UCNV_UTF8) return;
  // Decodes 01-7F one by one to find the bytes that become something else.
  char bytes[127];
  UChar units[128];
  for (int k = 0; k < 127; ++k) bytes[k] = static_cast<char>(k + 1);
  UErrorCode err = U_ZERO_ERROR;
  const char* source = bytes;
  UChar* target = units;
  ucnv_resetToUnicode(m_cnv);
  ucnv_toUnicode(m_cnv, &target, units + 128, &source, bytes + 127, nullptr, true, &err);
  ucnv_resetToUnicode(m_cnv);
  if (U_FAILURE(err) || target - units != 127) {
    m_asciiRuns = false;
    return;
  }
  for (int k = 0; k < 127; ++k) {
    if (units[k] == k + 1) continue;
    if (m_asciiExceptionCount == kMaxExceptions) {
      m_asciiRuns = false;
      m_asciiExceptionCount = 0;
      return;
    }
    m_asciiExceptionUnits[m_asciiExceptionCount] = units[k];
    m_asciiExceptions[m_asciiExceptionCount++] = static_cast<char>(k + 1);
  }
}

void CConverter::RestoreAscii(char16_t* units, size_t n) const {
  // ICU's windows-31j moves 1A, 1C and 7F around (an old IBM control-code
  // swap); the Windows code page, and every other reader of these files,
  // keeps ASCII as it is. Only those bytes decode to those units: anything
  // invalid becomes U+FFFD.
  for (size_t i = 0; i < n; ++i) {
    for (size_t k = 0; k < m_asciiExceptionCount; ++k) {
      if (units[i] == m_asciiExceptionUnits[k]) {
        units[i] = static_cast<char16_t>(m_asciiExceptions[k]);
        break;
      }
    }
  }
}

size_t CConverter::Convert(const uint8_t* bytes, size_t n, CTextLines& out, size_t& capacity,
                           size_t written, bool flush) {
  const char* source = reinterpret_cast<const char*>(bytes);
  const char* const sourceLimit = source + n;
  for (;;) {
    char16_t* base = out.ReserveUnits(capacity);
    UChar* target = reinterpret_cast<UChar*>(base + written);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(m_cnv, &target, reinterpret_cast<UChar*>(base + capacity), &source,
                   sourceLimit, nullptr, flush, &err);
    const size_t before = written;
    written = static_cast<size_t>(reinterpret_cast<char16_t*>(target) - base);
    if (m_asciiExceptionCount != 0) RestoreAscii(base + before, written - before);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      capacity += std::max<size_t>(capacity / 2, 64);
      continue;
    }
    // Any other error leaves what was converted so far: bad bytes never stop decoding.
    return written;
  }
}

int64_t CConverter::ToUnicodePiece(const uint8_t* bytes, size_t n, CTextLines& out, size_t at,
                                   bool first, bool last) {
  if (!Open()) return -1;
  if (first) ucnv_resetToUnicode(m_cnv);
  size_t capacity = at + n + 16;
  return static_cast<int64_t>(Convert(bytes, n, out, capacity, at, last) - at);
}

int64_t CConverter::ToUnicode(const uint8_t* bytes, size_t n, CTextLines& out, size_t at) {
  if (!Open()) return -1;
  ucnv_resetToUnicode(m_cnv);
  // These encodings give at most one unit per byte (a replacement included),
  // and UTF-8 two units for four bytes; Convert grows the buffer if not.
  size_t capacity = at + n + 16;
  if (!m_asciiRuns) return static_cast<int64_t>(Convert(bytes, n, out, capacity, at) - at);

  // Source text is mostly ASCII. A byte below 80 is never a lead byte and
  // ends any sequence it is part of, so after it the converter is back in its
  // first state; but it may be the trail byte of the character before it. So
  // ICU gets each stretch up to and including the first byte of the long
  // ASCII run that follows, and sees the same sequences as if it had the
  // whole text; the rest of the run is widened here.
  const Exceptions ex{m_asciiExceptions, m_asciiExceptionCount};
  size_t written = at;
  size_t pos = 0;
  while (pos < n) {
    // Room for the rest of the text widened, and the sixteen units WidenAscii may overrun.
    if (capacity - written < n - pos + 16) capacity = written + (n - pos) + 16;
    char16_t* base = out.ReserveUnits(capacity);
    const size_t ascii = WidenAscii(bytes, pos, n, ex, base + written);
    written += ascii - pos;
    pos = ascii;
    if (pos == n) break;
    const size_t run = FindAsciiRun(bytes, pos, n, ex);
    const size_t end = run < n ? run + 1 : n;
    // A stretch of nothing but whole, valid characters is looked up; any
    // other goes to ICU, which starts each stretch in its first state, so
    // both give the same units.
    const size_t looked = m_table ? TableDecode(bytes + pos, end - pos, base + written) : kNotDecoded;
    if (looked != kNotDecoded) written += looked;
    else written = Convert(bytes + pos, end - pos, out, capacity, written);
    pos = end;
  }
  return static_cast<int64_t>(written - at);
}
