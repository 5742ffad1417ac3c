#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "tests/TestSupport.h"

namespace {

// -o on a full file system: status 3 and one line with the workbook's name
// and the system's reason; the old workbook stays and nothing else is left.
// With --quiet the workbook writer's own messages stay off standard error.
TEST(CliSaveTest, FullFileSystemIsStatus3AndQuiet) {
  TempDir dir;
  dir.Write("src/a.c", "x;\n");
  ASSERT_EQ(mkdir((dir.path() + "/full").c_str(), 0755), 0);
  const std::string precious(56 * 1024, 'p');
  std::map<std::string, std::string> facts;
  std::string why;
  const bool ran = RunWithOwnMounts(
      [&]() -> std::string {
        if (chdir(dir.path().c_str()) != 0) return "chdir=failed\n";
        if (std::string failed = MountTmpfs("full", 64); !failed.empty()) return failed;
        std::ofstream("full/r.xlsx", std::ios::binary) << precious;
        std::ostringstream out, err;
        std::atomic<bool> stop{false};
        int status = -1;
        const std::string printed = CaptureStderr("stderr.txt", [&] {
          status = RunCli({"--quiet", "-o", "full/r.xlsx", "src"}, {out, err, false, {}}, stop);
        });
        std::ifstream in("full/r.xlsx", std::ios::binary);
        const std::string kept((std::istreambuf_iterator<char>(in)), {});
        size_t entries = 0;
        for (const auto& e : std::filesystem::directory_iterator("full")) entries += e.exists() ? 1 : 0;
        std::ostringstream facts;
        facts << "status=" << status << "\nerr=" << err.str() << "printed=" << printed.size()
              << "\nkept=" << (kept == precious) << "\nentries=" << entries << "\n";
        return facts.str();
      },
      facts, why);
  if (!ran) GTEST_SKIP() << why;
  EXPECT_EQ(facts["status"], "3");
  EXPECT_EQ(facts["err"], "Excelファイル作成に失敗しました: full/r.xlsx: No space left on device");
  EXPECT_EQ(facts["printed"], "0");
  EXPECT_EQ(facts["kept"], "1");
  EXPECT_EQ(facts["entries"], "1");
}

}  // namespace

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs the program with `args` once for each of `signals`, -o `target`
// (alone in its folder) holding an old workbook, and sends the signal once
// the writer's temporary file (".vlm" and six characters) appears beside the
// target. Each run must stop the save before its rename: status 130, the
// old workbook byte for byte, no temporary file, nothing on standard output.
void ExpectSignalsDuringTheSaveKeepTheOldWorkbook(const std::vector<std::string>& args,
                                                  const std::string& target,
                                                  const std::vector<int>& signals) {
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  TempDir scratch;
  const std::string stdoutPath = scratch.path() + "/stdout";
  // The options last: "diff" is the command only as the first argument.
  std::vector<std::string> command = {VELMORA_CLI_PATH};
  command.insert(command.end(), args.begin(), args.end());
  command.insert(command.end(), {"--quiet", "--format", "json", "-o", target});
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string old = "the old workbook";
  for (int signal : signals) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_WRONLY);
      dup2(out, 1);
      dup2(null, 2);
      execv(VELMORA_CLI_PATH, argv.data());
      _exit(127);
    }
    // Waits for the writer's temporary file beside the target.
    bool sent = false;
    for (int tries = 0; tries < 60000 && !sent; ++tries) {
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(".vlm", 0) == 0) {
          kill(pid, signal);
          sent = true;
          break;
        }
      }
      if (!sent) usleep(500);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(sent) << "no temporary file seen";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string kept = ReadAll(target);
    EXPECT_TRUE(kept == old) << "the target now holds " << kept.size() << " bytes";
    EXPECT_EQ(ReadAll(stdoutPath), "");
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 1u);
  }
}

TEST(CliSaveTest, SignalDuringTheSaveKeepsTheOldWorkbook) {
  TempDir dir;
  // Enough rows that the save takes a while after its temporary file appears.
  for (int i = 0; i < 20000; ++i) dir.Write("src/f" + std::to_string(i) + ".c", "x;\n");
  ASSERT_EQ(mkdir((dir.path() + "/out").c_str(), 0755), 0);
  ExpectSignalsDuringTheSaveKeepTheOldWorkbook({dir.path() + "/src"}, dir.path() + "/out/r.xlsx",
                                               {SIGINT, SIGTERM, SIGHUP, SIGQUIT});
}

// The comparison's workbook (its diff sheet, then NEW's count sheet) is
// saved the same way.
TEST(CliSaveTest, SignalDuringTheComparisonsSaveKeepsTheOldWorkbook) {
  TempDir dir;
  dir.Write("old/f0.c", "x;\n");
  dir.Write("old/gone.c", "y;\n");
  for (int i = 0; i < 20000; ++i) dir.Write("new/f" + std::to_string(i) + ".c", "x;\n");
  ASSERT_EQ(mkdir((dir.path() + "/out").c_str(), 0755), 0);
  ExpectSignalsDuringTheSaveKeepTheOldWorkbook({"diff", dir.path() + "/old", dir.path() + "/new"},
                                               dir.path() + "/out/r.xlsx", {SIGINT, SIGTERM});
}

// A stop that comes while standard output is being written (so after the
// workbook has replaced the old one) is too late to write nothing: the
// output is written whole and the status is the run's own, not 130.
TEST(CliSaveTest, SignalWhileTheOutputIsWrittenFinishesIt) {
  TempDir dir;
  // Far more JSON than a pipe holds: the program is still writing when the
  // first bytes are read.
  for (int i = 0; i < 20000; ++i) dir.Write("src/f" + std::to_string(i) + ".c", "x;\n");
  const std::string target = dir.path() + "/r.xlsx";
  std::ofstream(target, std::ios::binary) << "the old workbook";
  std::vector<std::string> command = {VELMORA_CLI_PATH, "--quiet", "--format", "json", "-o", target,
                                      dir.path() + "/src"};
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(pipeFds[1], 1);
    dup2(null, 2);
    close(pipeFds[0]);
    execv(VELMORA_CLI_PATH, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string out;
  char buffer[65536];
  bool sent = false;
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      ASSERT_EQ(errno, EINTR);
      continue;
    }
    out.append(buffer, static_cast<size_t>(n));
    if (!sent) {
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(sent) << "nothing was written";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_GT(out.size(), sizeof buffer);
  EXPECT_EQ(out.rfind("{\"files\":[{\"index\":1,", 0), 0u);
  EXPECT_NE(out.find("{\"index\":20000,"), std::string::npos);
  EXPECT_NE(out.find("\"language_definitions\":null,\"summary_depth\":1},\"summary\":{"), std::string::npos);
  EXPECT_TRUE(out.ends_with("}}}\n")) << out.substr(out.size() - 40);
  EXPECT_EQ(ReadAll(target).rfind("PK", 0), 0u) << "the new workbook is in place";
}

}  // namespace
