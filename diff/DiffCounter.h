// The comparison of two versions of a source tree, file by file.
//
// The two folders are searched with the same options; PairFiles pairs the
// two found-file lists by path relative to each folder, and CDiffCounter
// counts both sides of each entry as counting does and compares them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diff/Details.h"
#include "diff/DiffSteps.h"
#include "diff/FileKeys.h"
#include "diff/KeyCompare.h"
#include "diff/SideTap.h"
#include "engine/ItemFile.h"
#include "engine/LineClassifier.h"
#include "engine/StepCountInfo.h"
#include "platform/Source.h"
#include "search/FolderSearch.h"

// A folder that one side of a comparison could not read (whole or in part),
// which keeps the files of the other side below it from being compared.
struct CUnreadFolder {
  bool m_onOld = false;      // OLD's folder (the entry's file is NEW's); else NEW's
  std::string m_nativePath;  // full native path, as the search reported it
  int m_error = 0;           // errno value
};

// What a one-sided entry keeps of its effective lines once counted, so that
// it can be paired with a file moved on the other side (see Moves.h).
struct CMoveKeys {
  bool exactOnly = false;       // only the digest is kept, not the keys
  CHash128 digest;              // of the keys in order
  uint32_t count = 0;           // effective lines
  std::vector<CHash128> keys;   // each effective line's key, unless exactOnly
};

// One entry of the comparison: a path and the record of each side that has it.
struct CDiffFile {
  std::string m_relativePath;  // native bytes, relative to each folder
  CItemFile* m_old = nullptr;  // owned by OLD's list; null when the file is only in NEW
  CItemFile* m_new = nullptr;  // owned by NEW's list; null when the file is only in OLD
  DiffStatus m_status = DiffStatus::Unchanged;
  CDiffSteps m_steps;
  // False until compared, and when a side that has the file could not be
  // counted: then the steps are unknown, not zero.
  bool m_hasSteps = false;
  // The steps come from the bounded comparison (see CompareKeys).
  bool m_bounded = false;
  // Set for a NotCompared entry: the other side's folder that could not be
  // read. Shared by every entry below it.
  std::shared_ptr<const CUnreadFolder> m_unreadFolder;
  // Moved or MovedModified: OLD's path relative to its folder (m_relativePath
  // is NEW's), and the share of lines in common, in percent.
  std::string m_oldPath;
  uint32_t m_similarity = 0;
  // Modified or MovedModified, when details are asked for (SetDetails):
  // where the hunks lie; size 0 when the pair has none, with the reason (a
  // side that could not be read, or that changed before its texts were read
  // again).
  CDetailsRef m_details;
  // Set by PrepareMoves on a one-sided entry that may be paired by content:
  // Compare fills it as it counts the side. Let go once moves are paired.
  std::shared_ptr<CMoveKeys> m_moveKeys;
};

// The entries of one comparison: NEW's files in the order found, then the
// files only in OLD in OLD's order.
using CDiffFileList = std::vector<CDiffFile>;

// Pairs the records of two found-file lists by their path relative to their
// folder (`oldRoot`, `newRoot` as given to the search), comparing exact bytes:
// names that differ only in letter case are different files. The entries
// point at the lists' records, which must outlive them. Status is Added or
// Deleted for one-sided entries and Unchanged, until compared, for pairs.
CDiffFileList PairFiles(const CItemFileList& oldList, const std::string& oldRoot,
                        const CItemFileList& newList, const std::string& newRoot);

// Marks NotCompared every one-sided entry whose path lies below a folder that
// the other side's search could not read (`oldErrors` for NEW's files,
// `newErrors` for OLD's), and gives it that folder: a file missing from a
// listing that failed may well be there, so it is neither added nor deleted.
// A folder listed only in part counts as unread; a root that could not be
// listed at all covers every entry. The roots are those given to PairFiles.
void MarkUnreadFolders(CDiffFileList& entries, const CSearchErrors& oldErrors,
                       const std::string& oldRoot, const CSearchErrors& newErrors,
                       const std::string& newRoot);

