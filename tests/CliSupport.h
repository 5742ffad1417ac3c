// Runs velmora-cli's RunCli in this process, as the command-line tests do.
#pragma once

#include <string>
#include <vector>

// What one run printed and its exit status.
struct CliRun {
  int status;
  std::string out, err;
};

// Runs the program with `args` (without the program name) and captures
// standard output and standard error; `interrupted` runs it as if Ctrl-C had
// come before it started.
CliRun RunCliWith(const std::vector<std::string>& args, bool interrupted = false);

// The number of lines of `text` (its line feeds).
int CountLines(const std::string& text);
