// The aligned table on a terminal: its lines keep to the terminal's width by
// cutting the middle of folder and path names, never a number; through a
// pipe every cell is whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "cli/OutputFormat.h"
#include "report/TextWidth.h"
#include "tests/TestSupport.h"

namespace {

// The lines of `text`, without their line feeds (nor a pseudo-terminal's
// carriage returns).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

size_t Width(const std::string& line) { return DisplayWidth(U16(line)); }

// Runs RunCli as velmora-cli runs on a terminal `columns` wide (0: a pipe).
std::string TableOutput(const std::vector<std::string>& args, size_t columns) {
  std::ostringstream out, err;
  std::atomic<bool> stop{false};
  CliStreams streams{out, err, false, {}, columns};
  EXPECT_EQ(RunCli(args, streams, stop), 0) << err.str();
  return out.str();
}

// The cells of a table's line: the texts between runs of two or more spaces
// (an empty cell is no cell of its own).
std::vector<std::u16string> Cells(const std::string& line) {
  std::vector<std::u16string> cells;
  const std::u16string text = U16(line);
  size_t at = text.find_first_not_of(u' ');
  while (at != std::u16string::npos) {
    size_t end = text.find(u"  ", at);
    if (end == std::u16string::npos) end = text.size();
    cells.push_back(text.substr(at, end - at));
    at = text.find_first_not_of(u' ', end);
  }
  return cells;
}

// True for a date-time cell ("2026/12/16 03:39:41"): the count time of two
// runs may differ by a second.
bool IsDateTime(const std::u16string& cell) {
  const std::u16string_view shape = u"0000/00/00 00:00:00";
  if (cell.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = cell[i] >= u'0' && cell[i] <= u'9';
    if (shape[i] == u'0' ? !digit : cell[i] != shape[i]) return false;
  }
  return true;
}

// Checks `narrow` against `whole`, the same table unbounded: line by line the
// same cells, except some that lost their middle to "…" and kept the start
// and the end of the whole cell, and date-times (made by another run).
// Returns how many cells were cut.
int CompareCells(const std::string& whole, const std::string& narrow) {
  const std::vector<std::string> wholeLines = Lines(whole), narrowLines = Lines(narrow);
  EXPECT_EQ(wholeLines.size(), narrowLines.size());
  int cut = 0;
  for (size_t i = 0; i < std::min(wholeLines.size(), narrowLines.size()); ++i) {
    const std::vector<std::u16string> full = Cells(wholeLines[i]), shown = Cells(narrowLines[i]);
    EXPECT_EQ(full.size(), shown.size()) << narrowLines[i];
    for (size_t c = 0; c < std::min(full.size(), shown.size()); ++c) {
      if (shown[c] == full[c] || (IsDateTime(shown[c]) && IsDateTime(full[c]))) continue;
      const size_t dots = shown[c].find(u'\u2026');
      if (dots == std::u16string::npos) {
        ADD_FAILURE() << "changed, not cut: " << narrowLines[i];
        continue;
      }
      const std::u16string head = shown[c].substr(0, dots), tail = shown[c].substr(dots + 1);
      EXPECT_FALSE(head.empty() || tail.empty()) << narrowLines[i];
      EXPECT_TRUE(full[c].starts_with(head) && full[c].ends_with(tail)) << narrowLines[i];
      ++cut;
    }
  }
  return cut;
}

size_t Widest(const std::string& text) {
  size_t widest = 0;
  for (const std::string& line : Lines(text)) widest = std::max(widest, Width(line));
  return widest;
}

struct Tree {
  const char* name;
  std::string folder;  // a long folder under the source
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const Tree kTrees[] = {
    {"ascii", "head-of-the-path/" + std::string(120, 'm') + "/tail-of-the-path"},
    {"japanese", "先頭のフォルダー/" + Repeat("長い", 40) + "/末尾のフォルダー"},
};

// A count and a comparison of trees with a long folder, at widths from a
// column short of the whole line down to the narrowest that fits, and one
// narrower still: every line fits where it can, and no number, date or
// short name changes.
TEST(CliTableWidthTest, LinesKeepToTheWidthByCuttingNamesOnly) {
  for (const Tree& tree : kTrees) {
    SCOPED_TRACE(tree.name);
    TempDir dir;
    dir.Write("new/a.c", "int a;\n");
    dir.Write("new/" + tree.folder + "/main_program_file.c", "int a;\n// b\n\nint c;\n");
    dir.Write("new/" + tree.folder + "/new-place/moved_file.c", "int q;\nint r;\nint s;\nint t;\n");
    dir.Write("old/a.c", "int a;\n");
    dir.Write("old/" + tree.folder + "/main_program_file.c", "int a;\nint z;\n");
    dir.Write("old/" + tree.folder + "/old-place/moved_file.c", "int q;\nint r;\nint s;\nint t;\n");
    const std::vector<std::vector<std::string>> runs = {
        {"--format", "table", "--subfolders", "yes", dir.path() + "/new"},
        {"diff", "--format", "table", "--subfolders", "yes", dir.path() + "/old", dir.path() + "/new"},
    };
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(args[0]);
      const std::string whole = TableOutput(args, 0);
      const size_t widest = Widest(whole);
      ASSERT_GT(widest, 250u) << whole;
      for (const size_t columns : {widest - 1, widest - 80, size_t{200}}) {
        SCOPED_TRACE(columns);
        const std::string narrow = TableOutput(args, columns);
        for (const std::string& line : Lines(narrow)) EXPECT_LE(Width(line), columns) << line;
        EXPECT_GT(CompareCells(whole, narrow), 0) << narrow;
      }
      // Too narrow for every column even with the names at their floor:
      // the least needed columns are left out, and a line under the table
      // names them; what is shown is still whole or cut in the middle.
      // A comparison's steps need about 100 columns, a count's lines 80.
      for (const size_t columns : {size_t{120}, args[0] == "diff" ? size_t{100} : size_t{80}}) {
        SCOPED_TRACE(columns);
        const std::string tight = TableOutput(args, columns);
        EXPECT_LE(Widest(tight), columns) << tight;
        EXPECT_NE(tight.find("端末の幅のため省いた列:"), std::string::npos) << tight;
        const std::vector<std::u16string> all = Cells(Lines(whole)[0]), kept = Cells(Lines(tight)[0]);
        EXPECT_LT(kept.size(), all.size());
        size_t at = 0;  // the headings kept, in their order
        for (const std::u16string& heading : kept) {
          while (at < all.size() && all[at] != heading) ++at;
          EXPECT_LT(at, all.size()) << tight;
        }
        for (const char* always : {"連番", "ファイル", "行数", "有効行数"}) {
          if (args[0] == "diff" && std::string(always) != "ファイル") continue;
          EXPECT_NE(std::find(kept.begin(), kept.end(), U16(always)), kept.end()) << always;
        }
        if (args[0] == "diff") {
          for (const char* step : {"追加ステップ", "変更ステップ", "削除ステップ"}) {
            EXPECT_NE(std::find(kept.begin(), kept.end(), U16(step)), kept.end()) << step;
          }
        }
      }
    }
  }
}

// Runs velmora-cli as a program whose standard output is a pseudo-terminal
// `columns` wide (0: one that does not know its width), with COLUMNS set to
// `environment`; returns what it printed.
std::string OnTerminal(const std::vector<std::string>& args, unsigned short columns, const char* environment) {
  int master = -1, slave = -1;
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(slave, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);  // no progress line among the output
    setenv("COLUMNS", environment, 1);
    std::vector<char*> argv{const_cast<char*>(VELMORA_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(VELMORA_CLI_PATH, argv.data());
    _exit(127);
  }
  close(slave);
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the program has ended and the terminal is closed
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  return output;
}

// The width comes from the terminal, else from COLUMNS; a pipe gets every
// line whole whatever COLUMNS says.
TEST(CliTableWidthTest, TheTerminalSaysTheWidth) {
  TempDir dir;
  const std::string folder = dir.path() + "/src/" + kTrees[1].folder;
  dir.Write("src/" + kTrees[1].folder + "/main_program_file.c", "int a;\n");
  const std::vector<std::string> args{"--format", "table", "--subfolders", "yes", dir.path() + "/src"};
  const std::string byTerminal = OnTerminal(args, 180, "1000");
  EXPECT_LE(Widest(byTerminal), 180u) << byTerminal;
  EXPECT_GT(Widest(byTerminal), 170u) << byTerminal;
  EXPECT_NE(byTerminal.find("main_program_file.c"), std::string::npos);
  const std::string byEnvironment = OnTerminal(args, 0, "190");
  EXPECT_LE(Widest(byEnvironment), 190u) << byEnvironment;
  EXPECT_GT(Widest(byEnvironment), 180u) << byEnvironment;

  const std::string command = "COLUMNS=100 " + std::string(VELMORA_CLI_PATH) + " --format table --subfolders yes '" +
                              dir.path() + "/src' | cat";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string piped;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) piped.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_NE(piped.find(folder), std::string::npos) << piped;
}

}  // namespace
