/*
 * Streams the file through one 1 MiB buffer into the hash, so memory use does not grow with the
 * file, and counts the size from the bytes actually read.
 */
#include "platform/FileDigest.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

int Sha256OfFile(const std::string& path, std::string& sha256, uint64_t& size, const std::atomic<bool>* stop) {
  sha256.clear();
  size = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  sha256_ctx ctx;
  sha256_init(&ctx);
  constexpr size_t kPiece = size_t{1} << 20;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece]);
  int error = 0;
  for (;;) {
    if (stop != nullptr && stop->load()) {
      error = ECANCELED;
      break;
    }
    const ssize_t n = read(fd, buffer.get(), kPiece);
    // An interrupted read is retried by way of the stop check.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    sha256_update(&ctx, static_cast<size_t>(n), buffer.get());
    size += static_cast<uint64_t>(n);
  }
  close(fd);
  if (error != 0) {
    // Drops the partial count; sha256 is still empty, as digits are added only after a complete
    // read.
    size = 0;
    return error;
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  for (const uint8_t b : digest) {
    // High half first: byte 0xA7 becomes "a7".
    sha256 += kHex[b >> 4];
    sha256 += kHex[b & 15];
  }
  return 0;
}
