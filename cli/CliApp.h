// velmora-cli: the job chain of the desktop program, run from a terminal.
//
// The subfolder question is answered by --subfolders, the save dialog by -o
// (cancelled without it), the open prompt always by No. Progress goes to
// standard error while that is a terminal. Ctrl-C ends the job like closing
// the dialog: every worker ends silently and no output is written.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Exit statuses.
enum CliStatus : int {
  kExitDone = 0,
  kExitNotFound = 1,
  kExitUsage = 2,
  kExitReportFailed = 3,
  kExitOutputFailed = 4,  // standard output could not be written
  kExitInterrupted = 130,
};

struct CliStreams {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
  // The errno of a failed write to `out`, for the message; none: a failed
  // stream is reported without a reason.
  std::function<int()> outError;
  // The width of the terminal `out` shows on, which the aligned tables keep
  // to; 0 when it is no terminal (every line whole).
  size_t outColumns = 0;
};

// Runs velmora-cli with argv[1..]; returns the exit status. Setting
// `interrupted` from anywhere (a signal handler) stops the job.
int RunCli(const std::vector<std::string>& args, CliStreams streams,
           const std::atomic<bool>& interrupted);

// The file --languages names in `args` (the last one given; none after
// "--"), or empty.
std::string LanguagesFileArgument(const std::vector<std::string>& args);

// Reads the user's languages into the registry, before anything else reads
// it: the file --languages names, else the one at UserLanguagesPath() when
// it exists. A notice on `err` names each built-in language replaced.
// Returns kExitUsage after writing the file's fault to `err`, else kExitDone.
int LoadUserLanguages(const std::vector<std::string>& args, std::ostream& err);
