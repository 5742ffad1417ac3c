// A gzip file decompressed on a thread of its own, handed on in chunks.
//
// Reading a tar.gz is decompressing it: on one thread, libarchive spends
// most of its time in zlib and the rest parsing the tar and handing each
// entry on. With the decompressing moved to a thread of its own, the two
// run at once on two processors. Only zlib is called on that thread, never
// libarchive, so nothing of the library is touched by two threads.
//
// The bytes are what gunzip gives: members one after another; whatever
// follows the last member that is not another one is left out, as
// libarchive leaves it. Damage (a corrupt or truncated member, a read
// error) ends the bytes with an error after those decoded before it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CGzipFeed {
 public:
  // Whether the file `path` starts as a gzip member does.
  static bool IsGzip(const std::string& path);

  // Starts decompressing `path`.
  explicit CGzipFeed(const std::string& path);
  // Stops the decompressing and waits for its thread.
  ~CGzipFeed();
  CGzipFeed(const CGzipFeed&) = delete;
  CGzipFeed& operator=(const CGzipFeed&) = delete;

  // The next chunk of decompressed bytes: its size, 0 at the end, or -1 on
  // damage (Error() then says what). The chunk stays valid until the next
  // call. Blocks until the chunk is ready.
  int64_t Next(const uint8_t** chunk);
  // Reads the rest of the bytes, for the damage they may end with: false
  // when they do. No chunk handed before stays valid.
  bool Drain();
  // The errno value of the damage: the read's own, or EBADMSG for bytes
  // that are not gzip.
  int Error() const { return m_error; }

 private:
  void Run(int fd);
  // Hands `chunk` (filled to `size`) on; false when the reader stopped.
  bool Hand(size_t chunk, size_t size);
  void Finish(int error);

  static constexpr size_t kChunks = 16;
  static constexpr size_t kChunkBytes = size_t{64} << 10;

  std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Chunks the thread may fill, and chunks filled with their sizes, in order.
  std::vector<size_t> m_free;
  std::deque<std::pair<size_t, size_t>> m_ready;
  bool m_done = false;   // the thread has handed its last chunk
  bool m_stop = false;   // the reader wants no more
  int m_error = 0;
  static constexpr size_t kNone = SIZE_MAX;
  size_t m_held = kNone;  // the chunk the reader has, if any
  std::thread m_thread;
};
