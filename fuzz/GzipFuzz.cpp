// Fuzz target for the gzip reader a tar.gz is decompressed with, against
// zlib reading the same bytes the way gunzip does (members one after the
// other, each checked; bytes after the last that start no member left
// alone).
//
// Besides the sanitizers and libFuzzer's own time limit (a reader that
// never ends), it traps when the reader and zlib disagree on whether the
// file is whole, or, when it is, on its bytes. (What comes out before
// damage may differ: the two inflaters notice a bad code table at
// different places.)
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/GzipInput.h"

namespace {

bool IsMember(const uint8_t* p, size_t n) {
  return n >= 4 && p[0] == 0x1f && p[1] == 0x8b && p[2] == 8 && (p[3] & 0xE0) == 0;
}

// zlib's reading: false on damage or a cut, with what came before it in `out`.
bool Gunzip(const uint8_t* data, size_t size, std::string& out) {
  if (!IsMember(data, size)) return false;
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  bool whole = false;
  unsigned char buffer[4096];
  for (;;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int r = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
    if (r == Z_STREAM_END) {
      if (!IsMember(z.next_in, z.avail_in)) {
        whole = true;
        break;
      }
      inflateReset(&z);
      continue;
    }
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    if (r != Z_OK) break;
  }
  inflateEnd(&z);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("gzip", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  std::string expected;
  const bool expectedWhole = Gunzip(data, size, expected);
  if (!CGzipInput::Starts(fd)) {
    close(fd);
    if (expectedWhole) std::abort();
    return 0;
  }
  std::string got;
  bool whole = false;
  {
    CGzipInput input(fd);
    for (;;) {
      const void* bytes = nullptr;
      const ssize_t n = input.Read(&bytes);
      if (n < 0) break;
      if (n == 0) {
        whole = true;
        break;
      }
      got.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
    }
  }
  if (whole != expectedWhole) std::abort();
  if (whole && got != expected) std::abort();
  return 0;
}
