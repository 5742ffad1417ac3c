#include "platform/ArchiveSource.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FolderSource.h"

namespace {

// Every call into libarchive is made under this lock. Each thread reads its
// own archive handle, yet ThreadSanitizer saw two counting threads free and
// allocate the same memory inside the library at once; reading the archive
// is sequential work anyway, and decoding and counting run outside the lock.
// Recursive: opening a handle happens inside a seek.
std::recursive_mutex& LibraryMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
using CLibraryLock = std::lock_guard<std::recursive_mutex>;

struct ArchiveCloser {
  void operator()(archive* a) const {
    const CLibraryLock lock(LibraryMutex());
    archive_read_free(a);
  }
};

}  // namespace

// What the listing learnt of each entry that is handed on, for the openers,
// and the spool the openers share.
//
// The walk's order is not the archive's, and a compressed tar can only be
// read forward: an opener that went back to the start for every entry behind
// it would decompress the archive once per entry. So one cursor, shared by
// all openers, goes through the archive once, and copies each entry the
// search took (up to 16 MiB) into an unnamed temporary file as it passes
// it; an opener then reads an entry from there, wherever it lies. An entry
// that is not in the spool (larger, or the spool could not be written: a
// full temporary folder) is read again from the archive by the opener's own
// handle.
struct CArchiveIndex {
  struct Item {
    size_t ordinal = 0;  // its header's place in the archive, from 0
    SourceEntryKind kind = SourceEntryKind::File;
    bool encrypted = false;
    int64_t mtime = 0;
  };
  struct Spooled {
    uint64_t offset = 0;
    uint64_t length = 0;
  };
  explicit CArchiveIndex(std::string archivePath) : path(std::move(archivePath)) {}
  CArchiveIndex(const CArchiveIndex&) = delete;
  CArchiveIndex& operator=(const CArchiveIndex&) = delete;
  ~CArchiveIndex() {
    if (cursor != nullptr) ArchiveCloser()(cursor);
    if (fd >= 0) close(fd);
  }

  // The entry `ordinal` in the spool; false when it is not there and cannot
  // be put there.
  bool Fetch(size_t ordinal, Spooled& where);

  const std::string path;
  std::mutex mutex;  // the listing fills it while openers may look up earlier entries
  std::unordered_map<std::string, Item> items;  // by id
  std::vector<bool> wanted;                     // by ordinal: taken by the search

  std::mutex spoolMutex;  // guards what follows
  archive* cursor = nullptr;
  size_t next = 0;  // the ordinal of the cursor's next header
  int fd = -1;      // the spool: an unnamed file, gone with the process
  bool failed = false;
  uint64_t end = 0;
  std::unordered_map<size_t, Spooled> spooled;
  std::vector<uint8_t> buffer;

 private:
  void SpoolEntry(size_t ordinal);
};

namespace {

constexpr size_t kBlockBytes = size_t{64} << 10;

// Sets this thread's character type to UTF-8 while it lives. libarchive
// converts a name the archive marks as UTF-8 into the locale's encoding,
// and in the C locale it gives none for a name beyond ASCII; in a UTF-8 one
// it gives the name as stored, and an unmarked name's bytes as they are.
class CUtf8Names {
 public:
  CUtf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 != static_cast<locale_t>(nullptr)) m_before = uselocale(utf8);
  }
  CUtf8Names(const CUtf8Names&) = delete;
  CUtf8Names& operator=(const CUtf8Names&) = delete;
  ~CUtf8Names() {
    if (m_before != static_cast<locale_t>(nullptr)) uselocale(m_before);
  }

 private:
  locale_t m_before = static_cast<locale_t>(nullptr);
};

using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

// Opens `path` for reading as any archive libarchive knows, compressed or
// not; null when it is not one (or cannot be opened), with `error` set.
ArchivePtr OpenArchive(const std::string& path, int& error) {
  const CLibraryLock lock(LibraryMutex());
  ArchivePtr a(archive_read_new());
  if (a == nullptr) {
    error = ENOMEM;
    return nullptr;
  }
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), kBlockBytes) != ARCHIVE_OK) {
    const int e = archive_errno(a.get());
    error = (e == ENOENT || e == EACCES || e == EPERM || e == EISDIR) ? e : kNotArchiveError;
    return nullptr;
  }
  error = 0;
  return a;
}

