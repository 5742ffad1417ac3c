#include "engine/StepCountInfo.h"

#include "engine/GeneratedCode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "engine/LineTally.h"
#include "platform/FolderSource.h"

namespace {

// Buffers larger than this are given back after their file: one huge file
// does not hold its memory for the rest of a run, while files of every
// ordinary size reuse the same buffers.
constexpr size_t kKeepBytes = size_t{32} << 20;

// Files this large are not counted: the record's size and counts are 32-bit.
constexpr uint64_t kTooLargeBytes = uint64_t{1} << 32;

// What a file that has no size in its status is first read into.
constexpr size_t kFirstReadBytes = size_t{64} << 10;

// Why a file could not be opened.
NotCountedReason OpenFailureReason(const ISourceReader& file) {
  switch (file.LastFailure()) {
    case ReadFailure::NotRegular: return NotCountedReason::NotRegularFile;
    case ReadFailure::Locked: return NotCountedReason::Locked;
    case ReadFailure::Encrypted: return NotCountedReason::Encrypted;
    case ReadFailure::NoTempSpace: return NotCountedReason::NoTempSpace;
    case ReadFailure::Open:
      if (file.Error() == ENOENT) return NotCountedReason::Gone;
      if (file.Error() == EACCES || file.Error() == EPERM) return NotCountedReason::NoPermission;
      return NotCountedReason::ReadError;
    case ReadFailure::Read:
    case ReadFailure::None: break;
  }
  return NotCountedReason::ReadError;
}

// True when no byte of p[0..n) has its high bit set.
bool AllAscii(const uint8_t* p, size_t n) {
  size_t i = 0;
  uint64_t any = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, sizeof w);
    any |= w[0] | w[1] | w[2] | w[3];
    if (any & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i) any |= p[i];
  return (any & 0x8080808080808080ull) == 0 && (any & 0x80) == 0;
}

// The length of the text before the first zero byte.
size_t UpToZero(const uint8_t* p, size_t n) {
  const void* z = std::memchr(p, 0, n);
  return z == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(z) - p);
}

// Closes a reader on every way out of a count, so that no file stays open
// (or locked) between one record and the next.
class CCloseReader {
 public:
  explicit CCloseReader(ISourceReader* reader) : m_reader(reader) {}
  CCloseReader(const CCloseReader&) = delete;
  CCloseReader& operator=(const CCloseReader&) = delete;
  ~CCloseReader() {
    if (m_reader != nullptr) m_reader->Close();
  }

 private:
  ISourceReader* m_reader;
};

}  // namespace

CStepCountInfo::CStepCountInfo() : m_opener(NewPathOpener()) {}
CStepCountInfo::~CStepCountInfo() = default;

void CStepCountInfo::CountInto(CItemFile* record) {
  bool counted = false;
  try {
    counted = CountFile();
  } catch (const std::bad_alloc&) {
    counted = Fail(NotCountedReason::OutOfMemory);
  } catch (const std::exception&) {
    counted = Fail(NotCountedReason::ReadError);
  }
  if (counted) StoreResult(record);
  else StoreFailure(record);
}

void CStepCountInfo::PrepareFile(const CItemFile* item) {
  PrepareFile(item, item != nullptr ? item->ExtInfo() : nullptr);
}

void CStepCountInfo::PrepareFile(const CItemFile* item, const CExtInfo* language) {
  m_extInfo = item != nullptr ? language : nullptr;
  if (m_extInfo == nullptr) {
    m_nativePath.clear();
  } else {
    m_nativePath = item->m_nativePath;
    m_syntax.Assign(*m_extInfo);
  }
  m_classifyState = {};
  m_counts = {};
  m_encoding = NoEncoding;
}

bool CStepCountInfo::Fail(NotCountedReason reason, int error) {
  m_failure = reason;
  m_failureError = error;
  return false;
}

