// Reading one source file, whole or in pieces, as the counting needs it: regular files
// only, never blocking on a FIFO or device, and not while another program
// holds the file locked for writing. Paths of any length open: a path longer
// than the system's limit is opened a piece at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Source.h"

// open(2) for a path of any length: when the path is too long for one call
// (ENAMETOOLONG), its folders are opened in pieces below the limit, each
// relative to the one before, and the last name relative to the last folder.
// Links along the way are followed as open(2) follows them. Returns the
// descriptor, or -1 with errno set.
int OpenPath(const std::string& path, int flags);

// The folder of the last file opened through it, held open (O_PATH) so
// that the next file of the same folder opens relative to it: the kernel
// then looks up one name instead of walking the whole path again, which is
// a good part of the cost of opening a small file. One per thread.
class CFolderHandle {
 public:
  CFolderHandle() = default;
  CFolderHandle(const CFolderHandle&) = delete;
  CFolderHandle& operator=(const CFolderHandle&) = delete;
  ~CFolderHandle() { Forget(); }

  // Opens `path` as OpenPath does, its last name relative to the held
  // folder when the folder is the same as last time. A folder that cannot
  // be opened is not held: the path is opened whole, so that the failure
  // is the one opening it by path gives; so is a name the held folder no
  // longer has (the folder may have been made again). A folder renamed
  // while held is read where it went until the next folder.
  int Open(const std::string& path, int flags);
  // Lets go of the folder.
  void Forget();

 private:
  std::string m_path;
  int m_fd = -1;
};

// The folder source's reader.
class CSourceFile : public ISourceReader {
 public:
  // Why Open or ReadAll failed; Error() gives the errno value where there is one.
  using Failure = ReadFailure;

  CSourceFile() = default;
  CSourceFile(const CSourceFile&) = delete;
  CSourceFile& operator=(const CSourceFile&) = delete;
  ~CSourceFile() override { Close(); }

  // Opens `nativePath` for reading and takes a shared lock without waiting,
  // so that any number of readers count the file at once. Fails when the
  // file is gone or unreadable, is not a regular file, or another program
  // holds an exclusive lock on it.
  // With `folder`, the file opens through it (see CFolderHandle). Without
  // `lock`, no lock is taken and none held elsewhere keeps the file out.
  bool Open(const std::string& nativePath, CFolderHandle* folder = nullptr, bool lock = true);
  void Close() override;

  uint64_t Size() const override { return m_size; }
  int64_t ModifiedTime() const override { return m_mtime; }  // seconds since the epoch

  // Reads on from where the last call stopped until `n` bytes have arrived
  // or the file ends. Returns the bytes read, or -1 when a read fails.
  int64_t ReadAll(uint8_t* buffer, size_t n) override;
  // Goes back to the first byte, for reading the file again. Returns false
  // when the file cannot be repositioned.
  bool Rewind() override;
  uint64_t NextData(uint64_t from) override;
  bool Seek(uint64_t offset) override;

  Failure LastFailure() const override { return m_failure; }
  int Error() const override { return m_error; }

  // Replaces read(2), so that tests can make reads fail part-way.
  using ReadFunction = ssize_t (*)(int fd, void* buffer, size_t n);
  static void SetReadFunction(ReadFunction f);

 private:
  bool Fail(Failure failure, int error);

  int m_fd = -1;
  uint64_t m_size = 0;
  int64_t m_mtime = 0;
  Failure m_failure = Failure::None;
  int m_error = 0;
};