bool IsUtf8(const std::string& s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// `name` read as CP932 and written as UTF-8; false when it is not CP932.
bool Cp932ToUtf8(const std::string& name, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("windows-31j", &status);
  if (U_FAILURE(status)) return false;
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string units(name.size() + 1, u'\0');
  const int32_t length = ucnv_toUChars(cnv, units.data(), static_cast<int32_t>(units.size()),
                                       name.data(), static_cast<int32_t>(name.size()), &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) return false;
  int32_t bytes = 0;
  UErrorCode s2 = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, units.data(), length, &s2);
  out.assign(static_cast<size_t>(bytes), '\0');
  s2 = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, nullptr, units.data(), length, &s2);
  return U_SUCCESS(s2) || s2 == U_STRING_NOT_TERMINATED_WARNING;
}

// The entry's name as UTF-8 where it can be read as text, else its bytes.
std::string EntryName(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  std::string name = raw != nullptr ? raw : "";
  if (!IsUtf8(name)) {
    std::string converted;
    if (Cp932ToUtf8(name, converted)) name = std::move(converted);
  }
  while (name.size() > 2 && name.compare(0, 2, "./") == 0) name.erase(0, 2);
  return name;
}

// The place of an entry in the walk order: its names from the top down.
struct Listed {
  std::vector<std::string> parts;
  std::string name;
  int64_t mtime = CSourceEntry::kUnknown;
  int64_t size = CSourceEntry::kUnknown;
  CArchiveIndex::Item item;
};

std::vector<std::string> SplitName(const std::string& name) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t slash = name.find('/', from);
    parts.push_back(name.substr(from, slash - from));
    if (slash == std::string::npos) return parts;
    from = slash + 1;
  }
}

bool WalkLess(const Listed& a, const Listed& b) {
  const size_t n = std::min(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < n; ++i) {
    if (a.parts[i] != b.parts[i]) {
      // A file and a folder of one folder come in name order, as in the walk.
      return NameLess(a.parts[i], b.parts[i]);
    }
  }
  return a.parts.size() < b.parts.size();
}

// The archive source's reader: one handle, going forward through the
// archive's entries.
class CArchiveReader : public ISourceReader {
 public:
  CArchiveReader(std::string path, CArchiveIndex& index) : m_path(std::move(path)), m_index(index) {}

  // Fails as an entry the archive does not have.
  bool Missing() {
    m_open = false;
    return Fail(ReadFailure::Open, ENOENT);
  }

  // Opens the entry `item` (its header's ordinal, its kind).
  bool OpenAt(const CArchiveIndex::Item& item) {
    m_failure = ReadFailure::None;
    m_error = 0;
    m_open = false;
    if (item.kind != SourceEntryKind::File) return Fail(ReadFailure::NotRegular, 0);
    if (item.encrypted) return Fail(ReadFailure::Encrypted, 0);
    m_item = item;
    m_fromSpool = m_index.Fetch(item.ordinal, m_spooled);
    m_position = 0;
    if (m_fromSpool) {
      m_mtime = m_item.mtime;
    } else if (!SeekEntry(item.ordinal)) {
      return false;
    }
    m_open = true;
    return true;
  }

