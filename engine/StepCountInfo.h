// The line counter of one file at a time.
//
// Per file it binds to a record, reads the file, detects its encoding,
// decodes it into lines, counts them and stores the results in the record,
// or why there are none. It starts no thread: the counting worker in job/
// runs one over the found-file list.
#pragma once

#include <cstdint>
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
#include "engine/StepCounts.h"
#include "engine/TextLines.h"

class CSourceFile;

class CStepCountInfo {
 public:
  CStepCountInfo();
  ~CStepCountInfo();
  CStepCountInfo(const CStepCountInfo&) = delete;
  CStepCountInfo& operator=(const CStepCountInfo&) = delete;

  // Per-file steps, in this order for each record: PrepareFile, clear the
  // record's m_isCounted, CountFile, then StoreResult when CountFile
  // succeeded and StoreFailure when it did not.
  void PrepareFile(const CItemFile* item);
  bool CountFile();
  bool LoadFile();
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
  // Reads a file whose status tells no size to its end into m_buffer;
  // returns false when a read fails or the file reaches 4 GiB.
  bool ReadToEnd(CSourceFile& file, size_t& n);
  // Decodes bytes[0..n) with a legacy converter, or as a view when all are ASCII.
  void DecodeMultiByte(CConverter& converter, const uint8_t* bytes, size_t n);
  void ReleaseBuffer();

  CBuffer<uint8_t> m_buffer;  // the file's bytes and two zero bytes
  CConverter m_sjis{"windows-31j"};
  CConverter m_utf8{"UTF-8"};
  CConverter m_euc{"EUC-JP"};
  CConverter m_jis{"ISO-2022-JP"};
  CSyntax m_syntax;  // of m_extInfo, prepared by PrepareFile
};