bool CStepCountInfo::CountFile() {
  m_failure = NotCountedReason::None;
  m_failureError = 0;
  if (m_extInfo == nullptr) return Fail(NotCountedReason::NoLanguage);
  m_textLines.RemoveAll();
  if (GeneratedName()) return false;
  ISourceReader* const opened = OpenFile();
  if (opened == nullptr) return false;
  const CCloseReader closer(opened);
  ISourceReader& file = *opened;
  if (file.Size() > m_wholeFileBytes) return CountPieces(file, file.Size());
  bool larger = false;
  if (!ReadWhole(file, m_wholeFileBytes, larger)) return false;
  // A file whose status tells no size may still turn out larger than that.
  if (larger) return CountPieces(file, kTooLargeBytes);
  if (GeneratedText()) {
    m_textLines.RemoveAll();
    return false;
  }
  if (m_lineTap != nullptr) return CountTapped();
  return CountLines();
}

bool CStepCountInfo::LoadFile(bool& larger) {
  larger = false;
  m_textLines.RemoveAll();
  if (GeneratedName()) return false;
  ISourceReader* const opened = OpenFile();
  if (opened == nullptr) return false;
  const CCloseReader closer(opened);
  ISourceReader& file = *opened;
  if (file.Size() > m_wholeFileBytes) {
    larger = true;
    return false;
  }
  if (!ReadWhole(file, m_wholeFileBytes, larger) || larger || GeneratedText()) {
    m_textLines.RemoveAll();
    ReleaseBuffer();
    return false;
  }
  // The text is held until the caller is done with it (a comparison holds
  // both sides'); the file's bytes are not needed once they are decoded,
  // unless the text is a view of them.
  if (!m_textLines.ViewsBytes()) ReleaseBuffer();
  return true;
}

ISourceReader* CStepCountInfo::OpenFile() {
  if (m_nativePath.empty()) {
    Fail(NotCountedReason::Gone, ENOENT);
    return nullptr;
  }
  ISourceReader& file = m_opener->Reader();
  if (!m_opener->Open(m_nativePath)) {
    Fail(OpenFailureReason(file), file.Error());
    file.Close();
    return nullptr;
  }
  if (file.Size() >= kTooLargeBytes) {
    Fail(NotCountedReason::TooLarge);
    file.Close();
    return nullptr;
  }
  m_countTime = DateTimeValue::FromTime(static_cast<int64_t>(std::time(nullptr)));
  m_modifiedTime = DateTimeValue::FromTime(file.ModifiedTime());
  return &file;
}

void CStepCountInfo::SetSource(const ISource* source) {
  m_opener = source != nullptr ? source->NewOpener() : NewPathOpener();
}

bool CStepCountInfo::ReadWhole(ISourceReader& file, uint64_t holdLimit, bool& larger) {
  const uint64_t size = file.Size();
  try {
    size_t n = 0;
    if (size == 0) {
      // No size in the status is not proof of no bytes: /proc files and
      // links to them say 0 and yield their text all the same.
      if (!ReadToEnd(file, n, holdLimit, larger) || larger) {
        ReleaseBuffer();
        return larger;  // a failed read has said why
      }
    } else {
      const int64_t read = file.ReadAll(m_buffer.Reserve(size + 2), size);
      // A read that fails part-way would count a truncated file as if whole.
      if (read < 0) {
        ReleaseBuffer();
        return Fail(NotCountedReason::ReadError, file.Error());
      }
      n = static_cast<size_t>(read);  // fewer when the file shrank since its status
    }
    file.Close();
    m_fileSize = static_cast<uint32_t>(n);  // the bytes counted
    uint8_t* bytes = m_buffer.data();
    bytes[n] = 0;
    bytes[n + 1] = 0;
    m_encoding = DetectEncoding(bytes, n);
    switch (m_encoding) {
      case ShiftJis: DecodeShiftJis(bytes, n); break;
      case Utf16Le: DecodeUtf16Le(bytes, n); break;
      case Utf16Be: DecodeUtf16Be(bytes, n); break;
      case Utf8: DecodeUtf8(bytes, n); break;
      case Euc: DecodeEuc(bytes, n); break;
      case Jis: DecodeJis(bytes, n); break;
      default:
        ReleaseBuffer();
        return Fail(NotCountedReason::Binary);
    }
  } catch (const std::bad_alloc&) {
    // A file too large for the memory left is not counted; the run goes on.
    m_textLines.RemoveAll();
    ReleaseBuffer();
    return Fail(NotCountedReason::OutOfMemory);
  }
  return true;
}

