// The record of one target file: the search creates it from the file's path,
// the counting worker fills in the results, the report turns it into a row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DateTime.h"

// Turns a native (byte) path into display text: UTF-8, with U+FFFD for bytes
// that are not valid UTF-8, so that a legacy-encoded name still shows.
std::u16string NativeToDisplay(std::string_view native);

// UTF-16 text to UTF-8 (lone surrogates become U+FFFD).
std::string DisplayToUtf8(std::u16string_view text);

class CItemFile {
 public:
  // From the file's full native path: the folder (ending in "/") and the name
  // exactly as the listing returned it. The language comes from the path's
  // extension through the language table; everything else starts empty.
  explicit CItemFile(std::string nativePath);
  virtual ~CItemFile() = default;

  std::u16string m_path;  // display form of the full path
  std::u16string m_language;
  std::u16string m_encodingName;
  uint32_t m_effectiveChars = 0;
  uint32_t m_commentChars = 0;
  uint32_t m_lineCount = 0;
  uint32_t m_effectiveLines = 0;
  uint32_t m_mixedLines = 0;
  uint32_t m_commentLines = 0;
  uint32_t m_blankLines = 0;
  uint32_t m_fileSize = 0;
  DateTimeValue m_modifiedTime;
  DateTimeValue m_countTime;
  int32_t m_isCounted = 0;

  std::string m_nativePath;  // what is opened: Linux names are bytes
};

// The found-file list: the records of one job in the order the search found
// them, owned by the list.
using CItemFileList = std::vector<std::unique_ptr<CItemFile>>;
