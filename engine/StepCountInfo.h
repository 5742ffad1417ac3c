// The line counter of one file at a time.
//
// Per file it binds to a record, reads the file's bytes through its source's
// opener (by default files by their native paths), detects its encoding,
// decodes it into lines, counts them and stores the results in the record,
// or why there are none. It starts no thread: the counting worker in job/
// runs one over the found-file list.
//
// A file of up to kWholeFileBytes is read whole, detected, decoded whole into
// m_textLines and counted (LoadFile, then CountLines). A larger one is read
// twice a piece at a time into buffers of a fixed size: once to detect its
// encoding over all its bytes, then again to decode and count it piece by
// piece. The counts are the same either way; memory stays a few MB whatever
// the file's size.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Buffer.h"
#include "engine/Converter.h"
#include "engine/DateTime.h"
#include "engine/Encoding.h"
#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/LineClassifier.h"
#include "engine/LineCounter.h"
#include "engine/StepCounts.h"
#include "engine/TextLines.h"
#include "platform/Source.h"

class CStepCountInfo {
 public:
  // Files up to this size are read and decoded whole, which takes up to
  // three times their size (the bytes, and two bytes a character); larger
  // ones are counted in pieces.
  static constexpr uint64_t kWholeFileBytes = uint64_t{16} << 20;
  // The bytes read at a time from a file counted in pieces.
  static constexpr size_t kPieceBytes = size_t{1} << 20;

  CStepCountInfo();
  ~CStepCountInfo();
  CStepCountInfo(const CStepCountInfo&) = delete;
  CStepCountInfo& operator=(const CStepCountInfo&) = delete;

  // Per-file steps, in this order for each record: PrepareFile, clear the
  // record's m_isCounted, CountFile, then StoreResult when CountFile
  // succeeded and StoreFailure when it did not.
  void PrepareFile(const CItemFile* item);
  // The same, with `language`'s syntax in place of the one the path's
  // extension selects (null: none). The entry must outlive the counting.
  void PrepareFile(const CItemFile* item, const CExtInfo* language);
  bool CountFile();
  // Reads, detects and decodes the file whole into m_textLines, as CountFile
  // reads a file it counts whole (diff counting compares two such texts).
  // A file that CountFile would count in pieces is not read: `larger` is then
  // set and false returned, with no failure noted.
  bool LoadFile(bool& larger);
  void StoreResult(CItemFile* item) const;
  // Marks the record not counted, with the reason CountFile found.
  void StoreFailure(CItemFile* item) const;
  // CountFile, then StoreResult or StoreFailure into `item`. Never throws:
  // one file that cannot be counted never stops a run.
  void CountInto(CItemFile* item);

  // Counts every line of m_textLines into m_counts, then empties it.
  bool CountLines();
  // Classifies `line` as the next line of the prepared file, updating the
  // classification state; returns the code text and puts the comment text
  // into `comment`. For tools and tests: CountLines does not go through it.
  std::u16string ClassifyLine(std::u16string_view line, std::u16string& comment);

  // Decoders: each turns the read buffer of `n` bytes (followed by two zero
  // bytes) into m_textLines.
  void DecodeShiftJis(const uint8_t* bytes, size_t n);
  void DecodeUtf16Le(const uint8_t* bytes, size_t n);
  void DecodeUtf16Be(const uint8_t* bytes, size_t n);
  void DecodeUtf8(const uint8_t* bytes, size_t n);
  void DecodeEuc(const uint8_t* bytes, size_t n);
  void DecodeJis(const uint8_t* bytes, size_t n);

  // Tests and tools: files larger than `wholeFileBytes` are counted in
  // pieces of `pieceBytes` (at least 1), and lines longer than
  // `longLineUnits` classified in parts.
  void SetPieceSizes(uint64_t wholeFileBytes, size_t pieceBytes,
                     size_t longLineUnits = CLineCounter::kLongLineUnits);

  // Reads the records' files from `source` (their m_nativePath is the
  // entry's id); null for files by their native paths, as they are at first.
  void SetSource(const ISource* source);
  // What the files are opened with, for comparing two files' bytes between them.
  ISourceOpener& Opener() { return *m_opener; }
  // Lets go of what the opener holds for the next file (a folder held
  // open), at the end of a run.
  void ForgetFolder() { m_opener->Forget(); }

