// Fuzz target for reading a zip's central directory and decompressing its
// entries straight from the file, as the counting threads do.
//
// Besides the sanitizers and libFuzzer's own time limit (a reader that
// never ends), it traps when an entry read to its end gives other than its
// stated length, or bytes whose CRC-32 is not the stated one.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ZipDirectory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("zip", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  CZipDirectory zip;
  if (ReadZipDirectory(fd, zip) && !ZipEntriesOverlap(zip)) {
    CZipEntryReader reader;
    std::vector<uint8_t> buffer(4096);
    for (const CZipRecord& record : zip.records) {
      if (!reader.Open(fd, record)) continue;
      for (int pass = 0; pass < 2; ++pass) {
        uint64_t length = 0;
        uLong crc = crc32(0, nullptr, 0);
        int64_t n = 0;
        while ((n = reader.Read(buffer.data(), buffer.size())) > 0) {
          length += static_cast<uint64_t>(n);
          crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
        }
        if (n == 0 && (length != record.unpacked || crc != record.crc)) std::abort();
        reader.Rewind();
      }
    }
  }
  close(fd);
  return 0;
}
