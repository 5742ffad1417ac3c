// A buffered output stream over a file descriptor that remembers why a write
// failed.
//
// std::cout reports a failed write only as a bad state; a command that must
// say "standard output: No space left on device" and exit with its own status
// needs the errno of the first failure, and needs to see the failure of the
// final flush and close as well.
#pragma once

#include <array>
#include <streambuf>

class CFdOutBuf : public std::streambuf {
 public:
  explicit CFdOutBuf(int fd) : m_fd(fd) { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }
  CFdOutBuf(const CFdOutBuf&) = delete;
  CFdOutBuf& operator=(const CFdOutBuf&) = delete;
  ~CFdOutBuf() override { sync(); }

  // The errno of the first failed write, flush or close; 0 while all went well.
  int Error() const { return m_error; }
  // Flushes and closes the descriptor; false (with Error() set) when either fails.
  bool Close();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool WriteAll(const char* data, size_t n);
  bool Drain();

  int m_fd;
  int m_error = 0;
  std::array<char, 65536> m_buffer{};
};