  // Hands what CountFile counts to `tap` as well (diff counting); null for
  // none. With a tap every text is counted by the piece counter, also one
  // read whole (the counts are the same).
  void SetLineTap(ILineTap* tap);
  // Polled between pieces of a file counted in pieces: once it says true, the
  // file is given up (not counted, ECANCELED). Null or empty for never.
  void SetStopProbe(const std::function<bool()>* stopped) { m_stopped = stopped; }
  // Whether CountFile and LoadFile leave generated code out (GeneratedCode.h):
  // such a file fails with NotCountedReason::Generated and its marker.
  void SetExcludeGenerated(bool exclude) { m_excludeGenerated = exclude; }

  std::string m_nativePath;   // what is opened
  CTextLines m_textLines;
  EncodingKind m_encoding = NoEncoding;
  CStepCounts m_counts;
  uint32_t m_fileSize = 0;
  DateTimeValue m_modifiedTime;
  DateTimeValue m_countTime;
  const CExtInfo* m_extInfo = nullptr;
  ClassifyState m_classifyState;  // carried from line to line, reset per file
  // Why the last CountFile failed, and the errno value that goes with it.
  NotCountedReason m_failure = NotCountedReason::None;
  int m_failureError = 0;

 private:
  // Notes why the file is not counted; returns false.
  bool Fail(NotCountedReason reason, int error = 0);
  // Opens m_nativePath and takes its times; fails for a file of 4 GiB or more.
  // The reader is closed again when CountFile or LoadFile returns.
  ISourceReader* OpenFile();
  // Reads the opened file whole, detects and decodes it into m_textLines.
  // A file whose status tells no size and that holds more than `holdLimit`
  // bytes is only read that far: `larger` says so, and nothing is decoded.
  bool ReadWhole(ISourceReader& file, uint64_t holdLimit, bool& larger);
  // Reads a file whose status tells no size to its end into m_buffer, or
  // until it has read more than `holdLimit` bytes (then `larger`); returns
  // false when a read fails or the file reaches 4 GiB.
  bool ReadToEnd(ISourceReader& file, size_t& n, uint64_t holdLimit, bool& larger);
  // Counts the opened file a piece at a time, up to `size` bytes: detection
  // over all its bytes, then decoding and counting from the start again.
  bool CountPieces(ISourceReader& file, uint64_t size);
  bool DetectPieces(ISourceReader& file, uint64_t size);
  bool DecodePieces(ISourceReader& file, uint64_t size);
  // Decodes bytes[0..n) of a piece; `last` when no more text follows. Returns
  // how many bytes at the end are left for the next piece, at most one UTF-16
  // unit's first byte or the bytes after a legacy text's last ASCII byte.
  size_t DecodePiece(const uint8_t* bytes, size_t n, bool last);
  size_t DecodeUtf16Piece(const uint8_t* bytes, size_t n, bool last);
  size_t DecodeMultiBytePiece(CConverter& converter, const uint8_t* bytes, size_t n, bool last);
  // Decodes bytes[0..n) with a legacy converter, or as a view when all are ASCII.
  void DecodeMultiByte(CConverter& converter, const uint8_t* bytes, size_t n);
  void ReleaseBuffer();
  // Counts m_textLines, read whole, through the piece counter and its tap.
  bool CountTapped();
  bool Stopped() const { return m_stopped != nullptr && *m_stopped && (*m_stopped)(); }
  // Fails for a generated file, by its name, when generated code is left out.
  bool GeneratedName();
  // The same by the first lines of m_textLines, or of the first piece
  // bytes[0..n) of a file counted in pieces.
  bool GeneratedText();
  bool GeneratedPiece(const uint8_t* bytes, size_t n);

  CBuffer<uint8_t> m_buffer;  // the file's bytes and two zero bytes
  std::unique_ptr<ISourceOpener> m_opener;  // opens each file, keeping what the next one needs
  CConverter m_sjis{"windows-31j"};
  CConverter m_utf8{"UTF-8"};
  CConverter m_euc{"EUC-JP"};
  CConverter m_jis{"ISO-2022-JP"};
  CSyntax m_syntax;  // of m_extInfo, prepared by PrepareFile

  // Counting in pieces.
  uint64_t m_wholeFileBytes = kWholeFileBytes;
  size_t m_pieceBytes = kPieceBytes;
  CLineCounter m_pieceLines;
  bool m_textEnded = false;  // a zero character ended the text
  bool m_streaming = false;  // the legacy converter takes pieces cut anywhere
  bool m_firstPiece = true;  // the next piece starts the text

  ILineTap* m_lineTap = nullptr;
  const std::function<bool()>* m_stopped = nullptr;
  bool m_excludeGenerated = false;
};
