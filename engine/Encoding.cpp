#include "engine/Encoding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

EncodingKind DetectBom(const uint8_t* b, size_t n) {
  if (b[0] == 0xFF && b[1] == 0xFE) return Utf16Le;
  if (b[0] == 0xFE && b[1] == 0xFF) return Utf16Be;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Utf8;
  return NoEncoding;
}

namespace {

// What one byte means to the scan while no escape sequence is in progress.
enum ScanClass : uint8_t {
  kNothing,    // printable ASCII and 07-0D: no sign
  kBinary,     // no text file holds it
  kEscape,     // ESC: may start a JIS designation
  kSjisOnly,   // 80-8D, 90-A0
  kEucOnly,    // FE
  kEither,     // 8E, 8F, A1-FD
};

constexpr auto kScanTable = [] {
  struct Table {
    ScanClass c[256];
  } t{};
  for (int b = 0; b < 256; ++b) {
    ScanClass k;
    if (b >= 0x20 && b <= 0x7E) k = kNothing;
    else if (b <= 0x06 || b == 0x7F || b == 0xFF) k = kBinary;
    else if (b == 0x1B) k = kEscape;
    else if (b >= 0x07 && b <= 0x0D) k = kNothing;
    else if (b < 0x20) k = kBinary;
    else if ((b >= 0x80 && b <= 0x8D) || (b >= 0x90 && b <= 0xA0)) k = kSjisOnly;
    else if (b == 0xFE) k = kEucOnly;
    else k = kEither;  // 8E, 8F, A1-FD
    t.c[b] = k;
  }
  return t;
}();

// True for the bytes every probe passes over: 07-0D and printable ASCII.
constexpr bool IsPlainByte(uint8_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0x07 && c <= 0x0D);
}

// Returns the index of the first byte at or after `i` that is not plain, or n.
// Source text is mostly plain, so it is skipped sixteen bytes at a time.
size_t SkipPlain(const uint8_t* b, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i c06 = _mm_set1_epi8(0x06);
  const __m128i c0e = _mm_set1_epi8(0x0E);
  const __m128i c20 = _mm_set1_epi8(0x20);
  const __m128i c7f = _mm_set1_epi8(0x7F);
  // Signed compares: bytes 80-FF are negative, so they count as below 20.
  auto other = [&](size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    const __m128i below20 = _mm_cmplt_epi8(v, c20);
    const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, c06), _mm_cmplt_epi8(v, c0e));
    return _mm_or_si128(_mm_andnot_si128(control, below20), _mm_cmpeq_epi8(v, c7f));
  };
  // Four blocks at a time while all is plain, then one at a time to find the byte.
  for (; i + 64 <= n; i += 64) {
    const __m128i any = _mm_or_si128(_mm_or_si128(other(i), other(i + 16)),
                                     _mm_or_si128(other(i + 32), other(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; i + 16 <= n; i += 16) {
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(other(i)));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask));
  }
#endif
  while (i < n && IsPlainByte(b[i])) ++i;
  return i;
}

}  // namespace

void ScanEncodingOn(EncodingScanState& state, const uint8_t* b, size_t n) {
  if (state.decided) return;
  EncodingKind result = state.result;
  int escape = state.escape;
  // Settles the encoding and leaves the scan.
  auto decide = [&state](EncodingKind kind) {
    state.result = kind;
    state.escape = 0;
    state.decided = true;
  };
  for (size_t i = 0; i < n; ++i) {
    if (escape == 0) {
      i = SkipPlain(b, i, n);
      if (i == n) break;
    }
    const uint8_t c = b[i];
    switch (escape) {
      case 1:
        escape = c == 0x24 ? 2 : c == 0x28 ? 3 : 0;
        continue;
      case 2:
        if (c == 0x40 || c == 0x42) return decide(Jis);
        escape = 0;
        continue;
      case 3:
        if (c == 0x42 || c == 0x49 || c == 0x4A) return decide(Jis);
        escape = 0;
        continue;
      default:
        break;
    }
    switch (kScanTable.c[c]) {
      case kNothing:
        break;
      case kBinary:
        return decide(NoEncoding);
      case kEscape:
        escape = 1;
        result = SjisOrEuc;
        break;
      case kSjisOnly:
        return decide(ShiftJis);
      case kEucOnly:
        return decide(Euc);
      case kEither:
        result = SjisOrEuc;
        break;
    }
  }
  state.result = result;
  state.escape = escape;
}

EncodingKind ScanEncoding(const uint8_t* b, size_t n) {
  EncodingScanState state;
  ScanEncodingOn(state, b, n);
  return state.result;
}

