// Helpers shared by the engine tests: temporary folders and files, and UTF-8
// literals as UTF-16.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // Writes `bytes` to `name` inside the folder, making its folders as
  // needed, and returns the full path. Paths of any length work: each folder
  // is made and opened relative to the one before.
  std::string Write(const std::string& name, std::string_view bytes) const;
  // Makes the folder `name` (and those above it) with `mode`; returns the full path.
  std::string Mkdir(const std::string& name, mode_t mode = 0755) const;

 private:
  std::string m_path;
};

// UTF-8 text to UTF-16.
std::u16string U16(std::string_view utf8);

// UTF-16 text in an ICU charset ("windows-31j", "UTF-16LE"...), for writing
// test files.
std::string Encode(const char* charset, const std::u16string& text);

// Root reads every file and lists every folder, so a test of what a user
// may not read runs itself again as the unprivileged user nobody when this
// process is root. Returns true when it did (the other run's outcome is then
// this test's, and the test returns at once); false when the test goes on here.
bool RerunAsNobody();

// How many descriptors this process has open.
int OpenDescriptors();

// Runs `body` in a child process that has mounts of its own, so that it can
// mount small file systems (MountTmpfs) that nobody else sees; they go away
// with the process. The body says what it found as "key=value" lines, which
// come back as a map. Without the right to make such a process (not root),
// returns false with the reason in `why`.
bool RunWithOwnMounts(const std::function<std::string()>& body, std::map<std::string, std::string>& facts,
                      std::string& why);

// Runs `f` with standard error (the descriptor, as libraries write to it)
// going to the file `path`, which is removed again; returns what was written.
std::string CaptureStderr(const std::string& path, const std::function<void()>& f);

// Runs `command` through the shell; what it printed on standard output. Its
// exit status (as pclose gives it) goes to `status` when that is given.
std::string CommandOutput(const std::string& command, int* status = nullptr);

// Mounts a tmpfs of `kib` KiB on the folder `dir`, inside RunWithOwnMounts.
// Returns an empty text, or the reason it failed.
std::string MountTmpfs(const std::string& dir, int kib);