bool CStepCountInfo::ReadToEnd(ISourceReader& file, size_t& n, uint64_t holdLimit, bool& larger) {
  size_t got = 0;
  size_t capacity = kFirstReadBytes;
  for (;;) {
    uint8_t* bytes = m_buffer.Reserve(capacity + 2);
    const int64_t read = file.ReadAll(bytes + got, capacity - got);
    if (read < 0) return Fail(NotCountedReason::ReadError, file.Error());
    got += static_cast<size_t>(read);
    if (got < capacity) break;  // the end came first
    if (capacity >= kTooLargeBytes) return Fail(NotCountedReason::TooLarge);
    if (got > holdLimit) {
      larger = true;
      return true;
    }
    capacity = static_cast<size_t>(
        std::min({uint64_t{capacity} * 2, kTooLargeBytes, holdLimit + 1}));
  }
  n = got;
  return true;
}

void CStepCountInfo::ReleaseBuffer() { m_buffer.Trim(kKeepBytes); }

void CStepCountInfo::SetLineTap(ILineTap* tap) {
  m_lineTap = tap;
  m_pieceLines.SetTap(tap);
}

bool CStepCountInfo::CountTapped() {
  m_pieceLines.Begin(m_syntax, m_classifyState);
  if (m_textLines.ViewsBytes()) m_pieceLines.Feed(m_textLines.Ascii(), m_textLines.Length());
  else m_pieceLines.Feed(m_textLines.Units(), m_textLines.Length());
  m_pieceLines.End();
  m_counts += m_pieceLines.Counts();
  m_classifyState = m_pieceLines.State();
  m_pieceLines.Release();
  m_textLines.RemoveAll();
  ReleaseBuffer();
  return true;
}

void CStepCountInfo::SetPieceSizes(uint64_t wholeFileBytes, size_t pieceBytes,
                                   size_t longLineUnits) {
  m_wholeFileBytes = wholeFileBytes;
  m_pieceBytes = std::clamp<size_t>(pieceBytes, 1, SIZE_MAX / 4);
  m_pieceLines.SetLongLineUnits(longLineUnits);
}

bool CStepCountInfo::CountPieces(ISourceReader& file, uint64_t size) {
  // Both passes read no further than the size the file had when it was
  // opened, as a whole read does (4 GiB for a file whose status tells no
  // size: reaching it, the file is too large). A file that changes while it
  // is read is counted as read: it may end sooner (then the bytes read are
  // counted) or hold other bytes in the second pass than in the first (then
  // the encoding found in the first is kept); no read goes on past that
  // size, so no change makes the count loop or fail other than with a read
  // error.
  bool counted = false;
  try {
    // Buffers kept from files read whole are given back: only a piece's
    // worth is needed (a piece, and the bytes held back from the one before).
    const size_t bytes = 2 * m_pieceBytes + 2;
    m_buffer.Trim(bytes);
    m_buffer.Reserve(bytes);
    m_textLines.RemoveAll(2 * m_pieceBytes + 16);
    counted = DetectPieces(file, size) && DecodePieces(file, size);
  } catch (const std::bad_alloc&) {
    counted = Fail(NotCountedReason::OutOfMemory);
  }
  m_pieceLines.Release();
  m_textLines.RemoveAll();
  ReleaseBuffer();
  return counted;
}

