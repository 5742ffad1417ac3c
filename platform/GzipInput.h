#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct inflate_state;

// The decompressed bytes of a gzip file, read forward, member after member,
// as gunzip gives them: each member's header and CRC-32 and length trailer
// checked, bytes after the last member that start no member left alone. A
// tar.gz is decompressed here rather than inside the archive library: this
// inflater runs about twice as fast as zlib's, and decompressing is the one
// piece of counting a tar.gz that cannot be shared between threads.
class CGzipInput {
 public:
  // Whether the file open as `fd` is a regular file whose first bytes are a
  // gzip member's (read at offset 0, the file position left alone).
  static bool Starts(int fd);

  // Reads from `fd` from its first byte on, whatever its position; closes it.
  explicit CGzipInput(int fd);
  ~CGzipInput();
  CGzipInput(const CGzipInput&) = delete;
  CGzipInput& operator=(const CGzipInput&) = delete;

  // The next piece of the decompressed stream, at `*bytes`, valid until the
  // next call: its length, 0 at the end, or -1 when the file cannot be read
  // or is damaged (Error() says why; every later call gives -1 again).
  ssize_t Read(const void** bytes);

  // Why Read gave -1: an errno value (EIO for damage) and a message.
  int Error() const { return m_error; }
  const std::string& Message() const { return m_message; }

 private:
  // Reads more of the file after the `m_state` input not yet taken.
  bool Fill();
  ssize_t Fail(int error, std::string message);

  int m_fd;
  uint64_t m_offset = 0;  // in the file, of the next byte Fill reads
  std::unique_ptr<inflate_state> m_state;
  std::vector<uint8_t> m_in;
  std::vector<uint8_t> m_out;
  bool m_fileEnd = false;
  bool m_end = false;
  int m_error = 0;
  std::string m_message;
};
