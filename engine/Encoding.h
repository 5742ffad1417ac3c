// Character-encoding detection from a file's bytes alone.
//
// The probes run in this order, each only when the one before did not decide:
//   1. a byte-order mark (UTF-16LE, UTF-16BE, UTF-8) decides at once;
//   2. a byte scan: bytes no text holds (no encoding), a JIS escape
//      sequence (ISO-2022-JP), a byte only Shift_JIS uses (0x80-0x8D, 0x90-0xA0)
//      or only EUC-JP uses (0xFE);
//   3. when the scan saw bytes both encodings use, two validity checks choose
//      between Shift_JIS and EUC-JP.
// Text that gives no sign, plain ASCII included, is Shift_JIS. UTF-8 and
// UTF-16 are recognised only by their mark.
//
// DetectEncoding looks at a file's bytes all at once; CEncodingDetector takes
// them a piece at a time, for files too large to hold, and gives the same
// answer: both run the same resumable scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum EncodingKind : int32_t {
  NoEncoding = 0,
  ShiftJis = 1,
  Utf16Le = 2,
  Utf16Be = 3,
  Utf8 = 4,
  Euc = 5,
  Jis = 6,
  SjisOrEuc = 7,  // never kept: resolved by ChooseSjisOrEuc
};

// Only called with n >= 2.
EncodingKind DetectBom(const uint8_t* bytes, size_t n);
// Returns NoEncoding, ShiftJis, Euc, Jis or SjisOrEuc.
EncodingKind ScanEncoding(const uint8_t* bytes, size_t n);
// Returns ShiftJis or Euc.
EncodingKind ChooseSjisOrEuc(const uint8_t* bytes, size_t n);
// -1 when invalid as Shift_JIS; otherwise 1 when a double-byte lead was seen, else 0.
int32_t CheckShiftJis(const uint8_t* bytes, size_t n);
// -1 when invalid as EUC-JP, otherwise 0.
int32_t CheckEuc(const uint8_t* bytes, size_t n);
// "SHIFT-JIS", "UTF-16LE", "UTF-16BE", "UTF-8", "EUC", "JIS"; empty for anything else.
std::u16string_view GetEncodingName(EncodingKind kind);

// The whole sequence: the mark when n >= 2, then the scan, then the choice.
EncodingKind DetectEncoding(const uint8_t* bytes, size_t n);

// Where the byte scan stands after the bytes it has seen: a scan resumes from
// it with the next bytes as if it had had them all at once.
struct EncodingScanState {
  EncodingKind result = ShiftJis;  // so far; final once `decided`
  int32_t escape = 0;              // how far into an escape sequence
  bool decided = false;            // a byte settled the encoding
};
void ScanEncodingOn(EncodingScanState& state, const uint8_t* bytes, size_t n);

// Where the two validity checks stand.
struct SjisCheckState {
  bool trail = false;
  bool doubleByteSeen = false;
  bool invalid = false;
};
struct EucCheckState {
  bool second = false;
  bool invalid = false;
};
void CheckShiftJisOn(SjisCheckState& state, const uint8_t* bytes, size_t n);
void CheckEucOn(EucCheckState& state, const uint8_t* bytes, size_t n);

// DetectEncoding over bytes that come a piece at a time.
class CEncodingDetector {
 public:
  // Takes the next `n` bytes of the file. Returns false once the encoding is
  // settled and no later byte can change it: the rest need not be read.
  bool Feed(const uint8_t* bytes, size_t n);
  // What DetectEncoding gives over all the bytes fed.
  EncodingKind Result() const;

 private:
  // Decides the mark from the first three bytes; true when there is one.
  bool TakeMark(const uint8_t* head);
  void Scan(const uint8_t* bytes, size_t n);

  // The first bytes, held until there are three: a mark may come in pieces.
  uint8_t m_head[3] = {};
  size_t m_headLength = 0;
  EncodingKind m_mark = NoEncoding;
  EncodingScanState m_scan;
  // Fed only once the scan has seen a byte both encodings use: every byte
  // before it was plain, which leaves both checks where they started.
  SjisCheckState m_sjis;
  EucCheckState m_euc;
};
