// Which lines a comparison counted: the hunks of a modified file's edit
// script, each with its physical line numbers on both sides, its steps and
// its lines, kept on disk until the outputs write them.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "diff/DiffSteps.h"
#include "diff/KeyCompare.h"
#include "engine/TextLines.h"

enum class DetailKind : uint8_t { Added, Changed, Deleted };

// "追加", "変更", "削除".
std::u16string_view DetailKindText(DetailKind kind);
// "added", "changed", "deleted".
std::string_view DetailKindName(DetailKind kind);

// One counted step: a line added (NEW's only), deleted (OLD's only) or
// changed (OLD's line and the NEW line that replaced it). Line numbers are
// physical, from 1; 0 on the side that has no line. The texts are the
// decoded lines, whole, without their line break.
struct CDetailLine {
  DetailKind kind = DetailKind::Changed;
  uint32_t oldLine = 0, newLine = 0;
  std::u16string oldText, newText;
};

// One hunk: the effective lines of each side between two matched ones. Its
// span on each side runs from its first line to its last, in physical lines
// (comment and blank lines between them included); a side without lines in
// the hunk has count 0 and, as in a unified diff, the start is the line
// after which the other side's lines come (0: before the first line).
struct CDetailHunk {
  uint32_t oldStart = 0, oldCount = 0;
  uint32_t newStart = 0, newCount = 0;
  CDiffSteps steps;
  // Changed steps first, in order, then the deleted or added ones.
  std::vector<CDetailLine> lines;
};

// Why a modified file has no details.
enum class DetailsGap : uint8_t {
  Unread,      // a side could not be read or counted, or memory ran out
  Changed,     // a side read in pieces changed or could not be read again for its texts
  NotStored,   // the temporary file could not be written (a full disk)
  NoTempFile,  // no temporary file could be made and the memory set aside for details is used up
  ReadBack,    // the temporary file could not be read back
};

// "読めないファイル", ...: what the listings show in place of the hunks.
std::u16string_view DetailsGapText(DetailsGap gap);
// "unread", "changed", "not_stored", "no_temp_file", "read_back": the JSON's.
std::string_view DetailsGapName(DetailsGap gap);

struct CFileDetails {
  std::vector<CDetailHunk> hunks;
  // Why there are none, when CDetailsSpool::Get says so.
  DetailsGap gap = DetailsGap::Unread;
  // The steps of every hunk together.
  CDiffSteps Steps() const;
};

// Makes the details of a compared pair from its edit script: `oldLines` and
// `newLines` give the physical line (from 1) of each side's effective lines
// by key index, and the texts give the lines' text (null: no text).
CFileDetails MakeDetails(const CKeyScript& script, std::span<const uint32_t> oldLines,
                         std::span<const uint32_t> newLines, const CTextLines* oldText,
                         const CTextLines* newText);

// Where a file's details lie in a CDetailsSpool; size 0: none, and `gap` says why.
struct CDetailsRef {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t lines = 0;  // the detail lines of every hunk: the file's steps
  DetailsGap gap = DetailsGap::Unread;
};

// Holds the details of every file of a run on disk, in an unnamed temporary
// file, so that a run holds the details of the file in hand only. When no
// such file can be made, up to `memoryBytes` of details are held in memory
// and the files past that get none (DetailsGap::NoTempFile). Put and Get may
// be called from any thread.
class CDetailsSpool {
 public:
  static constexpr uint64_t kMemoryBytes = uint64_t{64} << 20;

  explicit CDetailsSpool(uint64_t memoryBytes = kMemoryBytes);
  ~CDetailsSpool();
  CDetailsSpool(const CDetailsSpool&) = delete;
  CDetailsSpool& operator=(const CDetailsSpool&) = delete;

  // Stores `details`; a ref of size 0 with the reason when it could not be
  // stored (a full disk).
  CDetailsRef Put(const CFileDetails& details);
  // Reads back what Put stored; false when it cannot, or when `ref` holds
  // none, with the reason in details.gap.
  bool Get(const CDetailsRef& ref, CFileDetails& details) const;
  // Whether the details are held in memory, no temporary file having been made.
  bool InMemory() const { return m_fd < 0; }

 private:
  mutable std::mutex m_mutex;
  int m_fd = -1;
  uint64_t m_size = 0;       // bytes written to m_fd
  std::string m_memory;      // without a file
  uint64_t m_memoryBytes = 0;  // the most m_memory may hold
};