bool CStepCountInfo::DetectPieces(ISourceReader& file, uint64_t size) {
  if (!file.Rewind()) return Fail(NotCountedReason::ReadError, file.Error());
  CEncodingDetector detector;
  uint8_t* bytes = m_buffer.data();
  uint64_t done = 0;
  while (done < size) {
    if (Stopped()) return Fail(NotCountedReason::ReadError, ECANCELED);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_pieceBytes, size - done));
    const int64_t got = file.ReadAll(bytes, want);
    if (got < 0) return Fail(NotCountedReason::ReadError, file.Error());
    done += static_cast<uint64_t>(got);
    // Detection over the bytes so far is final, or the file ended sooner.
    if (!detector.Feed(bytes, static_cast<size_t>(got)) || static_cast<size_t>(got) < want) break;
  }
  if (done >= kTooLargeBytes) return Fail(NotCountedReason::TooLarge);
  m_encoding = detector.Result();
  if (m_encoding == NoEncoding) return Fail(NotCountedReason::Binary);
  return true;
}

bool CStepCountInfo::DecodePieces(ISourceReader& file, uint64_t size) {
  if (!file.Rewind()) return Fail(NotCountedReason::ReadError, file.Error());
  m_pieceLines.Begin(m_syntax, m_classifyState);
  m_textEnded = false;
  m_streaming = m_encoding == Jis;  // escape sequences carry state from piece to piece
  m_firstPiece = true;
  // A mark is not text.
  size_t mark = m_encoding == Utf8 ? 3 : (m_encoding == Utf16Le || m_encoding == Utf16Be) ? 2 : 0;
  uint8_t* bytes = m_buffer.data();
  size_t held = 0;  // bytes at the buffer's start left by the last piece
  uint64_t done = 0;
  for (;;) {
    if (Stopped()) return Fail(NotCountedReason::ReadError, ECANCELED);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(m_pieceBytes, size - done));
    const int64_t got = file.ReadAll(bytes + held, want);
    if (got < 0) return Fail(NotCountedReason::ReadError, file.Error());
    done += static_cast<uint64_t>(got);
    const bool last = static_cast<size_t>(got) < want || done == size;
    const size_t n = held + static_cast<size_t>(got);
    // After a zero character the rest is still read, as a whole read reads
    // it: the file's size is the bytes counted.
    if (m_firstPiece && done == static_cast<uint64_t>(got) && GeneratedPiece(bytes, n)) return false;
    if (!m_textEnded) {
      const size_t skip = std::min(mark, n);
      mark -= skip;
      held = DecodePiece(bytes + skip, n - skip, last);
      std::memmove(bytes, bytes + n - held, held);
    }
    if (last) break;
  }
  if (done >= kTooLargeBytes) return Fail(NotCountedReason::TooLarge);
  file.Close();
  m_pieceLines.End();
  m_fileSize = static_cast<uint32_t>(done);
  m_counts += m_pieceLines.Counts();
  m_classifyState = m_pieceLines.State();
  return true;
}

size_t CStepCountInfo::DecodePiece(const uint8_t* bytes, size_t n, bool last) {
  switch (m_encoding) {
    case Utf16Le:
    case Utf16Be: return DecodeUtf16Piece(bytes, n, last);
    case Utf8: return DecodeMultiBytePiece(m_utf8, bytes, n, last);
    case Euc: return DecodeMultiBytePiece(m_euc, bytes, n, last);
    case Jis: return DecodeMultiBytePiece(m_jis, bytes, n, last);
    default: return DecodeMultiBytePiece(m_sjis, bytes, n, last);
  }
}

size_t CStepCountInfo::DecodeUtf16Piece(const uint8_t* bytes, size_t n, bool last) {
  // As DecodeUtf16Le and DecodeUtf16Be: a zero unit ends the text; an odd
  // last byte is a unit of its own in UTF-16LE (the zero after the file's
  // bytes its high byte) and dropped in UTF-16BE. Until the last piece, an
  // odd byte waits for the other half of its unit.
  const bool little = m_encoding == Utf16Le;
  const size_t count = n / 2;
  char16_t* units = m_textLines.ReserveUnits(count + 1);
  size_t k = 0;
  for (; k < count; ++k) {
    const uint8_t a = bytes[2 * k], b = bytes[2 * k + 1];
    const char16_t u = static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
    if (u == 0) {
      m_textEnded = true;
      break;
    }
    units[k] = u;
  }
  size_t held = m_textEnded ? 0 : n % 2;
  if (held != 0 && last) {
    held = 0;
    if (little) {
      if (bytes[n - 1] != 0) units[k++] = bytes[n - 1];
      else m_textEnded = true;
    }
  }
  m_pieceLines.Feed(units, k);
  return held;
}

