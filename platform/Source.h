// Where a job's files come from: a source lists its entries in a stable
// order, says what it could not read, and opens an entry as a reader of its
// bytes. The search takes the entries it lists, the engine counts the bytes
// its readers give, and a comparison compares two readers; none of them
// opens a path. A folder on disk is one source (CFolderSource); an archive or
// a repository's tree is another, added as one class of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A folder the search could not open or list (whole or in part).
struct CSkippedFolder {
  std::string m_nativePath;  // full native path, without a trailing "/"
  int m_error = 0;           // errno value
};
using CSkippedFolderList = std::vector<CSkippedFolder>;

// A file or folder left out on purpose: by an exclusion pattern (the search)
// or as generated code (the count). A folder is listed once, never walked.
struct CExcludedEntry {
  std::string m_nativePath;  // the entry's id; a folder's without a trailing "/"
  std::string m_rule;        // the pattern as written, or the generated-code marker found
  bool m_folder = false;
  bool m_generated = false;  // left out as generated code, not by a pattern
  size_t m_foundBefore = 0;  // how many found files came before it, for the found order
};
using CExcludedList = std::vector<CExcludedEntry>;

// What the search could not read. The search thread fills it; its owner
// reads it once WM_FILESEARCH_END has arrived.
struct CSearchErrors {
  // The chosen folder's errno value when it could not be opened or listed at
  // all (nothing below it was searched); 0 when it was.
  int m_folderError = 0;
  // Every other folder that could not be read, in the order they were met.
  CSkippedFolderList m_skippedFolders;
  // What was left out on purpose, in the order found. Sources leave it alone:
  // the search and the count fill it.
  CExcludedList m_excluded;
};

// What a listing needs from whoever drives it: a thread that can be stopped,
// a user who answers the subfolder question, a progress display.
class ISearchHost {
 public:
  enum class Signal { None, Stop, Quit };
  virtual ~ISearchHost() = default;
  // Polled before each entry; Stop or Quit ends the walk at once.
  virtual Signal Poll() = 0;
  // Asked once, when the first subfolder comes up; false keeps the walk in
  // the chosen folder.
  virtual bool AskSubfolders() = 0;
  // A folder's entries have all been taken.
  virtual void FolderDone() = 0;
  // Asked before the walk goes into the folder `folder` (its id, without a
  // trailing "/"; folder.substr(rootLength) is its path relative to the
  // root): false leaves it unlisted. A source that lists without a walk
  // (an index) need not ask: the search then leaves out its entries itself.
  virtual bool EnterFolder(std::string_view folder, size_t rootLength) {
    (void)folder;
    (void)rootLength;
    return true;
  }
};

// What a listing knows of an entry's kind without opening it.
enum class SourceEntryKind : uint8_t { File, Link, Other, Unknown };

// One entry a source lists (never a folder: folders are the source's own walk).
struct CSourceEntry {
  // Its identity, what Open takes and what the found-file record keeps: the
  // source's root, a "/" and the path relative to it (native bytes). The
  // taker may move it out.
  std::string m_id;
  size_t m_rootLength = 0;  // m_id.substr(m_rootLength) is the path relative to the root
  // Size and modification time (seconds since the epoch) when the listing
  // tells them without a call per file; kUnknown otherwise (a folder's walk
  // does not stat its files: the reader tells them once opened).
  static constexpr int64_t kUnknown = -1;
  int64_t m_size = kUnknown;
  int64_t m_modifiedTime = kUnknown;
  SourceEntryKind m_kind = SourceEntryKind::Unknown;
};

// Why opening or reading an entry failed. NoTempSpace: the entry had to be
// copied into the temporary folder to be read, and the copy could not be
// written (a full temporary folder); Error() tells how.
enum class ReadFailure { None, Open, NotRegular, Locked, Read, Encrypted, NoTempSpace };

// The bytes of one open entry, read on from the start in pieces of any size,
// and read again from the start with Rewind (counting a large file detects
// its encoding over all its bytes first, then decodes it).
class ISourceReader {
 public:
  virtual ~ISourceReader() = default;
  // The size and modification time (seconds since the epoch) the entry had
  // when it was opened; a size of 0 may still yield bytes (a /proc file).
  virtual uint64_t Size() const = 0;
  virtual int64_t ModifiedTime() const = 0;
  // Reads on from where the last call stopped until `n` bytes have arrived
  // or the entry ends. Returns the bytes read, or -1 when a read fails.
  virtual int64_t ReadAll(uint8_t* buffer, size_t n) = 0;
  // Goes back to the first byte. Returns false when that cannot be done.
  virtual bool Rewind() = 0;
  // Where the first stored bytes at or after `from` begin: the bytes before
  // are a hole that reads as zeros (a sparse file), or the entry ends there.
  // Leaves the reading place as it is. A reader that knows no holes gives
  // `from`.
  virtual uint64_t NextData(uint64_t from) { return from; }
  // Goes on reading from byte `offset`. Returns false when that cannot be done.
  virtual bool Seek(uint64_t) { return false; }
  // Lets go of the entry; reading again needs another Open.
  virtual void Close() = 0;
  virtual ReadFailure LastFailure() const = 0;
  // The errno value that goes with the failure, where there is one.
  virtual int Error() const = 0;
};