// Takes out of `entries` every Excluded entry whose sides are all generated
// code, appending each to `excluded` (the path of NEW's record, else OLD's);
// the entries with one generated side of two stay, as Excluded.
void TakeGeneratedEntries(CDiffFileList& entries, CExcludedList& excluded);

// Why an Excluded entry was left out: the side and its marker ("旧側: 生成コード: @generated").
std::u16string ExcludedText(const CDiffFile& entry);

// Why a NotCompared entry was not compared: which side's folder could not be
// read, its path and the reason ("新側のフォルダーを読み込めません: PATH:
// アクセス権がありません"); empty for any other entry.
std::u16string NotComparedText(const CDiffFile& entry);

// Which of the two folders cannot be searched. OLD is checked first.
enum class DiffFolderError { None, OldMissing, NewMissing };
DiffFolderError CheckDiffFolders(const std::string& oldRoot, const std::string& newRoot);

// Counts and compares the entries of a comparison, one at a time. Holds the
// decoded texts and keys of one pair of files small enough to read whole
// (as counting reads them), or only the keys of a larger pair: nothing of a
// file is kept once its entry is done, beyond what its records hold. With
// details, a larger pair's hunks come from its script and the physical line
// of each key; their texts from a second pass over each side that keeps only
// the lines the hunks name, checked against the first by the digest of its
// lines (SideTap.h).
class CDiffCounter {
 public:
  CDiffCounter();
  CDiffCounter(const CDiffCounter&) = delete;
  CDiffCounter& operator=(const CDiffCounter&) = delete;

  // Counts each side that has the file into its record (as counting does)
  // and sets the entry's status, steps and flags:
  //   added / deleted   every effective line is an added / deleted step;
  //   both sides        Unchanged when the decoded lines are the same (steps
  //                     0/0/0), otherwise Modified with the steps of
  //                     CompareKeys over the effective lines' keys;
  //   not counted       the side's record is marked not counted with its reason,
  //                     no steps; a pair is Unchanged only when both files
  //                     have the same bytes;
  //   NotCompared       (set by MarkUnreadFolders) the side is counted into
  //                     its record, the status stays and there are no steps.
  // When either file of a pair is one that counting reads in pieces, both
  // are counted so with a CSideTap, and the digests of their lines decide
  // Unchanged (see SideTap.h).
  // Once m_stopped says so, the entry in hand is given up part-way: what it
  // holds then means nothing, and it must not be told.
  void Compare(CDiffFile& entry);
  // Reads OLD's files from `oldSource` and NEW's from `newSource`; null for
  // files by their native paths, as they are at first.
  void SetSources(const ISource* oldSource, const ISource* newSource);
  // Whether generated code is left out (CStepCountInfo::SetExcludeGenerated):
  // an entry with a generated side becomes Excluded, without steps.
  void SetExcludeGenerated(bool exclude) {
    m_oldCounter.SetExcludeGenerated(exclude);
    m_newCounter.SetExcludeGenerated(exclude);
  }
  // Where the hunks of every Modified pair go (Details.h); null for none.
  // Shared by the counters of a run; must outlive the entries' use of it.
  void SetDetails(CDetailsSpool* spool) { m_details = spool; }
  // Reads a MovedModified pair again, both files whole (in pieces when
  // either is large, as Compare does), and stores its hunks; the steps
  // become those of its script (the same as the pairing's, which compared
  // the same keys within `maxWork`). The records are left as they are.
  // Nothing for a file that cannot be read.
  void Details(CDiffFile& entry, uint64_t maxWork);
  // Lets go of the folders each side holds open for its next file, at the
  // end of a run.
  void ForgetFolders() {
    m_oldCounter.ForgetFolder();
    m_newCounter.ForgetFolder();
  }

  CompareLimits m_limits;
  // Polled while a pair is read and compared; empty for never. Set before
  // the first Compare; safe to call on the comparing thread.
  std::function<bool()> m_stopped;

