// The user's languages, read at the program's start: the program itself is
// run, since the registry is built once per process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/CliSupport.h"
#include "tests/TestSupport.h"

namespace {

// Starts the built velmora-cli as a child process through a shell and checks its exit status and
// both output streams against language definitions written for each test. A test lays out sources
// in a TempDir and calls RunProgram, which sends the two streams to files there and reads them
// back through Slurp. Definitions reach the program either by --languages or as
// velmora/languages.toml under the configuration folder. Runs that must see no configuration file
// get the folder "none", which no test creates.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs velmora-cli with `args`, its configuration folder at `config`
// (XDG_CONFIG_HOME; HOME points there too, so that no user's own file is read).
CliRun RunProgram(const TempDir& dir, const std::string& config, const std::vector<std::string>& args) {
  // The single quotes keep the shell from splitting or expanding the paths, so no path or argument
  // passed in may hold a single quote itself.
  std::string command = "XDG_CONFIG_HOME='" + config + "' HOME='" + config + "' '" + VELMORA_CLI_PATH + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // Each run truncates the same two files, so a second run in one test replaces the first one's
  // output; the CliRun already holds its own copy by then.
  command += " >'" + dir.path() + "/out' 2>'" + dir.path() + "/err'";
  const int raw = std::system(command.c_str());
  // std::system gives a wait status, not an exit code: WEXITSTATUS means something only after a
  // normal exit, and -1 stands for any other end.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir.path() + "/out"), Slurp(dir.path() + "/err")};
}

constexpr const char* kPascal = R"toml([[language]]
key = "pas"
name = "Pascal"
extensions = ["pas"]
filenames = ["Pasfile"]
line_comments = ["//"]
block_comments = [{ begin = "(*", end = "*)", nested = true }]
strings = [{ open = "'", doubled = true }]
)toml";

TEST(CliLanguagesTest, UserLanguageIsCountedAndRecorded) {
  TempDir dir;
  const std::string file = dir.Write("languages.toml", kPascal);
  dir.Write("src/a.pas", "begin\n(* (* *) still *)\ns := '(*''';\n\n// c\nend.\n");
  // The name has no extension, so only the "filenames" entry can match it.
  dir.Write("src/Pasfile", "x;\n");
  dir.Write("src/b.c", "int x;\n");
  const CliRun r = RunProgram(dir, dir.path() + "/none",
                              {"--languages", file, "--lang", "pas", "--format", "csv", dir.path() + "/src"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // a.pas: 6 lines, 3 of code, 2 of comment, 1 blank; Pasfile by its name.
  EXPECT_NE(r.out.find(",a.pas,SHIFT-JIS,Pascal,6,3,19,2,1,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",Pasfile,SHIFT-JIS,Pascal,1,1,"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("b.c"), std::string::npos) << r.out;

  const CliRun json = RunProgram(dir, dir.path() + "/none",
                                 {"--languages=" + file, "--lang", "pas", "--format", "json", dir.path() + "/src"});
  ASSERT_EQ(json.status, 0) << json.err;
  // The text searched for ends at the quote that opens the hash, so the hash's value is not
  // compared.
  EXPECT_NE(json.out.find("\"language_definitions\":{\"path\":\"" + file + "\",\"sha256\":\""),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"replaced\":[]"), std::string::npos) << json.out;
}

TEST(CliLanguagesTest, BuiltInReplacedWithNotice) {
  TempDir dir;
  const std::string file =
      dir.Write("l.toml", "[[language]]\nkey = \"sql\"\nname = \"SQL\"\nextensions = [\"sql\"]\n"
                          "line_comments = [\"#\", \"--\"]\n");
  dir.Write("src/q.sql", "# note\nselect 1;\n");
  const CliRun r = RunProgram(dir, dir.path() + "/none",
                              {"--languages", file, "--lang", "sql", "--format", "json", dir.path() + "/src"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "velmora-cli: " + file + ":2:7: language 'sql' replaces the built-in one\n");
  EXPECT_NE(r.out.find("\"replaced\":[\"sql\"]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"comment_lines\":1"), std::string::npos) << r.out;
}

// The configuration file is read when present, and --help lists its
// languages with the built-in ones.
TEST(CliLanguagesTest, ConfigFileIsFoundAndListedInHelp) {
  TempDir dir;
  dir.Write("cfg/velmora/languages.toml", kPascal);
  const CliRun r = RunProgram(dir, dir.path() + "/cfg", {"--help"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The user's key follows a built-in one, so user languages are listed after it.
  EXPECT_NE(r.out.find("cobol, pas"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("COBOL and Pascal"), std::string::npos) << r.out;
  // Without it, the built-in languages alone.
  const CliRun plain = RunProgram(dir, dir.path() + "/none", {"--help"});
  EXPECT_EQ(plain.out.find("Pascal"), std::string::npos);
}

TEST(CliLanguagesTest, BadFileStopsBeforeAnything) {
  TempDir dir;
  const std::string file = dir.Write("bad.toml", "[[language]]\nkey = 7\n");
  // The empty string sits at 4:15: "extensions = [" takes 14 columns of the fourth line.
  dir.Write("cfg/velmora/languages.toml", "[[language]]\nkey = \"p\"\nname = \"P\"\nextensions = [\"\"]\n");
  dir.Write("src/a.c", "x;\n");
  const struct {
    std::vector<std::string> args;
    std::string config, err;
  } cases[] = {
      {{"--languages", file, dir.path() + "/src"}, "/none", file + ":2:7: 'key' must be a string"},
      {{"--help", "--languages", file}, "/none", file + ":2:7: 'key' must be a string"},
      {{"--languages", dir.path() + "/missing.toml", dir.path() + "/src"}, "/none",
       dir.path() + "/missing.toml: No such file or directory"},
      {{dir.path() + "/src"}, "/cfg",
       dir.path() + "/cfg/velmora/languages.toml:4:15: empty marker in 'extensions'"},
  };
  for (const auto& c : cases) {
    const CliRun r = RunProgram(dir, dir.path() + c.config, c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    // This covers the --help case too: the definitions are read before any help is printed.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmora-cli: " + c.err + "\n");
  }
}

}  // namespace
