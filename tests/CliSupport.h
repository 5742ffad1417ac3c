// Runs velmora-cli's RunCli in this process, as the command-line tests do.
#pragma once

#include <string>
#include <vector>

class TempDir;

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

// Runs a shell command; its standard output without the last line feed, or
// fails the test.
std::string Shell(const std::string& command);

// What Python's json reads in `json` (which must parse): `expression` of its
// object `d`, printed as json.dumps prints it. Its files go into `dir`.
std::string FromJson(const TempDir& dir, const std::string& json, const std::string& expression);