  // Tests and tools: files larger than `wholeFileBytes` are read in pieces
  // of `pieceBytes`, and lines longer than `longLineUnits` classified in parts.
  void SetPieceSizes(uint64_t wholeFileBytes, size_t pieceBytes,
                     size_t longLineUnits = CLineCounter::kLongLineUnits);

 private:
  void CompareBoth(CDiffFile& entry);
  // Whether the two sides' files hold the same bytes (SameFileBytes).
  bool SameBytes(const CItemFile& oldItem, const CItemFile& newItem);
  // m_limits with m_stopped as their stop.
  CompareLimits Limits() const;
  // Compares a pair of which a file is too large to hold whole.
  void ComparePieces(CDiffFile& entry);
  // Counts `item` as counting does, its keys (and with `lines` their lines)
  // taken on the way; with `digest`, the digest of its lines too.
  bool CountTapped(CStepCountInfo& counter, CItemFile& item, CSideTap& tap,
                   std::vector<CHash128>& keys, std::vector<uint32_t>* lines = nullptr,
                   bool digest = true);
  // What the first pass over a side read in pieces found, for the second.
  struct CSideRead {
    CHash128 digest;
    uint32_t lines = 0;
    EncodingKind encoding = NoEncoding;
  };
  // Counts both sides of a pair with their taps (with `lines`, each key's
  // line too) and says what each pass found; false when either failed.
  bool CountBothTapped(CItemFile& oldItem, CItemFile& newItem, bool lines, CSideRead& oldRead,
                       CSideRead& newRead);
  // Compares the keys' hashes of a pair counted with taps; with `script`,
  // the script's keys are numbered from each file's first key.
  CKeyComparison CompareHashes(const CompareLimits& limits, bool script);
  // The details of a pair counted with taps, from m_script and the keys'
  // lines, the texts read again; stored, or the reason they are not.
  CDetailsRef PieceDetails(const CItemFile& oldItem, const CItemFile& newItem,
                           const CSideRead& oldRead, const CSideRead& newRead);
  // Counts a side again, keeping the texts of the physical lines `wanted`
  // (ascending); false when it does not read as it did the first time.
  bool ReadLines(CStepCountInfo& counter, const CItemFile& item, CSideTap& tap, const CSideRead& first,
                 const std::vector<uint32_t>& wanted, std::vector<std::u16string>& texts);
  // Details of a MovedModified pair of which a file is read in pieces.
  void DetailsInPieces(CDiffFile& entry, CItemFile& oldItem, CItemFile& newItem,
                       const CompareLimits& limits);
  void CountOneSide(CStepCountInfo& counter, CItemFile& item, uint32_t CDiffSteps::*kind,
                    CDiffFile& entry);
  void CountMoveKeys(CStepCountInfo& counter, CItemFile& item, CSideTap& tap,
                     uint32_t CDiffSteps::*kind, CDiffFile& entry);
  void ReleaseKeys();

  CStepCountInfo m_oldCounter;
  CStepCountInfo m_newCounter;
  CSyntax m_syntax;
  CKeyTable m_table;
  CHashKeyTable m_hashTable;
  CSideTap m_oldTap;
  CSideTap m_newTap;
  std::vector<CHash128> m_oldHashes;  // of a pair counted with taps
  std::vector<CHash128> m_newHashes;
  std::vector<uint32_t> m_oldKeys;
  std::vector<uint32_t> m_newKeys;
  CDetailsSpool* m_details = nullptr;
  std::vector<uint32_t> m_oldLines;  // the physical line of each key, with details
  std::vector<uint32_t> m_newLines;
  CKeyScript m_script;
};

// True when two open readers give the same bytes from where they are to
// their ends, and no read fails. Reads no more than a file that counting takes
// may hold (less than 4 GiB): files that go on past it are not known to be
// the same. Gives up, false, once `stopped` says so.
bool SameFileBytes(ISourceReader& a, ISourceReader& b, const std::function<bool()>& stopped = {});