void CheckShiftJisOn(SjisCheckState& state, const uint8_t* b, size_t n) {
  if (state.invalid) return;
  bool trail = state.trail;
  bool doubleByteSeen = state.doubleByteSeen;
  for (size_t i = 0; i < n; ++i) {
    if (!trail) {
      i = SkipPlain(b, i, n);
      if (i == n) break;
    }
    const uint8_t c = b[i];
    if (trail) {
      if (!((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC))) {
        state.invalid = true;
        return;
      }
      trail = false;
    } else if ((c >= 0x07 && c <= 0x0D) || (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF)) {
      // a single-byte character
    } else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
      doubleByteSeen = true;
      trail = true;
    } else {
      state.invalid = true;
      return;
    }
  }
  state.trail = trail;
  state.doubleByteSeen = doubleByteSeen;
}

int32_t CheckShiftJis(const uint8_t* b, size_t n) {
  SjisCheckState state;
  CheckShiftJisOn(state, b, n);
  return state.invalid ? -1 : state.doubleByteSeen ? 1 : 0;
}

void CheckEucOn(EucCheckState& state, const uint8_t* b, size_t n) {
  if (state.invalid) return;
  bool second = state.second;
  for (size_t i = 0; i < n; ++i) {
    if (!second) {
      i = SkipPlain(b, i, n);
      if (i == n) break;
    }
    const uint8_t c = b[i];
    if (second) {
      if (c < 0xA1 || c > 0xFE) {
        state.invalid = true;
        return;
      }
      second = false;
    } else if ((c >= 0x07 && c <= 0x0D) || (c >= 0x20 && c <= 0x7E)) {
      // ASCII
    } else if (c == 0x8E || (c >= 0xA1 && c <= 0xFE)) {
      second = true;
    } else {
      state.invalid = true;
      return;
    }
  }
  state.second = second;
}

int32_t CheckEuc(const uint8_t* b, size_t n) {
  EucCheckState state;
  CheckEucOn(state, b, n);
  return state.invalid ? -1 : 0;
}

namespace {
// The choice from the two checks' outcomes (see CheckShiftJis, CheckEuc).
EncodingKind Choose(int32_t s, int32_t e) {
  if (s < 0) return e < 0 ? ShiftJis : Euc;
  if (e < 0) return ShiftJis;
  return s == 1 ? ShiftJis : Euc;
}
}  // namespace

EncodingKind ChooseSjisOrEuc(const uint8_t* b, size_t n) {
  return Choose(CheckShiftJis(b, n), CheckEuc(b, n));
}

std::u16string_view GetEncodingName(EncodingKind kind) {
  switch (kind) {
    case ShiftJis: return u"SHIFT-JIS";
    case Utf16Le: return u"UTF-16LE";
    case Utf16Be: return u"UTF-16BE";
    case Utf8: return u"UTF-8";
    case Euc: return u"EUC";
    case Jis: return u"JIS";
    default: return {};
  }
}

EncodingKind DetectEncoding(const uint8_t* bytes, size_t n) {
  EncodingKind kind = n >= 2 ? DetectBom(bytes, n) : NoEncoding;
  if (kind == NoEncoding) kind = ScanEncoding(bytes, n);
  if (kind == SjisOrEuc) kind = ChooseSjisOrEuc(bytes, n);
  return kind;
}

bool CEncodingDetector::TakeMark(const uint8_t* head) {
  m_mark = DetectBom(head, 3);
  return m_mark != NoEncoding;
}

void CEncodingDetector::Scan(const uint8_t* b, size_t n) {
  ScanEncodingOn(m_scan, b, n);
  if (m_scan.decided || m_scan.result != SjisOrEuc) return;
  CheckShiftJisOn(m_sjis, b, n);
  CheckEucOn(m_euc, b, n);
}

bool CEncodingDetector::Feed(const uint8_t* b, size_t n) {
  if (m_mark != NoEncoding || m_scan.decided) return false;
  if (m_headLength < 3) {
    if (m_headLength == 0 && n >= 3) {
      // The usual case: the first piece holds the whole mark, if any.
      if (TakeMark(b)) return false;
      m_headLength = 3;
    } else {
      const size_t k = n < 3 - m_headLength ? n : 3 - m_headLength;
      for (size_t i = 0; i < k; ++i) m_head[m_headLength + i] = b[i];
      m_headLength += k;
      b += k;
      n -= k;
      if (m_headLength < 3) return true;
      if (TakeMark(m_head)) return false;
      Scan(m_head, 3);
    }
  }
  Scan(b, n);
  return !m_scan.decided;
}

EncodingKind CEncodingDetector::Result() const {
  if (m_mark != NoEncoding) return m_mark;
  // Fewer than three bytes in all: they were only held.
  if (m_headLength < 3) return DetectEncoding(m_head, m_headLength);
  if (m_scan.decided || m_scan.result != SjisOrEuc) return m_scan.result;
  return Choose(m_sjis.invalid ? -1 : m_sjis.doubleByteSeen ? 1 : 0, m_euc.invalid ? -1 : 0);
}