  // The bytes in the spool; the stated size of an entry read from the
  // archive is not trusted: none is told, and it is read to its end.
  uint64_t Size() const override { return m_fromSpool ? m_spooled.length : 0; }
  int64_t ModifiedTime() const override { return m_mtime; }
  int64_t ReadAll(uint8_t* buffer, size_t n) override {
    if (!m_open) {
      Fail(ReadFailure::Read, EBADF);
      return -1;
    }
    if (m_fromSpool) {
      size_t got = 0;
      while (got < n && m_position < m_spooled.length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - got, m_spooled.length - m_position));
        const ssize_t read =
            pread(m_index.fd, buffer + got, want, static_cast<off_t>(m_spooled.offset + m_position));
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) {
          Fail(ReadFailure::Read, read < 0 ? errno : EIO);
          return -1;
        }
        got += static_cast<size_t>(read);
        m_position += static_cast<uint64_t>(read);
      }
      return static_cast<int64_t>(got);
    }
    const CLibraryLock lock(LibraryMutex());
    size_t got = 0;
    while (got < n) {
      const la_ssize_t read = archive_read_data(m_archive.get(), buffer + got, n - got);
      if (read == 0) break;
      if (read < 0) {
        const int e = archive_errno(m_archive.get());
        m_archive.reset();  // the handle's place is no longer known
        Fail(ReadFailure::Read, e > 0 ? e : kDamagedArchiveError);
        return -1;
      }
      got += static_cast<size_t>(read);
    }
    return static_cast<int64_t>(got);
  }
  bool Rewind() override {
    if (!m_open) return false;
    if (m_fromSpool) {
      m_position = 0;
      return true;
    }
    m_archive.reset();  // the entry's bytes are read again from the archive
    if (!SeekEntry(m_item.ordinal)) {
      m_open = false;
      return false;
    }
    return true;
  }
  void Close() override { m_open = false; }
  ReadFailure LastFailure() const override { return m_failure; }
  int Error() const override { return m_error; }
  void Forget() {
    m_open = false;
    m_archive.reset();
  }

 private:
  bool Fail(ReadFailure failure, int error) {
    m_failure = failure;
    m_error = error;
    return false;
  }

  // Reads headers until the one at `ordinal`, opening the archive again when
  // it is behind the handle's place.
  bool SeekEntry(size_t ordinal) {
    const CUtf8Names names;
    const CLibraryLock lock(LibraryMutex());
    if (m_archive == nullptr || m_next > ordinal) {
      int error = 0;
      m_archive = OpenArchive(m_path, error);
      if (m_archive == nullptr) return Fail(ReadFailure::Open, error);
      m_next = 0;
    }
    archive_entry* entry = nullptr;
    while (m_next <= ordinal) {
      const int r = archive_read_next_header(m_archive.get(), &entry);
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
        m_archive.reset();
        return Fail(ReadFailure::Read, r == ARCHIVE_EOF ? ENOENT : kDamagedArchiveError);
      }
      ++m_next;
    }
    // An entry without a time has the archive's.
    m_mtime = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : ArchiveTime();
    return true;
  }

  int64_t ArchiveTime() const {
    struct stat st {};
    return stat(m_path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
  }

  std::string m_path;
  CArchiveIndex& m_index;
  ArchivePtr m_archive;
  size_t m_next = 0;  // the ordinal of the next header the handle reads
  CArchiveIndex::Item m_item;
  bool m_fromSpool = false;
  CArchiveIndex::Spooled m_spooled;
  uint64_t m_position = 0;  // in the spooled entry
  bool m_open = false;
  int64_t m_mtime = 0;
  ReadFailure m_failure = ReadFailure::None;
  int m_error = 0;
};

class CArchiveOpener : public ISourceOpener {
 public:
  CArchiveOpener(std::string path, std::shared_ptr<CArchiveIndex> index)
      : m_index(std::move(index)), m_reader(std::move(path), *m_index) {}

  bool Open(const std::string& id, Lock) override {
    CArchiveIndex::Item item;
    {
      const std::lock_guard<std::mutex> lock(m_index->mutex);
      const auto found = m_index->items.find(id);
      if (found == m_index->items.end()) return m_reader.Missing();
      item = found->second;
    }
    return m_reader.OpenAt(item);
  }
  ISourceReader& Reader() override { return m_reader; }
  void Forget() override { m_reader.Forget(); }

 private:
  std::shared_ptr<CArchiveIndex> m_index;
  CArchiveReader m_reader;
};

}  // namespace

