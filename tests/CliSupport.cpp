#include "tests/CliSupport.h"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "cli/CliApp.h"

CliRun RunCliWith(const std::vector<std::string>& args, bool interrupted) {
  std::ostringstream out, err;
  std::atomic<bool> stop{interrupted};
  const int status = RunCli(args, {out, err, false, {}}, stop);
  return {status, out.str(), err.str()};
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
