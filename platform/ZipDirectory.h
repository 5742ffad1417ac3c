#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct inflate_state;

// One entry of a zip's central directory.
struct CZipRecord {
  uint64_t localOffset = 0;  // where its local header starts in the file
  uint64_t limit = 0;        // where the next local header, or the directory, starts
  uint64_t packed = 0;       // its data's bytes in the file
  uint64_t unpacked = 0;     // its bytes once decompressed, as stated
  uint32_t crc = 0;          // the CRC-32 of those bytes, as stated
  uint16_t method = 0;       // 0 stored, 8 deflate, ...
  uint16_t flags = 0;        // bit 0: encrypted; bit 3: sizes after the data
  std::string name;          // as stored
};

// A zip's central directory, read straight from the file: the archive
// library does not show it. Offsets are in the file, a prefix before the zip
// (a self-extracting one's program) included.
struct CZipDirectory {
  std::vector<CZipRecord> records;  // in the order of their local headers
};

// Whether CZipEntryReader can read the entry: stored or deflated, and
// neither encrypted (flag bit 0) nor strongly encrypted (bit 6).
inline bool ZipReadsDirectly(const CZipRecord& record) {
  return (record.method == 0 || record.method == 8) && (record.flags & 0x41) == 0;
}

// Reads the central directory of the zip open as `fd`; false when its end
// record cannot be found or the directory cannot be read.
bool ReadZipDirectory(int fd, CZipDirectory& zip);

// Whether entries' data overlap one another or the directory: two entries
// that share a local header, or an entry's compressed bytes running into the
// next one's header. A zip made by a zipper never does; a zip bomb does it to
// make a small file expand into an enormous one.
bool ZipEntriesOverlap(const CZipDirectory& zip);

// Reads one stored or deflated zip entry's bytes straight from the file, so
// that each counting thread decompresses the entries it counts, at once and
// in any order. The entry's local header must agree with its directory
// record; its bytes are checked against the stated length and CRC-32 at
// their end, and never read past the stated length.
class CZipEntryReader {
 public:
  static constexpr int kDamaged = -1;

  CZipEntryReader();
  ~CZipEntryReader();
  CZipEntryReader(const CZipEntryReader&) = delete;
  CZipEntryReader& operator=(const CZipEntryReader&) = delete;

  // Makes ready to read `record` of the zip open as `fd` (kept open by the
  // caller). False when its local header disagrees with the record, cannot
  // be read, or names another method or encryption: the entry is then for
  // the archive library to read.
  bool Open(int fd, const CZipRecord& record);
  // Up to `n` bytes into `out`: how many, 0 at the end, -1 when the data is
  // damaged or cannot be read (Error() says why: kDamaged, or the errno
  // value of a failed read).
  int64_t Read(uint8_t* out, size_t n);
  // Back to the entry's first byte.
  void Rewind();
  int Error() const { return m_error; }

 private:
  int64_t Fail(int error);
  bool ReadPacked(uint8_t* out, size_t n, uint64_t at, size_t& got);

  int m_fd = -1;
  CZipRecord m_record;
  uint64_t m_data = 0;      // where the entry's data starts
  uint64_t m_taken = 0;     // packed bytes read so far
  uint64_t m_produced = 0;  // bytes given so far
  uint32_t m_crc = 0;
  bool m_ended = false;
  int m_error = 0;
  std::unique_ptr<inflate_state> m_inflate;
  std::vector<uint8_t> m_in;
};
