/*
 * Gives the tests temporary trees, reruns without root rights, child processes with mounts of
 * their own, captured output and line counts of text held in memory. TempDir makes its folder on
 * construction, reaches names below it one path component at a time through descriptors, and
 * removes the tree on destruction. RunWithOwnMounts forks through RunInChild, whose pipe brings
 * back either facts or, behind a marker character, a reason to skip; MountTmpfs returns its
 * failure in that same form. Both CountText forms end in CountAs, which counts pure ASCII text as
 * UTF-16 and again as bytes and expects equal results.
 */
#include "tests/TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/ItemFile.h"

extern char** environ;

namespace {

// Removes `name` in the folder open on `parent`, and everything below it,
// giving folders back the rights a test may have taken away. Works below
// any depth, as it never forms a full path.
void RemoveTree(int parent, const std::string& name) {
  struct stat st {};
  // Links are not followed, so a link to a folder is unlinked below and its target stays
  // untouched.
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlinkat(parent, name.c_str(), 0);
    return;
  }
  // Must come before the open: without root rights, a folder left at mode 0 could be neither
  // listed nor emptied.
  fchmodat(parent, name.c_str(), 0700, 0);
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<std::string> names;
    // The names are gathered first, so that nothing is deleted while readdir is still walking the
    // folder.
    if (DIR* d = fdopendir(fd)) {
      while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      // The recursion keeps one descriptor open for each level; closedir then closes fd as well.
      for (const std::string& n : names) RemoveTree(dirfd(d), n);
      closedir(d);
    } else {
      close(fd);
    }
  }
  unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Opens (making it when missing) each folder of `folders` in turn below
// `base`; returns the descriptor of the last, or -1.
int OpenFolders(const std::string& base, const std::vector<std::string>& folders, mode_t mode) {
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& folder : folders) {
    if (fd < 0) return -1;
    // The result is not checked because an existing folder is fine here; the openat below decides
    // whether the step worked.
    mkdirat(fd, folder.c_str(), mode);
    // O_PATH needs no read right on the folder and is enough as the base of further mkdirat and
    // openat calls.
    const int next = openat(fd, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

// Drops empty parts: "a//b/" gives "a" and "b", while "" and "/" give no parts at all.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() { RemoveTree(AT_FDCWD, m_path); }

// Makes missing parent folders and truncates an existing file. `name` needs at least one part that
// is not empty, since the last one is taken as the file. The returned path may exceed PATH_MAX, as
// the file was reached through descriptors.
std::string TempDir::Write(const std::string& name, std::string_view bytes) const {
  std::vector<std::string> parts = SplitPath(name);
  const std::string file = parts.back();
  parts.pop_back();
  const int dir = OpenFolders(m_path, parts, 0755);
  const int fd = dir < 0 ? -1
                         : openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (dir >= 0) close(dir);
  if (fd < 0) throw std::runtime_error("cannot write " + name);
  size_t done = 0;
  while (done < bytes.size()) {
    // One write may take fewer bytes than asked, so the loop goes on from `done`.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return m_path + "/" + name;
}

std::string TempDir::Mkdir(const std::string& name, mode_t mode) const {
  std::vector<std::string> parts = SplitPath(name);
  const std::string last = parts.back();
  parts.pop_back();
  const int dir = OpenFolders(m_path, parts, 0755);
  // Parent folders may exist already, but the last one must be new: mkdirat fails on an existing
  // name and that throws.
  if (dir < 0 || mkdirat(dir, last.c_str(), mode) != 0) {
    if (dir >= 0) close(dir);
    throw std::runtime_error("cannot make " + name);
  }
  fchmodat(dir, last.c_str(), mode, 0);  // past the umask
  close(dir);
  return m_path + "/" + name;
}

std::u16string U16(std::string_view utf8) { return NativeToDisplay(utf8); }

std::string Encode(const char* charset, const std::u16string& text) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(charset, &err);
  // Eight bytes for each UTF-16 unit plus 16 spare, so 3 units get 40 bytes; the resize below cuts
  // this to the bytes written.
  std::string out(text.size() * 8 + 16, '\0');
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                    text.data(), static_cast<int32_t>(text.size()), &err);
  ucnv_close(cnv);
  // One check covers both steps: ICU calls do nothing when err already holds a failure, so a
  // charset that could not be opened shows up here too.
  EXPECT_TRUE(U_SUCCESS(err)) << charset;
  out.resize(static_cast<size_t>(n));
  return out;
}

// True tells the caller to return, because the test already ran in another process or could not be
// started there; false tells it to run its body here. Root passes permission checks that such
// tests rely on. The rerun has user id 65534, so it gets false at the first line and does not
// start itself again.
bool RerunAsNobody() {
  if (geteuid() != 0) return false;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char self[PATH_MAX] = {};
  // readlink adds no terminating zero; the byte held back keeps the one from the initializer.
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    ADD_FAILURE() << "cannot find this program to run it again";
    return true;
  }
  std::vector<std::string> args = {"setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups", self, filter};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change from here until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "setpriv", nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start setpriv";
    return true;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the run as nobody failed (its output is above)";
  return true;
}

