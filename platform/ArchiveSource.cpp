#include "platform/ArchiveSource.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/FolderSource.h"
#include "platform/GzipInput.h"
#include "platform/TempFile.h"
#include "platform/ZipDirectory.h"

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

// Frees a handle, and the gzip input it reads from when it has one.
struct ArchiveCloser {
  std::unique_ptr<CGzipInput> gzip;
  void operator()(archive* a) {
    {
      const CLibraryLock lock(LibraryMutex());
      archive_read_free(a);
    }
    gzip.reset();
  }
};

}  // namespace

// Blocks of memory that entries counted at once are handed over in, given
// out up to a limit and taken back as each entry is let go of. The blocks
// are kept for the next entries rather than given back to the system, so
// that handing an entry on costs one copy. They are cut from one region
// reserved at the start and offered to the kernel as huge pages: memory is
// taken only as blocks are first used, 2 MiB at a time, instead of with a
// page fault for every 4 KiB the decompressing thread copies into.
class CBlockPool {
 public:
  static constexpr size_t kBlockBytes = size_t{32} << 10;
  explicit CBlockPool(size_t limit) : m_limit(limit) {}
  CBlockPool(const CBlockPool&) = delete;
  CBlockPool& operator=(const CBlockPool&) = delete;
  ~CBlockPool() { std::free(m_region); }
  // A block, or null when all the limit allows are out.
  uint8_t* Take() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_free.empty()) {
      uint8_t* block = m_free.back();
      m_free.pop_back();
      return block;
    }
    if (m_made == m_limit) return nullptr;
    if (m_region == nullptr) {
      constexpr size_t kHugePage = size_t{2} << 20;
      const size_t bytes = (m_limit * kBlockBytes + kHugePage - 1) / kHugePage * kHugePage;
      m_region = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, bytes));
      if (m_region == nullptr) return nullptr;  // then the entries go to the spool
      madvise(m_region, bytes, MADV_HUGEPAGE);  // a hint: failure changes nothing
    }
    return m_region + kBlockBytes * m_made++;
  }
  void Give(const std::vector<uint8_t*>& blocks) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_free.insert(m_free.end(), blocks.begin(), blocks.end());
  }

 private:
  std::mutex m_mutex;
  uint8_t* m_region = nullptr;
  std::vector<uint8_t*> m_free;
  size_t m_made = 0;
  const size_t m_limit;
};

// An entry's bytes in the pool's blocks, each block full but the last.
struct CMemoryEntry {
  explicit CMemoryEntry(std::shared_ptr<CBlockPool> from) : pool(std::move(from)) {}
  CMemoryEntry(const CMemoryEntry&) = delete;
  CMemoryEntry& operator=(const CMemoryEntry&) = delete;
  ~CMemoryEntry() { pool->Give(blocks); }

  // Adds `n` bytes at its end; false when the pool has no block for them
  // (what fitted is kept).
  bool Append(const uint8_t* p, size_t n) {
    while (n > 0) {
      size_t used = static_cast<size_t>(length % CBlockPool::kBlockBytes);
      if (used == 0 && length == blocks.size() * CBlockPool::kBlockBytes) {
        uint8_t* block = pool->Take();
        if (block == nullptr) return false;
        blocks.push_back(block);
      }
      const size_t take = std::min(n, CBlockPool::kBlockBytes - used);
      std::copy(p, p + take, blocks.back() + used);
      p += take;
      n -= take;
      length += take;
    }
    return true;
  }
  // Copies up to `n` bytes from byte `at` into `out`; returns how many.
  size_t Read(uint64_t at, uint8_t* out, size_t n) const {
    size_t got = 0;
    while (got < n && at < length) {
      const size_t block = static_cast<size_t>(at / CBlockPool::kBlockBytes);
      const size_t within = static_cast<size_t>(at % CBlockPool::kBlockBytes);
      const size_t take = static_cast<size_t>(
          std::min<uint64_t>({n - got, CBlockPool::kBlockBytes - within, length - at}));
      std::copy(blocks[block] + within, blocks[block] + within + take, out + got);
      got += take;
      at += take;
    }
    return got;
  }