// Opens a source's entries one after the other, for one thread: whatever it
// keeps from one entry to the next (an open folder, an archive's position)
// needs no lock. Its reader stays valid until the opener goes.
class ISourceOpener {
 public:
  // How an entry is opened: for counting, not while another program holds
  // it locked for writing; for comparing bytes, whatever holds it.
  enum class Lock { Shared, None };
  virtual ~ISourceOpener() = default;
  // Opens the entry `id` (a CSourceEntry's m_id) into Reader(), closing the
  // one before. False when it cannot be read, with the reader's LastFailure
  // and Error saying why.
  virtual bool Open(const std::string& id, Lock lock = Lock::Shared) = 0;
  virtual ISourceReader& Reader() = 0;
  // Lets go of what is kept for the next entry, at the end of a run. After
  // it, and when it is destroyed, the opener touches its source no more
  // until the next Open: a job's source may go while its counters keep
  // their openers.
  virtual void Forget() = 0;
};

// What a source is, for a record of the run that lets another person count
// the same files again: a folder's path; an archive's path, size and SHA-256;
// a folder's tree in a revision: the repository, the revision as given and
// the commit it named.
struct CSourceIdentity {
  enum class Kind : uint8_t { Folder, Archive, Revision };
  Kind kind = Kind::Folder;
  // The folder, the archive file, or the folder in the repository's work
  // tree, as a full native path (a relative one is made full against the
  // current folder; links are not resolved).
  std::string path;
  // An archive's: its size in bytes and the SHA-256 of its bytes as 64
  // lowercase hex digits, both read at once; when it could not be read, -1,
  // empty, and the errno value in `error`.
  int64_t size = -1;
  std::string sha256;
  int error = 0;
  // A revision's: the repository's top folder (its git folder when bare),
  // the revision as given and the full commit id in hex.
  std::string repository;
  std::string revision;
  std::string commit;
};

class ISource {
 public:
  virtual ~ISource() = default;
  // The name the source was made from, as typed; every entry's id starts
  // with it (and a "/" unless it ends in one). An empty name names nothing.
  virtual const std::string& Root() const = 0;
  // Lists every entry below the root, depth first, each folder's entries in
  // name order, handing each one to `take`. Polls `host` before each entry,
  // asks it the subfolder question once, when the first subfolder comes up,
  // and tells it when a folder is done. What cannot be read goes into
  // `errors` with its errno value: the root in m_folderError (nothing
  // listed), any folder below it in m_skippedFolders. Returns None when
  // done, else the signal that ended it. Safe to call from any one thread.
  virtual ISearchHost::Signal List(ISearchHost& host,
                                   const std::function<void(CSourceEntry&)>& take,
                                   CSearchErrors& errors) const = 0;
  // Whether List hands the entries on in the folder walk's order (depth
  // first, each folder's entries in name order). A source that hands them
  // in an order of its own (an archive, as it reads them, so that they are
  // counted while it reads on) may also hand one path twice, the later
  // replacing the earlier: whoever keeps its entries puts them in the walk's
  // order once they are all in, keeping the last of a path.
  virtual bool ListsInWalkOrder() const { return true; }
  // Whether List does heavy work of its own while the entries it hands on
  // are counted (decompressing an archive): a count then leaves it a
  // processor. By default, a source that lists in an order of its own.
  virtual bool ListingDecompresses() const { return !ListsInWalkOrder(); }
  // Told, before it lists, by a job that opens each entry it takes once and
  // reads it through (a count, not a comparison): the source may then let
  // go of an entry's bytes as soon as its reader is closed.
  virtual void ReadsEachEntryOnce() {}
  // An opener for one thread's entries. Any number may be open at once.
  virtual std::unique_ptr<ISourceOpener> NewOpener() const = 0;
  // Opens the root as List would, listing nothing: 0 when it can be read,
  // else the errno value List would put in m_folderError. Quick, so that a
  // program can name a missing folder or an unreadable archive before it
  // asks anything. A source that cannot be made unreadable gives 0.
  virtual int Probe() const { return 0; }
  // What the source is (see CSourceIdentity); by default a folder named by
  // Root(). Whatever it has to read is read on the first call, which may
  // come from any thread; later calls give the same value.
  virtual CSourceIdentity Identity() const;
};