// The count includes the descriptor that the listing itself uses, so only the difference between
// two calls means something.
int OpenDescriptors() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

namespace {
// Marks a body's answer that is a reason to skip, not facts.
constexpr char kCannot = '\x01';
}  // namespace

namespace {

// Runs `body` in a child process after `prepare` (which returns an empty
// text, or why it failed) and hands back its "key=value" lines.
bool RunInChild(const std::function<std::string()>& prepare, const std::function<std::string()>& body,
                std::map<std::string, std::string>& facts, std::string& why) {
  int fds[2];
  if (pipe(fds) != 0) {
    why = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = prepare();
    // A failed prepare gets the marker here and the body is not run; a body may return marked text
    // itself.
    out = out.empty() ? body() : kCannot + out;
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // could otherwise be written twice.
    _exit(0);
  }
  // While the parent held this end open, the read loop below would never see the end of the data.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reading comes before waitpid, since a child with more output than the pipe holds would block
  // in write and never exit.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    why = "the child process failed";
    return false;
  }
  if (!out.empty() && out[0] == kCannot) {
    why = out.substr(1);
    return false;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    // Splits at the first "=", so "opts=a=b" gives the value "a=b"; lines without one are ignored,
    // and a repeated key keeps its last value.
    if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

}  // namespace

bool RunWithOwnMounts(const std::function<std::string()>& body, std::map<std::string, std::string>& facts,
                      std::string& why) {
  auto prepare = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("cannot make a mount namespace: ") + std::strerror(errno);
    // Without this, mounts made in the child could spread to the parent's namespace where "/" is
    // shared.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
  };
  return RunInChild(prepare, body, facts, why);
}

std::string CaptureStderr(const std::string& path, const std::function<void()>& f) {
  fflush(stderr);
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = dup(STDERR_FILENO);
  // The copy on descriptor 2 loses close-on-exec, so programs started by `f` write into the file
  // as well.
  dup2(file, STDERR_FILENO);
  f();
  // Text still buffered must go out before the old stderr returns, or it would miss the file.
  fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buf[4096];
  lseek(file, 0, SEEK_SET);
  for (ssize_t n; (n = read(file, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(file);
  unlink(path.c_str());
  return text;
}

// `status` receives the wait status from pclose, not the bare exit code: a command exiting with 3
// gives 768 on Linux, to be read with WEXITSTATUS. It is -1 when the command could not be started.
std::string CommandOutput(const std::string& command, int* status) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return text;
  }
  char buf[4096];
  while (const size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  const int closed = pclose(pipe);
  if (status != nullptr) *status = closed;
  return text;
}

// Meant for a body run by RunWithOwnMounts: the marked text, returned as the body's answer,
// becomes `why`.
std::string MountTmpfs(const std::string& dir, int kib) {
  const std::string options = "size=" + std::to_string(kib) + "k";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return kCannot + std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  return {};
}

#include "engine/StepCountInfo.h"
#include "tests/CountText.h"

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{lines " << c.lines << ", effective " << c.effectiveLines << ", chars "
            << c.effectiveChars << ", comment " << c.commentLines << ", blank " << c.blankLines
            << ", comment chars " << c.commentChars << ", mixed " << c.mixedLines << "}";
}

namespace {

Counts Collect(const CStepCountInfo& info) { return info.m_counts; }

// Counts `text` as the file `item`, with the syntax of `language`.
Counts CountAs(const CItemFile& item, const CExtInfo* language, const std::u16string& text) {
  CStepCountInfo info;
  info.PrepareFile(&item, language);
  char16_t* units = info.m_textLines.ReserveUnits(text.size());
  std::copy(text.begin(), text.end(), units);
  info.m_textLines.SetUnits(text.size());
  EXPECT_TRUE(info.CountLines());
  const Counts wide = Collect(info);

  // Empty text also counts as ASCII and takes both ways.
  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string bytes(text.begin(), text.end());
    info.PrepareFile(&item, language);
    info.m_textLines.SetAscii(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(info.CountLines());
    EXPECT_EQ(Collect(info), wide) << "bytes and UTF-16 disagree";
  }
  return wide;
}

}  // namespace

// The path only lends its extension, from which ExtInfo picks the language; the text itself comes
// from memory.
Counts CountText(const std::u16string& ext, const std::u16string& text) {
  const CItemFile item("/virtual/file." + DisplayToUtf8(ext));
  return CountAs(item, item.ExtInfo(), text);
}

Counts CountText(const CExtInfo& language, const std::u16string& text) {
  return CountAs(CItemFile("/virtual/file"), &language, text);
}
