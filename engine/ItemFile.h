// The record of one target file: the search creates it from the file's path,
// the counting worker fills in the results, the report turns it into a row.
//
// The record is what the engine hands on. The engine's files, from a file's
// bytes to its record:
//   ExtInfo.h         the language registry: extension to language, its
//                     comment and literal syntax, whether it is ticked at
//                     start; its entries are listed in Languages.cpp
//   LanguageSelection.h  which languages a job counts, a set of keys
//   Encoding.h        which of six encodings a file's bytes are in
//   Converter.h       legacy encodings to UTF-16, through ICU
//   TextLines.h       a file's decoded text, cut into lines as it is read
//   CharScan.h        finding line ends and other characters sixteen at a time
//   LineClassifier.h  each line's code and comment text, with what is open
//                     (a literal, a block comment) carried to the next line
//   LineCounter.h     the lines of a text that comes a piece at a time
//   DateTime.h        date-times as the report stores them, and their text form
//   ItemFile.h        this record (CItemFile) and the found-file list
//   StepCountInfo.h   one file at a time: read, detect, decode, count, and
//                     store the counts or the reason for none in its record
// The engine starts no threads: job/ runs a CStepCountInfo over the found-file
// list on a worker thread, and report/ reads the finished records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DateTime.h"
#include "engine/Encoding.h"
#include "engine/ExtInfo.h"
#include "engine/StepCounts.h"

// Turns a native (byte) path into display text: UTF-8, with each byte that
// is not part of valid UTF-8 written as \x and two lowercase hex digits
// (\x82\xa0 for a Shift_JIS "あ"), so that a legacy-encoded name still shows
// and two names that differ only in such bytes show differently.
std::u16string NativeToDisplay(std::string_view native);

// UTF-16 text to UTF-8 (lone surrogates become U+FFFD).
std::string DisplayToUtf8(std::u16string_view text);

// Why a record was not counted. None while it is counted or has not had its turn.
enum class NotCountedReason : uint8_t {
  None,
  Gone,            // the file is no longer there (ENOENT)
  NotRegularFile,  // a folder, FIFO, device or socket named like a source file
  TooLarge,        // 4 GiB or more: the record's sizes and counts are 32-bit
  Locked,          // another program holds an exclusive lock on it
  NoPermission,    // EACCES or EPERM
  Binary,          // bytes that no text holds, before any sign of an encoding
  ReadError,       // opening or reading failed otherwise; the errno value says how
  OutOfMemory,
  NoLanguage,      // its extension is in no language of the registry
  Encrypted,       // an archive's entry that needs a password
  // Generated code, when the job leaves it out: not a failure but an
  // exclusion (the error field holds the GeneratedMarker found).
  Generated,
  NoTempSpace,     // an archive's entry that could not be copied into the temporary folder
};

// The short text of a reason, in Japanese; `error` (an errno value) completes
// a read error ("読み込みエラー: Input/output error").
std::u16string NotCountedText(NotCountedReason reason, int error);

// The error text of the C library for `error`, in the program's locale.
std::u16string ErrnoText(int error);

class CItemFile {
 public:
  // From the file's full native path (its source's entry id): the folder
  // (ending in "/") and the name exactly as the listing returned it. The
  // language comes from the path's extension through the language registry;
  // everything else starts empty.
  explicit CItemFile(std::string nativePath);

  // The display form of the full path (made from the native path when asked).
  std::u16string Path() const { return NativeToDisplay(m_nativePath); }
  std::u16string_view Language() const { return LanguageName(m_language); }
  // Empty until counted.
  std::u16string_view EncodingName() const { return GetEncodingName(m_encoding); }
  // The registry's entry for the path's extension; null when none.
  const CExtInfo* ExtInfo() const;

  // A found-file list holds a record per file, so a record is kept small:
  // the path once, as its native bytes; language and encoding as one byte each.
  // What is opened: the entry's id in its source (platform/Source.h), for a
  // folder the full native path. Linux names are bytes.
  std::string m_nativePath;
  CStepCounts m_counts;
  uint32_t m_fileSize = 0;  // the bytes counted
  DateTimeValue m_modifiedTime;
  DateTimeValue m_countTime;
  int32_t m_isCounted = 0;
  // Why it was not counted; together they fill the padding after m_isCounted.
  NotCountedReason m_notCounted = NotCountedReason::None;
  uint16_t m_notCountedError = 0;  // the errno value of a read error
  LanguageId m_language = LanguageId::None;
  EncodingKind m_encoding = NoEncoding;

  // Marks the record not counted, for `reason`.
  void SetNotCounted(NotCountedReason reason, int error = 0);
  // Left out as generated code (see GeneratedCode.h).
  bool IsGenerated() const { return m_notCounted == NotCountedReason::Generated; }
  std::u16string NotCountedText() const {
    return ::NotCountedText(m_notCounted, m_notCountedError);
  }
};

// The found-file list: the records of one job in the order the search found
// them, owned by the list.
using CItemFileList = std::vector<std::unique_ptr<CItemFile>>;