  std::shared_ptr<CBlockPool> pool;
  std::vector<uint8_t*> blocks;
  uint64_t length = 0;
};

// What the listing learnt of each entry that is handed on, for the openers,
// and where they read the entries' bytes from.
//
// The walk's order is not the archive's, and a compressed tar can only be
// read forward, so the listing, which has to pass over every entry's bytes
// to reach the next header anyway, keeps the bytes of each regular entry
// the search takes (up to 16 MiB) as it goes: the archive is decompressed
// once, on the listing's thread, and the counting threads read the entries
// in any order and at once, without touching the library. An entry is
// handed on before its bytes are read (an opener of it waits until they
// are kept), so that the search never copies what it does not take.
//
// Where they are kept: when the job reads each entry once (a count), in
// blocks of memory (CBlockPool, 32 MiB at most), let go of when its reader
// is done with them; the counters keep pace with the decompressing, so the
// blocks are usually free again before the listing needs them. Otherwise,
// or when no block is free, or the entry is over 4 MiB, in an unnamed
// temporary file, the spool. An entry kept in neither (a larger one, one
// past the spool's limit, one with holes, one opened a second time after
// its memory went, or all of them when no temporary file can be made) is
// read again from the archive by the opener's own handle.
//
// A zip needs none of that: its directory says where each entry's data is,
// so the listing only reads headers, and each opener decompresses the
// stored and deflated entries it reads straight from the file
// (CZipEntryReader), on its own thread, as often as it is asked to.
struct CArchiveIndex {
  struct Item {
    // Where an opener finds the entry's bytes.
    enum class From : uint8_t {
      Archive,  // read again, through the opener's handle
      Spool,    // at `offset`, `length` bytes
      Memory,   // in `memory`, `length` bytes
      NoSpace,  // the spool could not be written (`error`): not counted
      Damaged,  // the listing met damage in its bytes
      Pending,  // handed on; the listing has not kept its bytes yet
      Stopped,  // the listing was stopped while it passed over its bytes
      Direct,   // a zip entry, decompressed by its reader from the file (`record`)
    };
    size_t ordinal = 0;  // its header's place in the archive, from 0
    SourceEntryKind kind = SourceEntryKind::File;
    bool encrypted = false;
    From from = From::Archive;
    int error = 0;
    int64_t mtime = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
    size_t record = 0;  // in `zip`'s records
    std::shared_ptr<const CMemoryEntry> memory;
  };
  explicit CArchiveIndex(std::string archivePath) : path(std::move(archivePath)) {}
  CArchiveIndex(const CArchiveIndex&) = delete;
  CArchiveIndex& operator=(const CArchiveIndex&) = delete;

  // An unnamed file, gone when it is closed or the process ends.
  struct Spool {
    explicit Spool(int descriptor) : fd(descriptor) {}
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool() {
      if (fd >= 0) close(fd);
    }
    const int fd;
  };

