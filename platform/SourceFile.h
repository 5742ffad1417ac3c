// Reading one source file whole, as the counting needs it: regular files
// only, never blocking on a FIFO or device, and not while another program
// holds the file locked.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CSourceFile {
 public:
  CSourceFile() = default;
  CSourceFile(const CSourceFile&) = delete;
  CSourceFile& operator=(const CSourceFile&) = delete;
  ~CSourceFile() { Close(); }

  // Opens `nativePath` for reading and takes an exclusive lock without
  // waiting. Fails when the file is gone or unreadable, is not a regular file,
  // or another program holds a lock on it.
  bool Open(const std::string& nativePath);
  void Close();

  uint64_t Size() const { return m_size; }
  int64_t ModifiedTime() const { return m_mtime; }  // seconds since the epoch

  // Reads from the start until `n` bytes have arrived or the file ends.
  // Returns the bytes read, or -1 when a read fails.
  int64_t ReadAll(uint8_t* buffer, size_t n);

  // Replaces read(2), so that tests can make reads fail part-way.
  using ReadFunction = ssize_t (*)(int fd, void* buffer, size_t n);
  static void SetReadFunction(ReadFunction f);

 private:
  int m_fd = -1;
  uint64_t m_size = 0;
  int64_t m_mtime = 0;
};
