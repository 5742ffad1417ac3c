// The floor of a whole run: one thread that walks a folder and reads every
// file velmora-cli would count, and nothing more. It lists folders through
// descriptors opened relative to their parent's, depth first, never
// descending a link; takes a file when the text after the last "." of its
// name is c, cpp, h, vb, cs or sql with ASCII letters compared without
// regard to case (the search's rule); opens it relative to its folder and
// reads it to the end into one reused buffer, counting '\n'.
//
// What a run of velmora-cli adds on top of this (decoding, classifying,
// sorting the listings, the records, the output) is what whole_run.sh
// measures against it.
//
// usage: floor_reader FOLDER
// Prints: files N bytes N newlines N seconds S
// Folders or files that cannot be read are counted and reported on stderr,
// and make the exit status 1.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

struct Totals {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t newlines = 0;
  uint64_t errors = 0;
};

char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Whether the text after the last "." of `name` selects a language.
bool IsTarget(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return false;
  char ext[4];
  size_t n = 0;
  for (const char* p = dot + 1; *p != 0; ++p) {
    if (n == sizeof ext) return false;  // longer than any extension in the table
    ext[n++] = ToLower(*p);
  }
  const std::string_view e(ext, n);
  return e == "c" || e == "cpp" || e == "h" || e == "vb" || e == "cs" || e == "sql";
}

// Reads the file `name` in folder `dir` to its end.
void ReadFile(int dir, const char* name, std::vector<char>& buffer, Totals& totals) {
  // O_NONBLOCK: a FIFO named like a source file must not wait for a writer.
  const int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ++totals.errors;
    return;
  }
  // Only regular files are counted (a link to one is followed).
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  ++totals.files;
  for (;;) {
    const ssize_t r = ::read(fd, buffer.data(), buffer.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ++totals.errors;
      break;
    }
    if (r == 0) break;
    totals.bytes += static_cast<uint64_t>(r);
    const char* p = buffer.data();
    const char* end = p + r;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) !=
           nullptr) {
      ++totals.newlines;
      ++p;
    }
  }
  ::close(fd);
}

// Walks the folder open on `fd` (which it closes): its files as the listing
// gives them, each subfolder as soon as it is met.
void Walk(int fd, std::vector<char>& buffer, Totals& totals) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ++totals.errors;
    ::close(fd);
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) ++totals.errors;
      break;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isFolder = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder) {
      const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        ++totals.errors;
        continue;
      }
      Walk(child, buffer, totals);
    } else if (IsTarget(name)) {
      ReadFile(fd, name, buffer, totals);
    }
  }
  ::closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor_reader FOLDER\n");
    return 2;
  }
  // One descriptor stays open per level of the walk: allow as many as the
  // system lets this process have, so that deep trees are walked whole.
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  const auto start = std::chrono::steady_clock::now();
  const int root = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::fprintf(stderr, "floor_reader: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::vector<char> buffer(1 << 20);
  Totals totals;
  Walk(root, buffer, totals);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("files %llu bytes %llu newlines %llu seconds %.4f\n",
              static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes),
              static_cast<unsigned long long>(totals.newlines), seconds.count());
  if (totals.errors != 0) {
    std::fprintf(stderr, "floor_reader: %llu folders or files could not be read\n",
                 static_cast<unsigned long long>(totals.errors));
    return 1;
  }
  return 0;
}
