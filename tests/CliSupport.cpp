/*
 * Runs the command line in this process on string streams instead of the real ones, and gives
 * tests a shell and a Python reader to check results with.
 */
#include "tests/CliSupport.h"

#include <algorithm>
#include <atomic>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/CliApp.h"
#include "tests/TestSupport.h"

CliRun RunCliWith(const std::vector<std::string>& args, bool interrupted) {
  std::ostringstream out, err;
  std::atomic<bool> stop{interrupted};
  const int status = RunCli(args, {out, err, false, {}}, stop);
  return {status, out.str(), err.str()};
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string Shell(const std::string& command) {
  int status = 0;
  std::string text = CommandOutput(command, &status);
  EXPECT_EQ(status, 0) << command << "\n" << text;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string FromJson(const TempDir& dir, const std::string& json, const std::string& expression) {
  const std::string file = dir.Write("out.json", json);
  // `expression` becomes Python source here, and ensure_ascii=False keeps Japanese text as it is.
  // JSON that does not parse, or an expression that raises, ends Python with a nonzero status,
  // which Shell turns into a test failure.
  const std::string script = dir.Write("read.py", "import json, sys\nd = json.load(open(sys.argv[1]))\nprint(json.dumps(" +
                                                      expression + ", ensure_ascii=False))\n");
  return Shell("/usr/bin/python3 '" + script + "' '" + file + "'");
}