bool CArchiveIndex::Fetch(size_t ordinal, Spooled& where) {
  const std::lock_guard<std::mutex> lock(spoolMutex);
  const CLibraryLock library(LibraryMutex());
  if (const auto found = spooled.find(ordinal); found != spooled.end()) {
    where = found->second;
    return true;
  }
  if (failed || ordinal < next || ordinal >= wanted.size() || !wanted[ordinal]) return false;
  if (fd < 0) {
    const char* dir = std::getenv("TMPDIR");
    fd = open(dir != nullptr && *dir != '\0' ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      failed = true;
      return false;
    }
  }
  if (cursor == nullptr) {
    int error = 0;
    cursor = OpenArchive(path, error).release();
    if (cursor == nullptr) {
      failed = true;
      return false;
    }
    next = 0;
  }
  archive_entry* entry = nullptr;
  while (next <= ordinal) {
    const int r = archive_read_next_header(cursor, &entry);
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      failed = true;  // the openers read what is left from the archive, and meet the damage
      return false;
    }
    const size_t k = next++;
    if (k < wanted.size() && wanted[k]) SpoolEntry(k);
    if (failed) return false;
  }
  if (const auto found = spooled.find(ordinal); found != spooled.end()) {
    where = found->second;
    return true;
  }
  return false;
}

