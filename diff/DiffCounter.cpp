#include "diff/DiffCounter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include "diff/Moves.h"
#include "engine/GeneratedCode.h"
#include "platform/Folder.h"

namespace {

std::string FolderPrefix(const std::string& root) {
  return !root.empty() && root.back() == '/' ? root : root + '/';
}

std::string RelativePath(const std::string& path, const std::string& prefix) {
  return path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
}

}  // namespace

CDiffFileList PairFiles(const CItemFileList& oldList, const std::string& oldRoot,
                        const CItemFileList& newList, const std::string& newRoot) {
  const std::string oldPrefix = FolderPrefix(oldRoot);
  const std::string newPrefix = FolderPrefix(newRoot);
  CDiffFileList entries;
  entries.reserve(newList.size() + oldList.size());
  std::vector<std::string> oldPaths;
  oldPaths.reserve(oldList.size());
  std::unordered_map<std::string_view, size_t> oldIndex;
  oldIndex.reserve(oldList.size());
  for (size_t i = 0; i < oldList.size(); ++i) {
    oldPaths.push_back(RelativePath(oldList[i]->m_nativePath, oldPrefix));
  }
  for (size_t i = 0; i < oldList.size(); ++i) oldIndex.emplace(oldPaths[i], i);
  std::vector<bool> paired(oldList.size(), false);
  for (const auto& record : newList) {
    CDiffFile entry;
    entry.m_relativePath = RelativePath(record->m_nativePath, newPrefix);
    entry.m_new = record.get();
    entry.m_status = DiffStatus::Added;
    const auto found = oldIndex.find(entry.m_relativePath);
    if (found != oldIndex.end() && !paired[found->second]) {
      paired[found->second] = true;
      entry.m_old = oldList[found->second].get();
      entry.m_status = DiffStatus::Unchanged;
    }
    entries.push_back(std::move(entry));
  }
  for (size_t i = 0; i < oldList.size(); ++i) {
    if (paired[i]) continue;
    CDiffFile entry;
    entry.m_relativePath = std::move(oldPaths[i]);
    entry.m_old = oldList[i].get();
    entry.m_status = DiffStatus::Deleted;
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

// The folders one side could not read, by path relative to its root ("" for
// the root itself), each with the record its entries share.
class CUnreadFolders {
 public:
  CUnreadFolders(const CSearchErrors& errors, const std::string& root, bool onOld) {
    const std::string prefix = FolderPrefix(root);
    if (errors.m_folderError != 0) {
      m_all = std::make_shared<CUnreadFolder>(
          CUnreadFolder{onOld, prefix.substr(0, prefix.size() - 1), errors.m_folderError});
    }
    for (const CSkippedFolder& folder : errors.m_skippedFolders) {
      // The search reports a folder as its path without the trailing "/".
      const std::string relative = RelativePath(folder.m_nativePath + '/', prefix);
      std::string key = relative.empty() ? relative : relative.substr(0, relative.size() - 1);
      m_folders.emplace(std::move(key),
                        std::make_shared<CUnreadFolder>(
                            CUnreadFolder{onOld, folder.m_nativePath, folder.m_error}));
    }
  }

  // The unread folder nearest above `relativePath`, or null.
  std::shared_ptr<const CUnreadFolder> Above(const std::string& relativePath) const {
    if (m_all != nullptr) return m_all;
    if (m_folders.empty()) return nullptr;
    // Walks up the path's folders, deepest first, then the root ("").
    for (size_t end = relativePath.rfind('/'); end != std::string::npos && end > 0;
         end = relativePath.rfind('/', end - 1)) {
      const auto found = m_folders.find(std::string_view(relativePath).substr(0, end));
      if (found != m_folders.end()) return found->second;
    }
    const auto root = m_folders.find(std::string_view());
    return root != m_folders.end() ? root->second : nullptr;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::shared_ptr<const CUnreadFolder> m_all;  // the root could not be listed
  std::unordered_map<std::string, std::shared_ptr<const CUnreadFolder>, Hash, std::equal_to<>>
      m_folders;
};

}  // namespace

void MarkUnreadFolders(CDiffFileList& entries, const CSearchErrors& oldErrors,
                       const std::string& oldRoot, const CSearchErrors& newErrors,
                       const std::string& newRoot) {
  const CUnreadFolders oldUnread(oldErrors, oldRoot, /*onOld=*/true);
  const CUnreadFolders newUnread(newErrors, newRoot, /*onOld=*/false);
  for (CDiffFile& entry : entries) {
    if ((entry.m_old == nullptr) == (entry.m_new == nullptr)) continue;  // a pair is compared
    const CUnreadFolders& other = entry.m_new != nullptr ? oldUnread : newUnread;
    if (auto folder = other.Above(entry.m_relativePath)) {
      entry.m_status = DiffStatus::NotCompared;
      entry.m_unreadFolder = std::move(folder);
    }
  }
}

std::u16string NotComparedText(const CDiffFile& entry) {
  if (entry.m_status != DiffStatus::NotCompared || entry.m_unreadFolder == nullptr) return {};
  const CUnreadFolder& folder = *entry.m_unreadFolder;
  return std::u16string(folder.m_onOld ? u"旧側" : u"新側") + u"のフォルダーを読み込めません: " +
         NativeToDisplay(folder.m_nativePath) + u": " + FolderErrorText(folder.m_error);
}

void TakeGeneratedEntries(CDiffFileList& entries, CExcludedList& excluded) {
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    CDiffFile& entry = entries[i];
    const bool oldGenerated = entry.m_old == nullptr || entry.m_old->IsGenerated();
    const bool newGenerated = entry.m_new == nullptr || entry.m_new->IsGenerated();
    if (entry.m_status == DiffStatus::Excluded && oldGenerated && newGenerated) {
      const CItemFile& item = entry.m_new != nullptr ? *entry.m_new : *entry.m_old;
      const auto marker = static_cast<GeneratedMarker>(item.m_notCountedError);
      excluded.push_back({item.m_nativePath, DisplayToUtf8(GeneratedMarkerText(marker)), false, true, i});
      continue;
    }
    if (kept != i) entries[kept] = std::move(entry);
    ++kept;
  }
  entries.resize(kept);
}

std::u16string ExcludedText(const CDiffFile& entry) {
  if (entry.m_status != DiffStatus::Excluded) return {};
  const bool onOld = entry.m_old != nullptr && entry.m_old->IsGenerated();
  const CItemFile* item = onOld ? entry.m_old : entry.m_new;
  if (item == nullptr) return {};
  return std::u16string(onOld ? u"旧側: " : u"新側: ") + item->NotCountedText();
}

DiffFolderError CheckDiffFolders(const std::string& oldRoot, const std::string& newRoot) {
  if (!IsFolder(oldRoot)) return DiffFolderError::OldMissing;
  if (!IsFolder(newRoot)) return DiffFolderError::NewMissing;
  return DiffFolderError::None;
}

bool SameFileBytes(ISourceReader& a, ISourceReader& b, const std::function<bool()>& stopped) {
  if (a.Size() != b.Size()) return false;
  // A /proc file tells no size and may go on for ever: two of them are
  // compared as far as a file read whole goes, and past it are not known to
  // be the same.
  const uint64_t size = a.Size();
  const uint64_t most = size != 0 ? size + 1 : uint64_t{16} << 20;
  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<uint8_t> x, y;
  uint64_t done = 0;
  for (;;) {
    if (done >= most || (stopped && stopped())) return false;
    if (size != 0) {
      // A hole in both files reads as zeros in both: it is passed over, so
      // that two sparse files of gigabytes are compared at once.
      const uint64_t next = std::min(a.NextData(done), b.NextData(done));
      if (next > done && a.Seek(next) && b.Seek(next)) done = next;
    }
    if (x.empty()) {
      x.resize(kChunk);
      y.resize(kChunk);
    }
    const int64_t na = a.ReadAll(x.data(), kChunk);
    const int64_t nb = b.ReadAll(y.data(), kChunk);
    if (na < 0 || nb < 0 || na != nb ||
        std::memcmp(x.data(), y.data(), static_cast<size_t>(na)) != 0) {
      return false;
    }
    if (na == 0) return true;
    done += static_cast<uint64_t>(na);
  }
}

CDiffCounter::CDiffCounter() {
  m_oldCounter.SetStopProbe(&m_stopped);
  m_newCounter.SetStopProbe(&m_stopped);
}

CompareLimits CDiffCounter::Limits() const {
  CompareLimits limits = m_limits;
  if (m_stopped) limits.stopped = m_stopped;
  return limits;
}

void CDiffCounter::SetSources(const ISource* oldSource, const ISource* newSource) {
  m_oldCounter.SetSource(oldSource);
  m_newCounter.SetSource(newSource);
}

bool CDiffCounter::SameBytes(const CItemFile& oldItem, const CItemFile& newItem) {
  // The bytes are compared whatever lock another program holds: a file that
  // could not be counted may still be the same on both sides.
  ISourceOpener& a = m_oldCounter.Opener();
  ISourceOpener& b = m_newCounter.Opener();
  bool same = a.Open(oldItem.m_nativePath, ISourceOpener::Lock::None) &&
              b.Open(newItem.m_nativePath, ISourceOpener::Lock::None) &&
              SameFileBytes(a.Reader(), b.Reader(), m_stopped);
  a.Reader().Close();
  b.Reader().Close();
  return same;
}

void CDiffCounter::SetPieceSizes(uint64_t wholeFileBytes, size_t pieceBytes,
                                 size_t longLineUnits) {
  m_oldCounter.SetPieceSizes(wholeFileBytes, pieceBytes, longLineUnits);
  m_newCounter.SetPieceSizes(wholeFileBytes, pieceBytes, longLineUnits);
}

void CDiffCounter::Compare(CDiffFile& entry) {
  entry.m_details = {};
  entry.m_steps = {};
  entry.m_hasSteps = false;
  entry.m_bounded = false;
  try {
    if (entry.m_old != nullptr && entry.m_new != nullptr) {
      CompareBoth(entry);
    } else if (entry.m_status == DiffStatus::NotCompared) {
      // The side is counted for its record (NEW's count sheet lists it), but
      // with the other side unread its lines are neither added nor deleted.
      if (entry.m_new != nullptr) {
        CountOneSide(m_newCounter, *entry.m_new, &CDiffSteps::added, entry);
      } else if (entry.m_old != nullptr) {
        CountOneSide(m_oldCounter, *entry.m_old, &CDiffSteps::deleted, entry);
      }
      entry.m_steps = {};
      entry.m_hasSteps = false;
    } else if (entry.m_new != nullptr) {
      entry.m_status = DiffStatus::Added;
      if (entry.m_moveKeys != nullptr) {
        CountMoveKeys(m_newCounter, *entry.m_new, m_newTap, &CDiffSteps::added, entry);
      } else {
        CountOneSide(m_newCounter, *entry.m_new, &CDiffSteps::added, entry);
      }
    } else if (entry.m_old != nullptr) {
      entry.m_status = DiffStatus::Deleted;
      if (entry.m_moveKeys != nullptr) {
        CountMoveKeys(m_oldCounter, *entry.m_old, m_oldTap, &CDiffSteps::deleted, entry);
      } else {
        CountOneSide(m_oldCounter, *entry.m_old, &CDiffSteps::deleted, entry);
      }
    }
  } catch (const std::exception&) {
    // Out of memory for the keys or the script: the records keep what was
    // counted, the steps are unknown, and the run goes on.
    entry.m_steps = {};
    entry.m_hasSteps = false;
    entry.m_bounded = false;
    entry.m_moveKeys = nullptr;
    if (entry.m_old != nullptr && entry.m_new != nullptr) entry.m_status = DiffStatus::Modified;
  }
  // A side left out as generated code: the entry is left out (both sides,
  // or its only side) or shown as such, never as added, deleted or changed.
  if ((entry.m_old != nullptr && entry.m_old->IsGenerated()) ||
      (entry.m_new != nullptr && entry.m_new->IsGenerated())) {
    entry.m_status = DiffStatus::Excluded;
    entry.m_steps = {};
    entry.m_hasSteps = false;
    entry.m_bounded = false;
    entry.m_moveKeys = nullptr;
  }
  ReleaseText(m_oldCounter);
  ReleaseText(m_newCounter);
  ReleaseKeys();
}

void CDiffCounter::CountOneSide(CStepCountInfo& counter, CItemFile& item,
                                uint32_t CDiffSteps::*kind, CDiffFile& entry) {
  // Counted exactly as counting counts it: whole or in pieces.
  counter.PrepareFile(&item);
  item.m_isCounted = 0;
  counter.CountInto(&item);
  if (item.m_isCounted == 0) return;
  entry.m_steps.*kind = counter.m_counts.effectiveLines;
  entry.m_hasSteps = true;
}

void CDiffCounter::CountMoveKeys(CStepCountInfo& counter, CItemFile& item, CSideTap& tap,
                                 uint32_t CDiffSteps::*kind, CDiffFile& entry) {
  // Counted as counting counts it, the keys taken on the way into the
  // side's key buffer (reused from file to file), then kept at their size.
  CMoveKeys& move = *entry.m_moveKeys;
  std::vector<CHash128>& keys = &counter == &m_oldCounter ? m_oldHashes : m_newHashes;
  keys.clear();
  if (!CountTapped(counter, item, tap, keys, nullptr, /*digest=*/false)) {
    entry.m_moveKeys = nullptr;
    return;
  }
  entry.m_steps.*kind = counter.m_counts.effectiveLines;
  entry.m_hasSteps = true;
  move.count = static_cast<uint32_t>(keys.size());
  move.digest = KeysDigest(keys);
  // A file far larger than any worth pairing by likeness keeps its digest only.
  if (move.exactOnly || keys.size() > kMoveKeysPerFile) {
    move.exactOnly = true;
    move.keys = {};
  } else {
    move.keys.assign(keys.begin(), keys.end());
  }
}

void CDiffCounter::CompareBoth(CDiffFile& entry) {
  CItemFile& oldItem = *entry.m_old;
  CItemFile& newItem = *entry.m_new;
  const SideLoad oldLoad = LoadSide(m_oldCounter, oldItem);
  const SideLoad newLoad =
      oldLoad == SideLoad::Larger ? SideLoad::Larger : LoadSide(m_newCounter, newItem);
  if (oldLoad == SideLoad::Larger || newLoad == SideLoad::Larger) {
    m_oldCounter.m_textLines.RemoveAll();
    m_newCounter.m_textLines.RemoveAll();
    ComparePieces(entry);
    return;
  }
  const bool oldLoaded = oldLoad == SideLoad::Loaded;
  const bool newLoaded = newLoad == SideLoad::Loaded;

  if (!oldLoaded || !newLoaded) {
    // Without both texts there is nothing to compare line by line: the side
    // that loaded is counted, and the bytes decide the status.
    if (oldLoaded) {
      m_oldCounter.CountLines();
      m_oldCounter.StoreResult(&oldItem);
    }
    if (newLoaded) {
      m_newCounter.CountLines();
      m_newCounter.StoreResult(&newItem);
    }
    entry.m_status = SameBytes(oldItem, newItem)
                         ? DiffStatus::Unchanged
                         : DiffStatus::Modified;
    return;
  }

  // NEW is counted first, as counting does, and its text kept: most pairs
  // are unchanged, and then OLD has the same counts without being counted.
  // The same relative path has the same extension, hence the same language.
  m_syntax.Assign(*m_newCounter.m_extInfo);
  CTextSpan newSpan;
  CountText(m_newCounter, m_syntax, nullptr, nullptr, &newSpan);
  if (SameLines(TextSpan(m_oldCounter.m_textLines), newSpan)) {
    ReleaseText(m_newCounter);
    m_newCounter.StoreResult(&newItem);
    ReleaseText(m_oldCounter);
    m_oldCounter.m_counts = m_newCounter.m_counts;  // OLD keeps its own encoding, size and times
    m_oldCounter.StoreResult(&oldItem);
    entry.m_status = DiffStatus::Unchanged;
    entry.m_hasSteps = true;
    return;
  }

  // Different lines: OLD is counted with its keys, NEW again with its keys.
  // With details, both texts stay until the hunks have taken their lines.
  const bool details = m_details != nullptr;
  CountText(m_oldCounter, m_syntax, &m_table, &m_oldKeys, nullptr, details ? &m_oldLines : nullptr);
  if (!details) ReleaseText(m_oldCounter);
  m_oldCounter.StoreResult(&oldItem);
  m_newCounter.m_counts = {};
  m_newCounter.m_classifyState = {};
  CountText(m_newCounter, m_syntax, &m_table, &m_newKeys, nullptr, details ? &m_newLines : nullptr);
  if (!details) ReleaseText(m_newCounter);
  m_newCounter.StoreResult(&newItem);

  m_table.Clear();  // from here on the numbers stand for the keys
  const CKeyComparison result =
      CompareKeys(m_oldKeys, m_newKeys, Limits(), details ? &m_script : nullptr);
  entry.m_status = DiffStatus::Modified;
  entry.m_steps = result.steps;
  entry.m_bounded = result.bounded;
  entry.m_hasSteps = true;
  if (details && !result.stopped) {
    entry.m_details = m_details->Put(MakeDetails(m_script, m_oldLines, m_newLines,
                                                 &m_oldCounter.m_textLines, &m_newCounter.m_textLines));
  }
}

void CDiffCounter::Details(CDiffFile& entry, uint64_t maxWork) {
  if (m_details == nullptr || entry.m_status != DiffStatus::MovedModified || entry.m_old == nullptr ||
      entry.m_new == nullptr) {
    return;
  }
  // Copies: the records keep what counting stored in them.
  CItemFile oldItem = *entry.m_old;
  CItemFile newItem = *entry.m_new;
  CompareLimits limits = Limits();
  limits.maxWork = std::min(limits.maxWork, maxWork);
  try {
    const SideLoad oldLoad = LoadSide(m_oldCounter, oldItem);
    const SideLoad newLoad =
        oldLoad == SideLoad::Larger ? SideLoad::Larger : LoadSide(m_newCounter, newItem);
    if (oldLoad == SideLoad::Larger || newLoad == SideLoad::Larger) {
      m_oldCounter.m_textLines.RemoveAll();
      m_newCounter.m_textLines.RemoveAll();
      DetailsInPieces(entry, oldItem, newItem, limits);
    } else if (oldLoad == SideLoad::Loaded && newLoad == SideLoad::Loaded && m_newCounter.m_extInfo != nullptr) {
      m_syntax.Assign(*m_newCounter.m_extInfo);  // a pair is of one language
      m_oldCounter.m_counts = {};
      m_oldCounter.m_classifyState = {};
      m_newCounter.m_counts = {};
      m_newCounter.m_classifyState = {};
      CountText(m_oldCounter, m_syntax, &m_table, &m_oldKeys, nullptr, &m_oldLines);
      CountText(m_newCounter, m_syntax, &m_table, &m_newKeys, nullptr, &m_newLines);
      m_table.Clear();
      const CKeyComparison result = CompareKeys(m_oldKeys, m_newKeys, limits, &m_script);
      if (!result.stopped) {
        entry.m_steps = result.steps;
        entry.m_bounded = result.bounded;
        entry.m_details = m_details->Put(MakeDetails(m_script, m_oldLines, m_newLines,
                                                     &m_oldCounter.m_textLines, &m_newCounter.m_textLines));
      }
    }
  } catch (const std::exception&) {
    // Out of memory: the pair keeps its steps, without details.
    entry.m_details = {};
  }
  ReleaseText(m_oldCounter);
  ReleaseText(m_newCounter);
  ReleaseKeys();
}

void CDiffCounter::DetailsInPieces(CDiffFile& entry, CItemFile& oldItem, CItemFile& newItem,
                                   const CompareLimits& limits) {
  // As ComparePieces compares a pair, on copies of the records.
  CSideRead oldRead, newRead;
  const bool counted = CountBothTapped(oldItem, newItem, /*lines=*/true, oldRead, newRead);
  if (!counted || (m_stopped && m_stopped())) return;
  const CKeyComparison result = CompareHashes(limits, /*script=*/true);
  if (result.stopped) return;
  entry.m_steps = result.steps;
  entry.m_bounded = result.bounded;
  entry.m_details = PieceDetails(oldItem, newItem, oldRead, newRead);
}

bool CDiffCounter::CountBothTapped(CItemFile& oldItem, CItemFile& newItem, bool lines, CSideRead& oldRead,
                                   CSideRead& newRead) {
  const bool oldCounted =
      CountTapped(m_oldCounter, oldItem, m_oldTap, m_oldHashes, lines ? &m_oldLines : nullptr);
  oldRead = {m_oldTap.Digest(), oldItem.m_counts.lines, m_oldCounter.m_encoding};
  const bool newCounted =
      CountTapped(m_newCounter, newItem, m_newTap, m_newHashes, lines ? &m_newLines : nullptr);
  newRead = {m_newTap.Digest(), newItem.m_counts.lines, m_newCounter.m_encoding};
  return oldCounted && newCounted;
}

bool CDiffCounter::CountTapped(CStepCountInfo& counter, CItemFile& item, CSideTap& tap,
                               std::vector<CHash128>& keys, std::vector<uint32_t>* lines,
                               bool digest) {
  counter.PrepareFile(&item);
  item.m_isCounted = 0;
  tap.Begin(keys, lines, digest);
  counter.SetLineTap(&tap);
  counter.CountInto(&item);
  counter.SetLineTap(nullptr);
  return item.m_isCounted != 0;
}

void CDiffCounter::ComparePieces(CDiffFile& entry) {
  CItemFile& oldItem = *entry.m_old;
  CItemFile& newItem = *entry.m_new;
  // Each side is counted as counting counts it, in pieces when it is large,
  // and gives its keys and the digest of its lines on the way: one pass each.
  // With details, the physical line of each key too.
  const bool details = m_details != nullptr;
  CSideRead oldRead, newRead;
  const bool counted = CountBothTapped(oldItem, newItem, details, oldRead, newRead);
  if (m_stopped && m_stopped()) return;
  if (!counted) {
    entry.m_status = SameBytes(oldItem, newItem)
                         ? DiffStatus::Unchanged
                         : DiffStatus::Modified;
    return;
  }
  // The same lines: the same digest and the same number of lines. No text of
  // this size is held to compare line by line, so the 128-bit digest decides
  // (see SideTap.h).
  if (oldRead.digest == newRead.digest && oldRead.lines == newRead.lines) {
    entry.m_status = DiffStatus::Unchanged;
    entry.m_hasSteps = true;
    return;
  }
  const CKeyComparison result = CompareHashes(Limits(), details);
  entry.m_status = DiffStatus::Modified;
  entry.m_steps = result.steps;
  entry.m_bounded = result.bounded;
  entry.m_hasSteps = true;
  if (details && !result.stopped) {
    try {
      entry.m_details = PieceDetails(oldItem, newItem, oldRead, newRead);
    } catch (const std::bad_alloc&) {
      entry.m_details = {};  // out of memory for the details: the steps stay
    }
  }
}

CKeyComparison CDiffCounter::CompareHashes(const CompareLimits& limits, bool script) {
  // The common first and last keys belong to some minimal script: only the
  // keys between them are numbered and compared.
  const std::span<const CHash128> a(m_oldHashes), b(m_newHashes);
  const auto [head, tail] = CommonEnds(a, b);
  m_hashTable.Number(a.subspan(head, a.size() - head - tail), m_oldKeys);
  m_hashTable.Number(b.subspan(head, b.size() - head - tail), m_newKeys);
  m_hashTable.Clear();  // from here on the numbers stand for the keys
  m_oldHashes = {};
  m_newHashes = {};
  const CKeyComparison result = CompareKeys(m_oldKeys, m_newKeys, limits, script ? &m_script : nullptr);
  if (script) {
    // The script numbers the keys from the first one compared: from here on
    // it numbers them from each file's first, as the lines are kept.
    const auto shift = static_cast<uint32_t>(head);
    for (CKeyHunk& hunk : m_script.hunks) {
      hunk.oldAt += shift;
      hunk.newAt += shift;
    }
    for (uint32_t& key : m_script.oldKeys) key += shift;
    for (uint32_t& key : m_script.newKeys) key += shift;
  }
  return result;
}

CDetailsRef CDiffCounter::PieceDetails(const CItemFile& oldItem, const CItemFile& newItem,
                                       const CSideRead& oldRead, const CSideRead& newRead) {
  CFileDetails details = MakeDetails(m_script, m_oldLines, m_newLines, nullptr, nullptr);
  m_oldLines = {};
  m_newLines = {};
  m_script = {};
  // The lines the hunks name, in order (a hunk's changed lines come before
  // its deleted or added ones, which come after them in the file).
  std::vector<uint32_t> wantOld, wantNew;
  for (const CDetailHunk& hunk : details.hunks) {
    for (const CDetailLine& line : hunk.lines) {
      if (line.oldLine != 0) wantOld.push_back(line.oldLine);
      if (line.newLine != 0) wantNew.push_back(line.newLine);
    }
  }
  std::vector<std::u16string> oldTexts, newTexts;
  if (!ReadLines(m_oldCounter, oldItem, m_oldTap, oldRead, wantOld, oldTexts) ||
      !ReadLines(m_newCounter, newItem, m_newTap, newRead, wantNew, newTexts)) {
    return {0, 0, 0, DetailsGap::Changed};
  }
  size_t nextOld = 0, nextNew = 0;
  for (CDetailHunk& hunk : details.hunks) {
    for (CDetailLine& line : hunk.lines) {
      if (line.oldLine != 0) line.oldText = std::move(oldTexts[nextOld++]);
      if (line.newLine != 0) line.newText = std::move(newTexts[nextNew++]);
    }
  }
  return m_details->Put(details);
}

bool CDiffCounter::ReadLines(CStepCountInfo& counter, const CItemFile& item, CSideTap& tap,
                             const CSideRead& first, const std::vector<uint32_t>& wanted,
                             std::vector<std::u16string>& texts) {
  if (!std::is_sorted(wanted.begin(), wanted.end()) ||
      std::adjacent_find(wanted.begin(), wanted.end()) != wanted.end()) {
    return false;  // never so: the hunks' lines ascend on each side
  }
  // A copy: the record keeps what the first pass stored in it.
  CItemFile again = item;
  counter.PrepareFile(&again);
  again.m_isCounted = 0;
  tap.BeginTexts(wanted, texts);
  counter.SetLineTap(&tap);
  counter.CountInto(&again);
  counter.SetLineTap(nullptr);
  // The texts are those the first pass compared only when the side decodes
  // as it did then, to the same lines.
  return again.m_isCounted != 0 && counter.m_encoding == first.encoding &&
         again.m_counts.lines == first.lines && tap.Digest() == first.digest;
}

void CDiffCounter::ReleaseKeys() {
  constexpr size_t kKeepKeys = size_t{1} << 20;
  m_table.Clear();
  m_hashTable.Clear();
  m_oldHashes.clear();
  m_newHashes.clear();
  if (m_oldHashes.capacity() > kKeepKeys / 4) m_oldHashes = {};
  if (m_newHashes.capacity() > kKeepKeys / 4) m_newHashes = {};
  m_oldKeys.clear();
  m_newKeys.clear();
  if (m_oldKeys.capacity() > kKeepKeys) m_oldKeys = {};
  if (m_newKeys.capacity() > kKeepKeys) m_newKeys = {};
  m_oldLines.clear();
  m_newLines.clear();
  if (m_oldLines.capacity() > kKeepKeys) m_oldLines = {};
  if (m_newLines.capacity() > kKeepKeys) m_newLines = {};
  m_script.Clear();
  if (m_script.oldKeys.capacity() + m_script.newKeys.capacity() > kKeepKeys) m_script = {};
}
