// A zip, tar (plain or compressed) or 7z archive as a source of files,
// read through libarchive without extracting anything.
//
// The listing reads every header once, in the archive's order, and hands
// each entry on as it comes (ListsInWalkOrder is false: the taker puts them
// in the folder walk's order, so that an archive of a tree lists as the
// tree). What is kept is what extracting would give: of two entries with
// the same name the last (both are handed; the taker keeps the last);
// folder entries only shape the tree; links (symbolic or hard) are listed
// as entries that are not regular files, so they are never followed.
//
// Names become UTF-8: a name that is valid UTF-8 is taken as it is (so is
// one the archive marks as UTF-8), any other is read as CP932, what Windows
// writes, and a name that is neither keeps its bytes (the display escapes
// them). A leading "./" is dropped; nothing else of a name is changed, and
// no name is ever used as a path on disk.
//
// An entry's id is the archive's path, ":/" and the entry's name
// ("delivery.zip:/src/app/main.c"), so that the folder column shows
// "delivery.zip:/src/app", which no folder on disk is mistaken for, and the
// path relative to the root is the entry's name.
//
// The archive is decompressed once, while it is listed: the bytes of each
// regular entry the search takes (up to 16 MiB) are kept as they go by, in
// memory for a count (which reads each entry once and lets it go) or in an
// unnamed temporary file, the spool, and the openers read them from there
// in any order and at once. Any other entry an opener reads with a handle
// of its own, going forward, and opening the archive again for an entry
// behind it or for Rewind; an entry the temporary folder has no room for is
// not read at all. An entry is never held whole, and its stated size is not
// trusted: a reader of an entry read from the archive tells no size, so
// that the counter reads it to its end, in pieces past 16 MiB.
#pragma once

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Source.h"

// The errno values an archive's listing reports: the file is neither a
// folder nor an archive that can be read; the archive is damaged part-way
// (the entries read before the damage are listed); the archive is a zip
// whose entries' data overlap one another or share a header, as a zip
// bomb's do to expand a small file enormously (none is read).
constexpr int kNotArchiveError = EMEDIUMTYPE;
constexpr int kDamagedArchiveError = EBADMSG;
constexpr int kOverlappingArchiveError = ENOEXEC;

struct CArchiveIndex;
struct CZipDirectory;

class CArchiveSource : public ISource {
 public:
  // The archive file `path`, a native path taken as typed.
  explicit CArchiveSource(std::string path);
  ~CArchiveSource() override;

  // The path and ":/": every id starts with it.
  const std::string& Root() const override { return m_root; }
  // Entries come in the archive's order, and a name may come twice.
  bool ListsInWalkOrder() const override { return false; }
  // False for a zip whose directory can be read: its entries are then
  // decompressed by the threads that count them, and the listing only
  // reads headers.
  bool ListingDecompresses() const override;
  ISearchHost::Signal List(ISearchHost& host, const std::function<void(CSourceEntry&)>& take,
                           CSearchErrors& errors) const override;
  std::unique_ptr<ISourceOpener> NewOpener() const override;
  // Entries counted at once are then handed on in memory, not through the
  // spool (see ArchiveSource.cpp); from the next listing on.
  void ReadsEachEntryOnce() override { m_readOnce = true; }
  // Opens the archive and reads its headers up to the first that is not a
  // folder's.
  int Probe() const override;
  // The archive's size and SHA-256 are read in one pass over the file, on a
  // thread of its own from the first listing on (so that the record of the
  // run at its end need not wait for them), or on the first call.
  CSourceIdentity Identity() const override;

 private:
  std::string m_path;
  std::string m_root;
  bool m_readOnce = false;
  // The zip's directory, read once for the count's threads and every
  // listing (null when the file has none that can be read), and whether the
  // file starts as a zip (a self-extracting one does not).
  std::shared_ptr<const CZipDirectory> ZipDirectory() const;
  mutable std::once_flag m_zipOnce;
  mutable std::shared_ptr<const CZipDirectory> m_zipDirectory;
  mutable bool m_zipAtStart = false;
  mutable std::once_flag m_identityOnce;
  mutable CSourceIdentity m_identity;

  std::shared_ptr<CArchiveIndex> m_index;  // shared with the openers, which may outlive the source
  mutable std::thread m_identityReader;
  // Ends that reading when the source goes first (a stopped job's archive
  // may be large and slow to read: nobody waits for it).
  std::atomic<bool> m_identityStop{false};
};

// Whether the path `a` comes before `b` in the folder walk's order: their
// "/"-separated names compared from the top down, each folder's entries
// (files and folders alike) in name order (NameLess).
bool WalkOrderLess(std::string_view a, std::string_view b);

// The source a typed path names: an archive when it is a regular file (or a
// link to one), else a folder (a missing path fails as a missing folder).
std::unique_ptr<ISource> MakeSource(const std::string& path);
