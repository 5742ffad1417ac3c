#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