void CArchiveIndex::SpoolEntry(size_t ordinal) {
  // Entries above this stay out: an opener reads them again from the archive.
  constexpr uint64_t kLargest = uint64_t{16} << 20;
  if (buffer.empty()) buffer.resize(size_t{1} << 20);
  uint64_t length = 0;
  for (;;) {
    const la_ssize_t read = archive_read_data(cursor, buffer.data(), buffer.size());
    if (read == 0) break;
    if (read < 0) {
      failed = true;  // the opener's own read meets the damage and reports it
      return;
    }
    length += static_cast<uint64_t>(read);
    if (length > kLargest) return;  // the rest is skipped by the next header's read
    for (size_t done = 0; done < static_cast<size_t>(read);) {
      const ssize_t wrote = pwrite(fd, buffer.data() + done, static_cast<size_t>(read) - done,
                                   static_cast<off_t>(end + length - static_cast<uint64_t>(read) + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return;  // a full temporary folder: this entry is read from the archive
      done += static_cast<size_t>(wrote);
    }
  }
  spooled[ordinal] = {end, length};
  end += length;
}

CArchiveSource::CArchiveSource(std::string path)
    : m_path(std::move(path)), m_root(m_path + ":/"), m_index(std::make_shared<CArchiveIndex>(m_path)) {}

CArchiveSource::~CArchiveSource() = default;

ISearchHost::Signal CArchiveSource::List(ISearchHost& host,
                                         const std::function<void(CSourceEntry&)>& take,
                                         CSearchErrors& errors) const {
  if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
    return signal;
  }
  const CUtf8Names names;
  int error = 0;
  ArchivePtr a = OpenArchive(m_path, error);
  if (a == nullptr) {
    errors.m_folderError = error;
    return ISearchHost::Signal::None;
  }
  struct stat st {};
  const int64_t archiveTime = stat(m_path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
  // Every header first: a later entry of the same name replaces an earlier one.
  std::vector<Listed> listed;
  std::unordered_map<std::string, size_t> byName;
  bool damaged = false;
  std::unique_lock<std::recursive_mutex> library(LibraryMutex());
  archive_entry* entry = nullptr;
  size_t headers = 0;
  for (size_t ordinal = 0;; ++ordinal) {
    if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
      return signal;
    }
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      damaged = true;
      break;
    }
    headers = ordinal + 1;
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) continue;  // folders only shape the tree
    Listed item;
    item.name = EntryName(entry);
    item.item.ordinal = ordinal;
    item.item.kind = archive_entry_hardlink(entry) != nullptr ? SourceEntryKind::Link
                     : type == AE_IFLNK                       ? SourceEntryKind::Link
                     : type == AE_IFREG                       ? SourceEntryKind::File
                                                              : SourceEntryKind::Other;
    item.item.encrypted = archive_entry_is_data_encrypted(entry) != 0;
    if (archive_entry_mtime_is_set(entry)) item.mtime = archive_entry_mtime(entry);
    item.item.mtime = item.mtime != CSourceEntry::kUnknown ? item.mtime : archiveTime;
    if (archive_entry_size_is_set(entry)) item.size = archive_entry_size(entry);
    item.parts = SplitName(item.name);
    const auto [at, added] = byName.emplace(item.name, listed.size());
    if (added) listed.push_back(std::move(item));
    else listed[at->second] = std::move(item);
  }
  // Nothing readable, or an empty file, is no archive at all.
  const bool empty = listed.empty() && (damaged || archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY);
  library.unlock();
  if (empty) {
    errors.m_folderError = kNotArchiveError;
    return ISearchHost::Signal::None;
  }
  std::sort(listed.begin(), listed.end(), WalkLess);
  {
    const std::lock_guard<std::mutex> lock(m_index->mutex);
    m_index->items.clear();
    for (const Listed& item : listed) m_index->items.emplace(m_root + item.name, item.item);
  }
  enum { NotAsked = -1, No = 0, Yes = 1 } subfolders = NotAsked;
  CSourceEntry out;
  std::string folder;  // the folder of the entry before, to tell the host when one is done
  // The host hears of finished folders only once every entry is handed on:
  // the counting sees no entry before the spool knows all that are taken.
  size_t foldersDone = 0;
  std::vector<size_t> taken;
  const auto markTaken = [this, &taken, headers] {
    const std::lock_guard<std::mutex> lock(m_index->spoolMutex);
    m_index->wanted.assign(headers, false);
    for (const size_t ordinal : taken) m_index->wanted[ordinal] = true;
  };
  for (const Listed& item : listed) {
    if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
      markTaken();  // what was taken is still counted
      return signal;
    }
    if (item.parts.size() > 1) {
      if (subfolders == NotAsked) subfolders = host.AskSubfolders() ? Yes : No;
      if (subfolders == No) continue;
    }
    const std::string itemFolder = item.name.substr(0, item.name.size() - item.parts.back().size());
    if (itemFolder != folder) {
      ++foldersDone;
      folder = itemFolder;
    }
    out.m_id = m_root + item.name;
    out.m_rootLength = m_root.size();
    out.m_size = item.size;
    out.m_modifiedTime = item.mtime;
    out.m_kind = item.item.kind;
    take(out);
    // A taker that keeps the entry moves its id out.
    if (out.m_id.empty() && item.item.kind == SourceEntryKind::File) taken.push_back(item.item.ordinal);
  }
  markTaken();
  for (size_t i = 0; i <= foldersDone; ++i) host.FolderDone();
  if (damaged) {
    errors.m_skippedFolders.push_back({m_root.substr(0, m_root.size() - 1), kDamagedArchiveError});
  }
  return ISearchHost::Signal::None;
}

std::unique_ptr<ISourceOpener> CArchiveSource::NewOpener() const {
  return std::make_unique<CArchiveOpener>(m_path, m_index);
}

int CArchiveSource::Probe() const {
  int error = 0;
  ArchivePtr a = OpenArchive(m_path, error);
  if (a == nullptr) return error;
  const CUtf8Names names;
  const CLibraryLock lock(LibraryMutex());
  archive_entry* entry = nullptr;
  // As the listing sees it: an empty file, or one damaged before its first
  // entry that is not a folder, is no archive at all; an archive of no
  // entries is one.
  for (;;) {
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_OK || r == ARCHIVE_WARN) {
      if (archive_entry_filetype(entry) == AE_IFDIR) continue;
      return 0;
    }
    if (r == ARCHIVE_EOF && archive_format(a.get()) != ARCHIVE_FORMAT_EMPTY) return 0;
    return kNotArchiveError;
  }
}

std::unique_ptr<ISource> MakeSource(const std::string& path) {
  struct stat st {};
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    return std::make_unique<CArchiveSource>(path);
  }
  return std::make_unique<CFolderSource>(path);
}
