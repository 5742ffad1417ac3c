#include "platform/GzipFeed.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>

bool CGzipFeed::IsGzip(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t magic[3] = {};
  const ssize_t n = pread(fd, magic, sizeof magic, 0);
  close(fd);
  // The magic number and the only compression method gzip defines (deflate).
  return n == 3 && magic[0] == 0x1f && magic[1] == 0x8b && magic[2] == 8;
}

CGzipFeed::CGzipFeed(const std::string& path) {
  for (size_t i = 0; i < kChunks; ++i) {
    m_chunks.push_back(std::make_unique<uint8_t[]>(kChunkBytes));
    m_free.push_back(i);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    m_error = errno;
    m_done = true;
    return;
  }
  m_thread = std::thread([this, fd] {
    Run(fd);
    close(fd);
  });
}

CGzipFeed::~CGzipFeed() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

int64_t CGzipFeed::Next(const uint8_t** chunk) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (m_held != kNone) {
    m_free.push_back(m_held);
    m_held = kNone;
    m_changed.notify_all();
  }
  m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
  if (m_ready.empty()) return m_error != 0 ? -1 : 0;
  const auto [index, size] = m_ready.front();
  m_ready.pop_front();
  m_held = index;
  *chunk = m_chunks[index].get();
  return static_cast<int64_t>(size);
}

bool CGzipFeed::Drain() {
  const uint8_t* chunk = nullptr;
  int64_t n = 0;
  while ((n = Next(&chunk)) > 0) {
  }
  return n == 0;
}

bool CGzipFeed::Hand(size_t chunk, size_t size) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stop) return false;
  // An empty chunk would read as the end.
  if (size == 0) {
    m_free.push_back(chunk);
    return true;
  }
  m_ready.emplace_back(chunk, size);
  m_changed.notify_all();
  return true;
}

void CGzipFeed::Finish(int error) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_error = error;
    m_done = true;
  }
  m_changed.notify_all();
}

namespace {

// The input side: the file read in blocks into `z`'s input.
class CInput {
 public:
  CInput(int fd, z_stream& z) : m_fd(fd), m_z(z), m_buffer(size_t{256} << 10) {
    m_z.next_in = m_buffer.data();
    m_z.avail_in = 0;
  }
  // Reads until at least `n` bytes are waiting or the file ends; false on a
  // read error (`error` set) or when the file ends first.
  bool Want(size_t n, int& error) {
    while (m_z.avail_in < n) {
      if (m_ended || m_z.avail_in == m_buffer.size()) return false;
      if (!More(error)) return false;
    }
    return true;
  }
  // Reads more behind what is waiting; false on a read error. At the end
  // of the file it reads nothing and says so with Ended().
  bool More(int& error) {
    if (m_z.avail_in > 0 && m_z.next_in != m_buffer.data()) {
      std::copy(m_z.next_in, m_z.next_in + m_z.avail_in, m_buffer.data());
    }
    m_z.next_in = m_buffer.data();
    for (;;) {
      const ssize_t n = read(m_fd, m_buffer.data() + m_z.avail_in, m_buffer.size() - m_z.avail_in);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        return false;
      }
      if (n == 0) m_ended = true;
      m_z.avail_in += static_cast<uInt>(n);
      return true;
    }
  }
  bool Ended() const { return m_ended; }
  const uint8_t* At() const { return m_z.next_in; }
  void Skip(size_t n) {
    m_z.next_in += n;
    m_z.avail_in -= static_cast<uInt>(n);
  }

 private:
  int m_fd;
  z_stream& m_z;
  std::vector<uint8_t> m_buffer;
  bool m_ended = false;
};

enum class Header { Member, End, Damaged, ReadError };

// Passes over a gzip member's header: End when no member starts here.
Header SkipHeader(CInput& in, int& error) {
  if (!in.Want(10, error)) return error != 0 ? Header::ReadError : Header::End;
  const uint8_t* p = in.At();
  if (p[0] != 0x1f || p[1] != 0x8b || p[2] != 8) return Header::End;
  const uint8_t flags = p[3];
  if ((flags & 0xE0) != 0) return Header::Damaged;  // reserved flags
  in.Skip(10);
  if ((flags & 0x04) != 0) {  // extra field: its length, then its bytes
    if (!in.Want(2, error)) return error != 0 ? Header::ReadError : Header::Damaged;
    const size_t length = in.At()[0] | size_t{in.At()[1]} << 8;
    in.Skip(2);
    if (!in.Want(length, error)) return error != 0 ? Header::ReadError : Header::Damaged;
    in.Skip(length);
  }
  for (const uint8_t flag : {uint8_t{0x08}, uint8_t{0x10}}) {  // name, comment: each ends with a 0
    if ((flags & flag) == 0) continue;
    for (size_t i = 0;; ++i) {
      if (!in.Want(i + 1, error)) return error != 0 ? Header::ReadError : Header::Damaged;
      if (in.At()[i] == 0) {
        in.Skip(i + 1);
        break;
      }
    }
  }
  if ((flags & 0x02) != 0) {  // the header's own CRC
    if (!in.Want(2, error)) return error != 0 ? Header::ReadError : Header::Damaged;
    in.Skip(2);
  }
  return Header::Member;
}

}  // namespace

// Each member is inflated raw, its header and trailer passed over here: the
// trailer's CRC-32 is not checked, as libarchive does not check it either
// (computing it over every byte would cost a third of the decompressing).
void CGzipFeed::Run(int fd) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return Finish(ENOMEM);
  struct Ender {
    z_stream* z;
    ~Ender() { inflateEnd(z); }
  } ender{&z};
  CInput in(fd, z);
  int error = 0;
  switch (SkipHeader(in, error)) {
    case Header::Member: break;
    case Header::ReadError: return Finish(error);
    default: return Finish(EBADMSG);  // not gzip at all
  }
  bool inMember = true;
  for (;;) {
    size_t chunk = 0;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [this] { return !m_free.empty() || m_stop; });
      if (m_stop) return;
      chunk = m_free.back();
      m_free.pop_back();
    }
    z.next_out = m_chunks[chunk].get();
    z.avail_out = static_cast<uInt>(kChunkBytes);
    // Hands on what the chunk holds and ends with `end` (0: the bytes' end).
    const auto endWith = [&](int end) {
      Hand(chunk, kChunkBytes - z.avail_out);
      Finish(end);
    };
    while (z.avail_out > 0) {
      if (!inMember) {
        // The trailer (CRC-32 and size), then another member or the end.
        if (!in.Want(8, error)) return endWith(error != 0 ? error : EBADMSG);
        in.Skip(8);
        switch (SkipHeader(in, error)) {
          case Header::Member: break;
          case Header::End: return endWith(0);
          case Header::ReadError: return endWith(error);
          case Header::Damaged: return endWith(EBADMSG);
        }
        if (inflateReset(&z) != Z_OK) return endWith(EBADMSG);
        inMember = true;
      }
      if (z.avail_in == 0) {
        // The file ended inside a member: it is cut short.
        if (in.Ended()) return endWith(EBADMSG);
        if (!in.More(error)) return endWith(error);
        continue;
      }
      const int r = inflate(&z, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        inMember = false;
      } else if (r != Z_OK && r != Z_BUF_ERROR) {
        return endWith(EBADMSG);
      }
    }
    if (!Hand(chunk, kChunkBytes)) return;
  }
}
