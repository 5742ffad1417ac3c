#include "tests/TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/ItemFile.h"

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore rights a test may have taken away, so the folder can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const {
  const std::string full = m_path + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::u16string U16(std::string_view utf8) { return NativeToDisplay(utf8); }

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
    out = out.empty() ? body() : kCannot + out;
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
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
    if (eq != std::string::npos) facts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

}  // namespace

bool RunWithOwnMounts(const std::function<std::string()>& body, std::map<std::string, std::string>& facts,
                      std::string& why) {
  auto prepare = []() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("cannot make a mount namespace: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    return {};
  };
  return RunInChild(prepare, body, facts, why);
}

bool RunAsNobody(const std::function<std::string()>& body, std::map<std::string, std::string>& facts) {
  auto prepare = []() -> std::string {
    if (geteuid() != 0) return {};
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
      return std::string("cannot become nobody: ") + std::strerror(errno);
    }
    return {};
  };
  std::string why;
  const bool ran = RunInChild(prepare, body, facts, why);
  if (!ran) facts["failed"] = why;
  return ran;
}

std::string CaptureStderr(const std::string& path, const std::function<void()>& f) {
  fflush(stderr);
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  f();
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
  return os << "{lines " << c.lines << ", effective " << c.effective << ", chars "
            << c.effectiveChars << ", comment " << c.comment << ", blank " << c.blank
            << ", comment chars " << c.commentChars << ", mixed " << c.mixed << "}";
}

namespace {
Counts Collect(const CStepCountInfo& info) {
  return {info.m_lineCount,    info.m_effectiveLines, info.m_effectiveChars, info.m_commentLines,
          info.m_blankLines,   info.m_commentChars,   info.m_mixedLines};
}
}  // namespace

Counts CountText(const std::u16string& ext, const std::u16string& text) {
  const CItemFile item("/virtual/file." + DisplayToUtf8(ext));
  CStepCountInfo info;
  info.PrepareFile(&item);
  char16_t* units = info.m_textLines.ReserveUnits(text.size());
  std::copy(text.begin(), text.end(), units);
  info.m_textLines.SetUnits(text.size());
  EXPECT_TRUE(info.CountLines());
  const Counts wide = Collect(info);

  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string bytes(text.begin(), text.end());
    info.PrepareFile(&item);
    info.m_textLines.SetAscii(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(info.CountLines());
    EXPECT_EQ(Collect(info), wide) << "bytes and UTF-16 disagree";
  }
  return wide;
}