size_t CStepCountInfo::DecodeMultiBytePiece(CConverter& converter, const uint8_t* bytes, size_t n,
                                            bool last) {
  const size_t length = UpToZero(bytes, n);
  if (length < n) {
    m_textEnded = true;
    last = true;
    n = length;
  }
  if (m_streaming) {
    const int64_t units = converter.ToUnicodePiece(bytes, n, m_textLines, 0, m_firstPiece, last);
    m_firstPiece = false;
    if (units > 0) m_pieceLines.Feed(m_textLines.Units(), static_cast<size_t>(units));
    return 0;
  }
  // A byte below 80 ends every character it is part of (see
  // CConverter::ToUnicode), so the piece is decoded up to its last such byte
  // and the bytes after it wait for the next piece: a character is never
  // cut, and a Shift_JIS trail byte 5C stays with its lead byte.
  size_t cut = n;
  if (!last) {
    while (cut > 0 && bytes[cut - 1] >= 0x80) --cut;
    if (cut == 0) {
      if (n < m_pieceBytes) return n;
      // A piece's worth without one: ICU takes the rest of the text cut
      // anywhere, finishing a character that one piece cuts with the next.
      m_streaming = true;
      m_firstPiece = true;
      return DecodeMultiBytePiece(converter, bytes, n, last);
    }
  }
  if (AllAscii(bytes, cut)) {
    m_pieceLines.Feed(bytes, cut);
  } else {
    const int64_t units = converter.ToUnicode(bytes, cut, m_textLines);
    if (units > 0) m_pieceLines.Feed(m_textLines.Units(), static_cast<size_t>(units));
  }
  return n - cut;
}

void CStepCountInfo::DecodeMultiByte(CConverter& converter, const uint8_t* bytes, size_t n) {
  // Each ASCII byte is its own UTF-16 unit in all of these encodings, so such
  // text is viewed, not converted. Text with any other byte goes through the
  // converter whole: a lead byte can swallow a following ASCII byte (Shift_JIS
  // 95 5C is one character, not a backslash).
  const size_t length = UpToZero(bytes, n);
  if (AllAscii(bytes, length)) {
    m_textLines.SetAscii(bytes, length);
    return;
  }
  const int64_t units = converter.ToUnicode(bytes, length, m_textLines);
  if (units > 0) m_textLines.SetUnits(static_cast<size_t>(units));
}

void CStepCountInfo::DecodeShiftJis(const uint8_t* bytes, size_t n) {
  DecodeMultiByte(m_sjis, bytes, n);
}

void CStepCountInfo::DecodeUtf8(const uint8_t* bytes, size_t n) {
  DecodeMultiByte(m_utf8, bytes + 3, n - 3);
}

void CStepCountInfo::DecodeEuc(const uint8_t* bytes, size_t n) { DecodeMultiByte(m_euc, bytes, n); }

void CStepCountInfo::DecodeJis(const uint8_t* bytes, size_t n) {
  // ISO-2022-JP is 7-bit, but its escape sequences are not text: always convert.
  const size_t length = UpToZero(bytes, n);
  const int64_t units = m_jis.ToUnicode(bytes, length, m_textLines);
  if (units > 0) m_textLines.SetUnits(static_cast<size_t>(units));
}

void CStepCountInfo::DecodeUtf16Le(const uint8_t* bytes, size_t n) {
  // The units after the mark, the two zero bytes that follow the data
  // included: an odd last byte becomes a unit whose high byte is 0.
  const size_t data = n - 2;
  const size_t count = (data + 1) / 2;
  char16_t* units = m_textLines.ReserveUnits(count);
  size_t k = 0;
  for (; k < count; ++k) {
    const char16_t u = static_cast<char16_t>(bytes[2 + 2 * k] | (bytes[3 + 2 * k] << 8));
    if (u == 0) break;
    units[k] = u;
  }
  m_textLines.SetUnits(k);
}

