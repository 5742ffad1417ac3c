#include "platform/ZipDirectory.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDirectoryRecord = 0x02014b50;
constexpr uint32_t kEndRecord = 0x06054b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kZip64EndRecord = 0x06064b50;
constexpr size_t kInBytes = size_t{64} << 10;

// Little-endian numbers of a zip's records.
uint64_t Le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Reads `n` bytes at `at` whole; false on a read error or the file's end.
bool ReadAt(int fd, std::vector<uint8_t>& out, uint64_t at, uint64_t n) {
  out.resize(static_cast<size_t>(n));
  for (size_t done = 0; done < out.size();) {
    const ssize_t r = pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

bool ReadZipDirectory(int fd, CZipDirectory& zip) {
  zip.records.clear();
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 22) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  // The end record, within the last 64 KiB (its comment's greatest length).
  std::vector<uint8_t> tail;
  const uint64_t tailSize = std::min<uint64_t>(size, 22 + 0xFFFF);
  if (!ReadAt(fd, tail, size - tailSize, tailSize)) return false;
  size_t end = tail.size() - 22 + 1;
  do {
    --end;
  } while (end > 0 && Le(&tail[end], 4) != kEndRecord);
  if (Le(&tail[end], 4) != kEndRecord) return false;
  const uint64_t endAt = size - tailSize + end;
  uint64_t count = Le(&tail[end + 10], 2);
  uint64_t dirSize = Le(&tail[end + 12], 4);
  uint64_t dirAt = Le(&tail[end + 16], 4);
  if ((count == 0xFFFF || dirSize == 0xFFFFFFFF || dirAt == 0xFFFFFFFF) && endAt >= 20) {
    // Zip64: a locator before the end record gives the zip64 end record.
    std::vector<uint8_t> locator, end64;
    if (!ReadAt(fd, locator, endAt - 20, 20) || Le(&locator[0], 4) != kZip64Locator) return false;
    const uint64_t end64At = Le(&locator[8], 8);
    if (end64At > size - 56 || !ReadAt(fd, end64, end64At, 56) || Le(&end64[0], 4) != kZip64EndRecord) {
      return false;
    }
    count = Le(&end64[32], 8);
    dirSize = Le(&end64[40], 8);
    dirAt = Le(&end64[48], 8);
  }
  // A directory larger than the file is not one; a prefix before the zip (a
  // self-extracting one) moves every offset alike.
  if (dirSize > size || dirSize > (uint64_t{256} << 20) || count > dirSize / 46) return false;
  const uint64_t shift = endAt >= dirAt + dirSize ? endAt - dirSize - dirAt : 0;
  std::vector<uint8_t> dir;
  if (!ReadAt(fd, dir, dirAt + shift, dirSize)) return false;
  zip.records.reserve(static_cast<size_t>(count));
  for (size_t at = 0; at + 46 <= dir.size() && Le(&dir[at], 4) == kDirectoryRecord;) {
    const uint8_t* r = &dir[at];
    CZipRecord record;
    record.flags = static_cast<uint16_t>(Le(r + 8, 2));
    record.method = static_cast<uint16_t>(Le(r + 10, 2));
    record.crc = static_cast<uint32_t>(Le(r + 16, 4));
    record.packed = Le(r + 20, 4);
    record.unpacked = Le(r + 24, 4);
    uint64_t offset = Le(r + 42, 4);
    const size_t nameLength = Le(r + 28, 2), extraLength = Le(r + 30, 2), commentLength = Le(r + 32, 2);
    const size_t next = at + 46 + nameLength + extraLength + commentLength;
    if (next > dir.size()) break;
    record.name.assign(reinterpret_cast<const char*>(r + 46), nameLength);
    // The zip64 field holds, in this order, those of the three that do not fit.
    const bool bigUnpacked = record.unpacked == 0xFFFFFFFF, bigPacked = record.packed == 0xFFFFFFFF;
    for (size_t e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
      const uint64_t id = Le(&dir[e], 2), length = Le(&dir[e + 2], 2);
      if (id == 0x0001) {
        size_t f = e + 4;
        const size_t fieldsEnd = std::min(e + 4 + length, dir.size());
        if (bigUnpacked && f + 8 <= fieldsEnd) record.unpacked = Le(&dir[f], 8), f += 8;
        if (bigPacked && f + 8 <= fieldsEnd) record.packed = Le(&dir[f], 8), f += 8;
        if (offset == 0xFFFFFFFF && f + 8 <= fieldsEnd) offset = Le(&dir[f], 8);
      }
      e += 4 + length;
    }
    record.localOffset = offset + shift;
    zip.records.push_back(std::move(record));
    at = next;
  }
  std::stable_sort(zip.records.begin(), zip.records.end(),
                   [](const CZipRecord& a, const CZipRecord& b) { return a.localOffset < b.localOffset; });
  for (size_t i = 0; i < zip.records.size(); ++i) {
    zip.records[i].limit = i + 1 < zip.records.size() ? zip.records[i + 1].localOffset : dirAt + shift;
  }
  return true;
}

bool ZipEntriesOverlap(const CZipDirectory& zip) {
  for (const CZipRecord& record : zip.records) {
    // A local header is 30 bytes before its name: a lower bound of an entry's extent.
    if (record.localOffset + 30 + record.packed > record.limit) return true;
  }
  return false;
}

CZipEntryReader::CZipEntryReader() = default;
CZipEntryReader::~CZipEntryReader() = default;

int64_t CZipEntryReader::Fail(int error) {
  m_error = error;
  return -1;
}

bool CZipEntryReader::Open(int fd, const CZipRecord& record) {
  m_fd = -1;
  m_error = 0;
  if (!ZipReadsDirectly(record)) return false;
  if (record.method == 0 && record.packed != record.unpacked) return false;
  std::vector<uint8_t> header;
  if (!ReadAt(fd, header, record.localOffset, 30) || Le(&header[0], 4) != kLocalHeader) return false;
  const auto flags = static_cast<uint16_t>(Le(&header[6], 2));
  if ((flags & 0x41) != 0 || Le(&header[8], 2) != record.method) return false;
  // Without a data descriptor the local header states the CRC and sizes too
  // (or marks them as kept in its zip64 field): they must be the directory's.
  if ((flags & 0x08) == 0) {
    const uint64_t packed = Le(&header[18], 4), unpacked = Le(&header[22], 4);
    if (Le(&header[14], 4) != record.crc) return false;
    if (packed != 0xFFFFFFFF && packed != record.packed) return false;
    if (unpacked != 0xFFFFFFFF && unpacked != record.unpacked) return false;
  }
  const size_t nameLength = Le(&header[26], 2), extraLength = Le(&header[28], 2);
  std::vector<uint8_t> name;
  if (nameLength != record.name.size() || !ReadAt(fd, name, record.localOffset + 30, nameLength) ||
      !std::equal(name.begin(), name.end(), record.name.begin())) {
    return false;
  }
  const uint64_t data = record.localOffset + 30 + nameLength + extraLength;
  if (data > record.limit || record.packed > record.limit - data) return false;
  m_fd = fd;
  m_record = record;
  m_data = data;
  if (record.method == 8 && m_inflate == nullptr) {
    m_inflate = std::make_unique<inflate_state>();
    m_in.resize(kInBytes);
  }
  Rewind();
  return true;
}

void CZipEntryReader::Rewind() {
  m_taken = 0;
  m_produced = 0;
  m_crc = 0;
  m_ended = false;
  m_error = 0;
  if (m_inflate != nullptr) {
    isal_inflate_init(m_inflate.get());
    m_inflate->crc_flag = ISAL_DEFLATE;
    m_inflate->next_in = m_in.data();
    m_inflate->avail_in = 0;
  }
}

bool CZipEntryReader::ReadPacked(uint8_t* out, size_t n, uint64_t at, size_t& got) {
  ssize_t r = 0;
  do {
    r = pread(m_fd, out, n, static_cast<off_t>(m_data + at));
  } while (r < 0 && errno == EINTR);
  if (r <= 0) {
    Fail(r < 0 ? errno : kDamaged);  // at 0, the file is shorter than its directory says
    return false;
  }
  got = static_cast<size_t>(r);
  return true;
}

int64_t CZipEntryReader::Read(uint8_t* out, size_t n) {
  if (m_error != 0 || m_fd < 0) return -1;
  size_t got = 0;
  while (got < n && !m_ended) {
    if (m_record.method == 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - got, m_record.unpacked - m_produced));
      if (want == 0) {
        m_ended = true;
        break;
      }
      size_t read = 0;
      if (!ReadPacked(out + got, want, m_produced, read)) return -1;
      m_crc = crc32_gzip_refl(m_crc, out + got, read);
      m_produced += read;
      got += read;
      continue;
    }
    inflate_state& z = *m_inflate;
    if (z.avail_in == 0 && m_taken < m_record.packed) {
      size_t read = 0;
      const auto want = static_cast<size_t>(std::min<uint64_t>(m_in.size(), m_record.packed - m_taken));
      if (!ReadPacked(m_in.data(), want, m_taken, read)) return -1;
      m_taken += read;
      z.next_in = m_in.data();
      z.avail_in = static_cast<uint32_t>(read);
    }
    // One byte more than the stated length may come out, to tell an entry
    // longer than it says; never more.
    const uint64_t room = std::min<uint64_t>({n - got, m_record.unpacked - m_produced + 1,
                                              std::numeric_limits<uint32_t>::max()});
    const uint32_t given = z.avail_in;
    z.next_out = out + got;
    z.avail_out = static_cast<uint32_t>(room);
    if (isal_inflate(&z) != ISAL_DECOMP_OK) return Fail(kDamaged);
    const size_t produced = static_cast<size_t>(room - z.avail_out);
    m_crc = crc32_gzip_refl(m_crc, out + got, produced);
    m_produced += produced;
    got += produced;
    if (m_produced > m_record.unpacked) return Fail(kDamaged);
    if (z.block_state == ISAL_BLOCK_FINISH) {
      m_ended = true;
    } else if (produced == 0 && z.avail_in == given) {
      // No progress: with input left, the inflater takes it or gives bytes;
      // without, the data ended before its last block did.
      return Fail(kDamaged);
    }
  }
  if (m_ended && (m_produced != m_record.unpacked || m_crc != m_record.crc)) return Fail(kDamaged);
  return static_cast<int64_t>(got);
}