  const std::string path;
  // Set before a listing when each entry is opened once; the blocks then
  // handed entries are in (null otherwise).
  std::shared_ptr<CBlockPool> pool;
  std::mutex mutex;               // guards what follows
  std::unordered_map<std::string, Item> items;  // by id
  std::condition_variable settled;              // a Pending item is no longer
  // Written by the listing, each entry before it is settled; read by the
  // openers, each holding the one its entry is in (a listing made again
  // makes another). Null when none could be made.
  std::shared_ptr<const Spool> spool;
  // The zip's directory, whose records Direct items name (null for other
  // archives, or a zip whose directory could not be read).
  std::shared_ptr<const CZipDirectory> zip;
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

la_ssize_t ReadGzip(archive* a, void* input, const void** bytes) {
  auto* gzip = static_cast<CGzipInput*>(input);
  const ssize_t n = gzip->Read(bytes);
  if (n < 0) archive_set_error(a, gzip->Error(), "%s", gzip->Message().c_str());
  return n;
}

// Opens `path` for reading as any archive libarchive knows, compressed or
// not; null when it is not one (or cannot be opened), with `error` set. A
// gzip file is decompressed by CGzipInput and what it holds read by
// libarchive.
ArchivePtr OpenArchive(const std::string& path, int& error) {
  std::unique_ptr<CGzipInput> gzip;
  if (const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    if (CGzipInput::Starts(fd)) {
      gzip = std::make_unique<CGzipInput>(fd);
    } else {
      close(fd);
    }
  }
  const CLibraryLock lock(LibraryMutex());
  ArchivePtr a(archive_read_new(), ArchiveCloser{std::move(gzip)});
  if (a == nullptr) {
    error = ENOMEM;
    return nullptr;
  }
  archive_read_support_filter_all(a.get());
  archive_read_support_format_all(a.get());
  CGzipInput* const input = a.get_deleter().gzip.get();
  const int opened = input != nullptr
                         ? archive_read_open2(a.get(), input, nullptr, ReadGzip, nullptr, nullptr)
                         : archive_read_open_filename(a.get(), path.c_str(), kBlockBytes);
  if (opened != ARCHIVE_OK) {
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
// In a zip, the library turns the backslashes of every name it can read
// into slashes (Windows zippers write them as separators); of a CP932 name,
// which it cannot read, that is done here, once the name is read (a CP932
// character's second byte may be 0x5C too).
std::string EntryName(archive_entry* entry, bool zip) {
  const char* raw = archive_entry_pathname(entry);
  if (raw == nullptr) raw = archive_entry_pathname_utf8(entry);
  std::string name = raw != nullptr ? raw : "";
  if (!IsUtf8(name)) {
    std::string converted;
    if (Cp932ToUtf8(name, converted)) {
      name = std::move(converted);
      if (zip) std::replace(name.begin(), name.end(), '\\', '/');
    }
  }
  while (name.size() > 2 && name.compare(0, 2, "./") == 0) name.erase(0, 2);
  return name;
}

// Whether the library's name `read` is the one `stored` in a zip's
// directory: the same bytes, but for the backslashes of a name made on
// Windows, which the library turns into slashes.
bool SameZipName(const std::string& stored, std::string_view read) {
  if (stored.size() != read.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != read[i] && !(stored[i] == '\\' && read[i] == '/')) return false;
  }
  return true;
}

// The archive source's reader: one handle, going forward through the
// archive's entries.
class CArchiveReader : public ISourceReader {
 public:
  explicit CArchiveReader(std::string path) : m_path(std::move(path)) {}
  CArchiveReader(const CArchiveReader&) = delete;
  CArchiveReader& operator=(const CArchiveReader&) = delete;
  ~CArchiveReader() override { CloseZip(); }

  // Fails as an entry the archive does not have.
  bool Missing() {
    m_open = false;
    return Fail(ReadFailure::Open, ENOENT);
  }

  // Opens the entry `item` (its header's ordinal, its kind).
  bool OpenAt(const CArchiveIndex::Item& item, std::shared_ptr<const CArchiveIndex::Spool> spool,
              std::shared_ptr<const CZipDirectory> zip) {
    m_failure = ReadFailure::None;
    m_error = 0;
    m_open = false;
    if (item.kind != SourceEntryKind::File) return Fail(ReadFailure::NotRegular, 0);
    if (item.encrypted) return Fail(ReadFailure::Encrypted, 0);
    if (item.from == CArchiveIndex::Item::From::NoSpace) return Fail(ReadFailure::NoTempSpace, item.error);
    if (item.from == CArchiveIndex::Item::From::Damaged) return Fail(ReadFailure::Read, kDamagedArchiveError);
    // The job is ending: decompressing the archive again up to the entry
    // would only keep it from ending.
    if (item.from == CArchiveIndex::Item::From::Stopped) return Fail(ReadFailure::Read, ECANCELED);
    m_item = item;
    m_memory = item.from == CArchiveIndex::Item::From::Memory ? item.memory : nullptr;
    m_item.memory.reset();
    m_fromSpool = item.from == CArchiveIndex::Item::From::Spool && spool != nullptr;
    m_spool = std::move(spool);
    m_position = 0;
    m_fromZip = item.from == CArchiveIndex::Item::From::Direct && zip != nullptr && OpenInZip(*zip, item.record);
    if (m_fromSpool || m_memory != nullptr || m_fromZip) {
      m_mtime = m_item.mtime;
    } else if (!SeekEntry(item.ordinal)) {
      return false;
    }
    m_open = true;
    return true;
  }

  // The bytes in the spool; the stated size of an entry read from the
  // archive is not trusted: none is told, and it is read to its end.
  // A zip entry read from the file gives its stated length or fails.
  uint64_t Size() const override { return m_fromSpool || m_memory != nullptr || m_fromZip ? m_item.length : 0; }
  int64_t ModifiedTime() const override { return m_mtime; }
  int64_t ReadAll(uint8_t* buffer, size_t n) override {
    if (!m_open) {
      Fail(ReadFailure::Read, EBADF);
      return -1;
    }
    if (m_fromZip) {
      const int64_t got = m_direct.Read(buffer, n);
      if (got < 0) {
        const int e = m_direct.Error();
        Fail(ReadFailure::Read, e == CZipEntryReader::kDamaged ? kDamagedArchiveError : e);
      }
      return got;
    }
    if (m_memory != nullptr) {
      const size_t got = m_memory->Read(m_position, buffer, n);
      m_position += got;
      return static_cast<int64_t>(got);
    }
    if (m_fromSpool) {
      size_t got = 0;
      while (got < n && m_position < m_item.length) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - got, m_item.length - m_position));
        const ssize_t read =
            pread(m_spool->fd, buffer + got, want, static_cast<off_t>(m_item.offset + m_position));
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
    if (m_fromZip) {
      m_direct.Rewind();
      return true;
    }
    if (m_fromSpool || m_memory != nullptr) {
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
  // An entry in memory gives its blocks back at once.
  void Close() override {
    m_open = false;
    m_memory.reset();
  }
  ReadFailure LastFailure() const override { return m_failure; }
  int Error() const override { return m_error; }
  void Forget() {
    m_open = false;
    m_archive.reset();
    m_spool.reset();
    m_memory.reset();
    CloseZip();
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

  // Makes ready to read record `index` of `zip` from the file; false when
  // the library is to read it.
  bool OpenInZip(const CZipDirectory& zip, size_t index) {
    if (index >= zip.records.size()) return false;
    if (m_zipFd < 0) m_zipFd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    return m_zipFd >= 0 && m_direct.Open(m_zipFd, zip.records[index]);
  }
  void CloseZip() {
    m_fromZip = false;
    if (m_zipFd >= 0) close(m_zipFd);
    m_zipFd = -1;
  }

  int64_t ArchiveTime() const {
    struct stat st {};
    return stat(m_path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
  }

  std::string m_path;
  ArchivePtr m_archive;
  size_t m_next = 0;  // the ordinal of the next header the handle reads
  CArchiveIndex::Item m_item;
  std::shared_ptr<const CArchiveIndex::Spool> m_spool;  // the one m_item is in
  bool m_fromSpool = false;
  std::shared_ptr<const CMemoryEntry> m_memory;  // the entry's bytes when they are in memory
  uint64_t m_position = 0;  // in the spooled entry or the one in memory
  bool m_fromZip = false;   // m_item is read by m_direct, from m_zipFd
  int m_zipFd = -1;
  CZipEntryReader m_direct;
  bool m_open = false;
  int64_t m_mtime = 0;
  ReadFailure m_failure = ReadFailure::None;
  int m_error = 0;
};

class CArchiveOpener : public ISourceOpener {
 public:
  CArchiveOpener(std::string path, std::shared_ptr<CArchiveIndex> index)
      : m_index(std::move(index)), m_reader(std::move(path)) {}

  bool Open(const std::string& id, Lock) override {
    CArchiveIndex::Item item;
    std::shared_ptr<const CArchiveIndex::Spool> spool;
    std::shared_ptr<const CZipDirectory> zip;
    {
      std::unique_lock<std::mutex> lock(m_index->mutex);
      const auto found = m_index->items.find(id);
      if (found == m_index->items.end()) return m_reader.Missing();
      // The listing settles the entry (references into the map stay valid).
      CArchiveIndex::Item& entry = found->second;
      m_index->settled.wait(lock, [&entry] { return entry.from != CArchiveIndex::Item::From::Pending; });
      item = entry;
      spool = m_index->spool;
      zip = m_index->zip;
      // Bytes in memory are handed to one reader; opened again, the entry
      // is read from the archive.
      if (entry.from == CArchiveIndex::Item::From::Memory) {
        entry.from = CArchiveIndex::Item::From::Archive;
        entry.memory.reset();
      }
    }
    return m_reader.OpenAt(item, std::move(spool), std::move(zip));
  }
  ISourceReader& Reader() override { return m_reader; }
  void Forget() override { m_reader.Forget(); }

 private:
  std::shared_ptr<CArchiveIndex> m_index;
  CArchiveReader m_reader;
};

}  // namespace

CArchiveSource::CArchiveSource(std::string path)
    : m_path(std::move(path)), m_root(m_path + ":/"), m_index(std::make_shared<CArchiveIndex>(m_path)) {}

CArchiveSource::~CArchiveSource() {
  m_identityStop = true;
  if (m_identityReader.joinable()) m_identityReader.join();
}



namespace {

// Entries larger than this stay out of the spool, and so does every entry
// once the spool holds this much: they are read again from the archive. The
// first keeps a few huge entries from costing the temporary folder their
// size; the second bounds what an archive that expands a thousandfold can
// put there.
constexpr uint64_t kLargestSpooled = uint64_t{16} << 20;
constexpr uint64_t kSpoolLimit = uint64_t{2} << 30;
// Entries up to this size are handed on in memory when the job reads each
// entry once, and the blocks they are in come to this much at most.
constexpr uint64_t kLargestInMemory = uint64_t{4} << 20;
constexpr size_t kMemoryBlocks = (size_t{32} << 20) / CBlockPool::kBlockBytes;
// The listing asks whether to stop after each entry and every this many
// bytes of a long one.
constexpr uint64_t kPollBytes = uint64_t{4} << 20;

// Writes the `n` bytes at `p` to `fd` at `offset`. False with `error` set
// when the temporary folder takes no more (or any other write failure).
bool WriteAt(int fd, const void* p, size_t n, uint64_t offset, int& error) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t done = 0; done < n;) {
    const ssize_t wrote = pwrite(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = wrote < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

// Whether the archive `a` reads as a zip: one that goes from header to
// header without decompressing what lies between.
bool IsZip(archive* a) { return (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP; }

// Passes over the bytes of the entry the archive `a` is at, putting them
// where an opener finds them when the entry belongs anywhere: into blocks
// of `pool` (when it is given, the entry is small enough and the pool has
// blocks), else into the spool `fd` at `end`; records in `item` where they
// went. Calls `poll` every few megabytes: a signal ends it at once (the entry
// is then Stopped) and is returned. Takes the library's lock for each call
// into it.
template <class Poll>
ISearchHost::Signal PassEntry(archive* a, archive_entry* entry, const Poll& poll, int fd, uint64_t& end,
                              const std::shared_ptr<CBlockPool>& pool, CArchiveIndex::Item& item) {
  using From = CArchiveIndex::Item::From;
  item.from = From::Archive;
  // Links and the like have no bytes to count; an encrypted entry's cannot
  // be read. The next header's read passes over them.
  if (item.kind != SourceEntryKind::File || item.encrypted) return ISearchHost::Signal::None;
  const CLibraryLock lock(LibraryMutex());
  // An entry with holes is read from the archive, which gives the holes as zeros.
  const bool sparse = archive_entry_sparse_count(entry) != 0;
  std::shared_ptr<CMemoryEntry> memory =
      pool != nullptr && !sparse ? std::make_shared<CMemoryEntry>(pool) : nullptr;
  const bool spoolable = fd >= 0 && end < kSpoolLimit && !sparse;
  bool keep = memory != nullptr || spoolable;
  // A zip goes to the next entry without decompressing this one: once the
  // entry is not kept, nothing more of it is read.
  const bool seeks = IsZip(a);
  if (!keep && seeks) return ISearchHost::Signal::None;
  uint64_t length = 0;
  uint64_t unpolled = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    // A warning while reading data is a check that failed (a zip entry's
    // CRC-32 or length): its bytes are not what was stored.
    if (r != ARCHIVE_OK) {
      item.from = From::Damaged;
      return ISearchHost::Signal::None;
    }
    if (keep) {
      const auto* bytes = static_cast<const uint8_t*>(block);
      if (offset < 0 || static_cast<uint64_t>(offset) != length || length + size > kLargestSpooled) {
        keep = false;
        memory.reset();
        if (seeks) return ISearchHost::Signal::None;
      } else if (memory != nullptr && length + size <= kLargestInMemory && memory->Append(bytes, size)) {
        length += size;
      } else if (!spoolable) {
        keep = false;
        memory.reset();
        if (seeks) return ISearchHost::Signal::None;
      } else {
        // No room in memory: what it holds goes to the spool, and so does the rest.
        // (Its last block may hold part of this one's bytes: only the
        // `length` before them are written.)
        for (uint64_t at = 0; memory != nullptr && at < length; at += CBlockPool::kBlockBytes) {
          const size_t n = static_cast<size_t>(std::min<uint64_t>(CBlockPool::kBlockBytes, length - at));
          if (!WriteAt(fd, memory->blocks[at / CBlockPool::kBlockBytes], n, end + at, item.error)) {
            item.from = From::NoSpace;
            return ISearchHost::Signal::None;
          }
        }
        memory.reset();
        if (!WriteAt(fd, bytes, size, end + length, item.error)) {
          item.from = From::NoSpace;  // stays so: the entry's bytes are not kept anywhere
          return ISearchHost::Signal::None;
        }
        length += size;
      }
    }
    unpolled += size;
    if (unpolled >= kPollBytes) {
      unpolled = 0;
      if (const ISearchHost::Signal signal = poll(); signal != ISearchHost::Signal::None) {
        item.from = From::Stopped;
        return signal;
      }
    }
  }
  if (keep && memory != nullptr) {
    item.from = From::Memory;
    item.length = length;
    item.memory = std::move(memory);
  } else if (keep) {
    item.from = From::Spool;
    item.offset = end;
    item.length = length;
    end += length;
  }
  return ISearchHost::Signal::None;
}

// Wakes the openers waiting for settled entries once every few entries
// rather than at each: an opener that keeps pace with the decompressing
// would otherwise sleep and be woken once an entry, which costs the
// decompressing thread more than the copy of a small entry. Whatever is
// settled is announced when it goes.
class CSettleBatch {
 public:
  explicit CSettleBatch(CArchiveIndex& index) : m_index(index) {}
  CSettleBatch(const CSettleBatch&) = delete;
  CSettleBatch& operator=(const CSettleBatch&) = delete;
  ~CSettleBatch() { Flush(); }
  // An entry of `length` bytes has been settled, under the index's lock.
  void Settled(uint64_t length) {
    m_bytes += length;
    if (++m_entries < kEntries && m_bytes < kBytes) return;
    Announce();
  }
  void Flush() {
    const std::lock_guard<std::mutex> lock(m_index.mutex);
    Announce();
  }

 private:
  static constexpr size_t kEntries = 16;
  static constexpr uint64_t kBytes = uint64_t{1} << 20;
  void Announce() {
    m_index.settled.notify_all();
    m_entries = 0;
    m_bytes = 0;
  }
  CArchiveIndex& m_index;
  size_t m_entries = 0;
  uint64_t m_bytes = 0;
};

}  // namespace

ISearchHost::Signal CArchiveSource::List(ISearchHost& host,
                                         const std::function<void(CSourceEntry&)>& take,
                                         CSearchErrors& errors) const {
  if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
    return signal;
  }
  if (!m_identityReader.joinable()) m_identityReader = std::thread([this] { Identity(); });
  const CUtf8Names names;
  int error = 0;
  ArchivePtr a = OpenArchive(m_path, error);
  if (a == nullptr) {
    errors.m_folderError = error;
    return ISearchHost::Signal::None;
  }
  std::shared_ptr<const CZipDirectory> zipDirectory;
  bool zip = false;
  struct stat st {};
  const int64_t archiveTime = stat(m_path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : 0;
  {
    const CLibraryLock library(LibraryMutex());
    archive_entry* first = nullptr;
    // The first header tells the format.
    const int r = archive_read_next_header(a.get(), &first);
    zip = (r == ARCHIVE_OK || r == ARCHIVE_WARN) &&
                     (archive_format(a.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    a.reset();
    // A zip's directory left unread, the library says what is wrong with it.
    if (zip) zipDirectory = ZipDirectory();
    if (zipDirectory != nullptr && ZipEntriesOverlap(*zipDirectory)) {
      errors.m_folderError = kOverlappingArchiveError;
      return ISearchHost::Signal::None;
    }
    a = OpenArchive(m_path, error);
    if (a == nullptr) {
      errors.m_folderError = error;
      return ISearchHost::Signal::None;
    }
  }
  // A listing made again starts a spool of its own: openers of the one
  // before may still read theirs.
  const int spoolFd = OpenUnnamedTempFile();
  const auto spool = spoolFd >= 0 ? std::make_shared<const CArchiveIndex::Spool>(spoolFd) : nullptr;
  uint64_t spoolEnd = 0;
  const auto pool = m_readOnce ? std::make_shared<CBlockPool>(kMemoryBlocks) : nullptr;
  {
    const std::lock_guard<std::mutex> lock(m_index->mutex);
    m_index->items.clear();
    m_index->spool = spool;
    m_index->pool = pool;
    m_index->zip = zipDirectory;
  }
  // The entries are handed on as they come, each once its bytes are where
  // an opener finds them, so that they are counted while the rest of the
  // archive is read; a later entry of a name already handed replaces it in
  // the index and is handed again (the taker keeps the last, see
  // ListsInWalkOrder).
  bool damaged = false;
  bool any = false;
  enum { NotAsked = -1, No = 0, Yes = 1 } subfolders = NotAsked;
  CSourceEntry out;
  out.m_rootLength = m_root.size();
  std::string folder;  // the folder of the entry before, to tell the host when one is done
  size_t nextRecord = 0;  // in zipDirectory's records, the first no header has matched yet
  CSettleBatch batch(*m_index);
  std::unique_lock<std::recursive_mutex> library(LibraryMutex());
  archive_entry* entry = nullptr;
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
    // This header's directory record: the next in local header order that
    // bears its name (the library gives them in that order, reading the
    // name from the local header; one it names otherwise has none).
    const CZipRecord* record = nullptr;
    if (zipDirectory != nullptr) {
      const char* raw = archive_entry_pathname(entry);
      const std::vector<CZipRecord>& records = zipDirectory->records;
      for (size_t k = nextRecord; raw != nullptr && k < records.size() && k < nextRecord + 16; ++k) {
        if (SameZipName(records[k].name, raw)) {
          record = &records[k];
          nextRecord = k + 1;
          break;
        }
      }
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) continue;  // folders only shape the tree
    any = true;
    const std::string name = EntryName(entry, zip);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
      if (subfolders == NotAsked) subfolders = host.AskSubfolders() ? Yes : No;
      if (subfolders == No) continue;
    }
    CArchiveIndex::Item item;
    item.ordinal = ordinal;
    item.kind = archive_entry_hardlink(entry) != nullptr ? SourceEntryKind::Link
                : type == AE_IFLNK                       ? SourceEntryKind::Link
                : type == AE_IFREG                       ? SourceEntryKind::File
                                                         : SourceEntryKind::Other;
    item.encrypted = archive_entry_is_data_encrypted(entry) != 0;
    out.m_modifiedTime = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : CSourceEntry::kUnknown;
    item.mtime = out.m_modifiedTime != CSourceEntry::kUnknown ? out.m_modifiedTime : archiveTime;
    out.m_size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : CSourceEntry::kUnknown;
    // The bytes of a file the search takes are kept once it has been
    // taken, before the next header; an opener of it waits until then.
    if (item.kind == SourceEntryKind::File && !item.encrypted && record != nullptr && ZipReadsDirectly(*record)) {
      item.from = CArchiveIndex::Item::From::Direct;
      item.record = static_cast<size_t>(record - zipDirectory->records.data());
      item.length = record->unpacked;
    } else if ((spool != nullptr || pool != nullptr) && item.kind == SourceEntryKind::File && !item.encrypted) {
      item.from = CArchiveIndex::Item::From::Pending;
    }
    out.m_id = m_root + name;
    CArchiveIndex::Item* inIndex = nullptr;
    {
      const std::lock_guard<std::mutex> lock(m_index->mutex);
      inIndex = &(m_index->items[out.m_id] = item);
    }
    const std::string itemFolder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    if (itemFolder != folder) {
      host.FolderDone();
      folder = itemFolder;
    }
    out.m_kind = item.kind;
    take(out);
    // A taker that keeps the entry moves its id out.
    const bool taken = out.m_id.empty();
    if (item.from != CArchiveIndex::Item::From::Pending) continue;
    // One not taken is never opened; its bytes are passed over by the next
    // header's read.
    ISearchHost::Signal signal = ISearchHost::Signal::None;
    item.from = CArchiveIndex::Item::From::Archive;
    if (taken) {
      signal = PassEntry(a.get(), entry, [&host] { return host.Poll(); }, spoolFd, spoolEnd, pool, item);
    }
    {
      const std::lock_guard<std::mutex> lock(m_index->mutex);
      const uint64_t length = item.length;
      *inIndex = std::move(item);
      batch.Settled(length);
    }
    if (signal != ISearchHost::Signal::None) return signal;
  }
  // A tar ends before its gzip data does: the rest (mostly padding) is
  // decompressed too, so that a missing or wrong trailer is damage as well.
  if (CGzipInput* gzip = a.get_deleter().gzip.get(); gzip != nullptr && !damaged) {
    for (uint64_t sincePoll = 0;;) {
      const void* bytes = nullptr;
      const ssize_t n = gzip->Read(&bytes);
      if (n <= 0) {
        damaged = n < 0;
        break;
      }
      sincePoll += static_cast<uint64_t>(n);
      if (sincePoll >= kPollBytes) {
        sincePoll = 0;
        if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) return signal;
      }
    }
  }
  batch.Flush();
  // Nothing readable, or an empty file, is no archive at all.
  const bool empty = !any && (damaged || archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY);
  library.unlock();
  if (empty) {
    errors.m_folderError = kNotArchiveError;
    return ISearchHost::Signal::None;
  }
  host.FolderDone();
  if (damaged) {
    errors.m_skippedFolders.push_back({m_root.substr(0, m_root.size() - 1), kDamagedArchiveError});
  }
  return ISearchHost::Signal::None;
}

std::shared_ptr<const CZipDirectory> CArchiveSource::ZipDirectory() const {
  std::call_once(m_zipOnce, [this] {
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    uint8_t head[4] = {};
    m_zipAtStart = pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                   std::memcmp(head, "PK\3\4", 4) == 0;
    auto directory = std::make_shared<CZipDirectory>();
    if (ReadZipDirectory(fd, *directory)) m_zipDirectory = std::move(directory);
    close(fd);
  });
  return m_zipDirectory;
}

bool CArchiveSource::ListingDecompresses() const {
  // A zip from its first byte (a self-extracting one is left to the
  // library's judgement), whose directory can be read, of entries each
  // counting thread can read itself.
  const std::shared_ptr<const CZipDirectory> directory = ZipDirectory();
  const bool direct = m_zipAtStart && directory != nullptr && !ZipEntriesOverlap(*directory) &&
                      std::all_of(directory->records.begin(), directory->records.end(), ZipReadsDirectly);
  return !direct;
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

bool WalkOrderLess(std::string_view a, std::string_view b) {
  for (;;) {
    const size_t aSlash = a.find('/'), bSlash = b.find('/');
    const std::string_view aPart = a.substr(0, aSlash), bPart = b.substr(0, bSlash);
    if (aPart != bPart) {
      // A file and a folder of one folder come in name order, as in the walk.
      return NameLess(aPart, bPart);
    }
    // The same name: a file (no more parts) before a folder's entries.
    if (aSlash == std::string_view::npos || bSlash == std::string_view::npos) {
      return aSlash == std::string_view::npos && bSlash != std::string_view::npos;
    }
    a.remove_prefix(aSlash + 1);
    b.remove_prefix(bSlash + 1);
  }
}

std::unique_ptr<ISource> MakeSource(const std::string& path) {
  struct stat st {};
  if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    return std::make_unique<CArchiveSource>(path);
  }
  return std::make_unique<CFolderSource>(path);
}