void CStepCountInfo::DecodeUtf16Be(const uint8_t* bytes, size_t n) {
  // An odd last byte is dropped.
  const size_t count = (n - 2) / 2;
  char16_t* units = m_textLines.ReserveUnits(count);
  size_t k = 0;
  for (; k < count; ++k) {
    const char16_t u = static_cast<char16_t>((bytes[2 + 2 * k] << 8) | bytes[3 + 2 * k]);
    if (u == 0) break;
    units[k] = u;
  }
  m_textLines.SetUnits(k);
}

bool CStepCountInfo::CountLines() {
  CStepCounts counts;
  ClassifyState state = m_classifyState;
  m_textLines.ForEachLine([&](const auto* p, size_t n) {
    TallyLine(counts, m_syntax, state, p, n, CountSink{});
  });
  m_counts += counts;
  m_classifyState = state;
  m_textLines.RemoveAll();
  ReleaseBuffer();
  return true;
}

std::u16string CStepCountInfo::ClassifyLine(std::u16string_view line, std::u16string& comment) {
  ClassifyState state = m_classifyState;
  TextSink sink;
  if (m_extInfo != nullptr) ClassifyChars(m_syntax, state, line.data(), line.size(), sink);
  else sink.code = line;  // no language: nothing is a comment
  m_classifyState = state;
  comment = std::move(sink.comment);
  return std::move(sink.code);
}

void CStepCountInfo::StoreResult(CItemFile* item) const {
  if (item == nullptr) return;
  item->m_encoding = m_encoding;
  item->m_counts = m_counts;
  item->m_fileSize = m_fileSize;
  item->m_modifiedTime = m_modifiedTime;
  item->m_countTime = m_countTime;
  item->m_isCounted = 1;
  item->m_notCounted = NotCountedReason::None;
  item->m_notCountedError = 0;
}

void CStepCountInfo::StoreFailure(CItemFile* item) const {
  if (item != nullptr) item->SetNotCounted(m_failure, m_failureError);
}

bool CStepCountInfo::GeneratedName() {
  if (!m_excludeGenerated) return false;
  const GeneratedMarker marker = GeneratedByName(m_nativePath);
  if (marker == GeneratedMarker::None) return false;
  Fail(NotCountedReason::Generated, static_cast<int>(marker));
  return true;
}

namespace {
// Enough of a text's start for its first lines: the markers stand in them.
constexpr size_t kHeadUnits = 8192;
}  // namespace

bool CStepCountInfo::GeneratedText() {
  if (!m_excludeGenerated) return false;
  const size_t n = std::min(m_textLines.Length(), kHeadUnits);
  std::u16string head;
  if (m_textLines.ViewsBytes()) {
    head.assign(m_textLines.Ascii(), m_textLines.Ascii() + n);
  } else {
    head.assign(m_textLines.Units(), n);
  }
  const GeneratedMarker marker = GeneratedByText(head, m_extInfo);
  if (marker == GeneratedMarker::None) return false;
  Fail(NotCountedReason::Generated, static_cast<int>(marker));
  return true;
}

bool CStepCountInfo::GeneratedPiece(const uint8_t* bytes, size_t n) {
  if (!m_excludeGenerated) return false;
  // The markers are ASCII: UTF-16 is read unit by unit, any other encoding
  // byte by byte (its ASCII bytes stand for themselves).
  std::u16string head;
  if (m_encoding == Utf16Le || m_encoding == Utf16Be) {
    const bool little = m_encoding == Utf16Le;
    for (size_t i = 0; i + 1 < n && head.size() < kHeadUnits; i += 2) {
      head += static_cast<char16_t>(little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1]);
    }
  } else {
    head.assign(bytes, bytes + std::min(n, kHeadUnits));
  }
  const GeneratedMarker marker = GeneratedByText(head, m_extInfo);
  if (marker == GeneratedMarker::None) return false;
  Fail(NotCountedReason::Generated, static_cast<int>(marker));
  return true;
}
