#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

// A signal that arrives while the workbook is being written stops the save
// before its rename: status 130, the old workbook byte for byte, no
// temporary file. Each signal is sent once the temporary file exists.
TEST(CliSaveTest, SignalDuringTheSaveKeepsTheOldWorkbook) {
  TempDir dir;
  // Enough rows that the save takes a while after its temporary file appears.
  for (int i = 0; i < 20000; ++i) dir.Write("src/f" + std::to_string(i) + ".c", "x;\n");
  ASSERT_EQ(mkdir((dir.path() + "/out").c_str(), 0755), 0);
  const std::string target = dir.path() + "/out/r.xlsx";
  const std::string old = "the old workbook";
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    std::ofstream(target, std::ios::binary | std::ios::trunc) << old;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(VELMORA_CLI_PATH, VELMORA_CLI_PATH, "--quiet", "--format", "json", "-o", target.c_str(),
            (dir.path() + "/src").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits for the writer's temporary file beside the target.
    bool sent = false;
    for (int tries = 0; tries < 60000 && !sent; ++tries) {
      for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/out")) {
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
    ASSERT_TRUE(sent) << "no temporary file seen for signal " << signal;
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 130) << signal;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), old) << signal;
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/out")) {
      (void)e;
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << signal;
  }
}

}  // namespace
