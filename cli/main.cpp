// velmora-cli: counts the steps of the sources under a folder from a terminal.
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <csignal>
#include <iostream>

#include "cli/CliApp.h"
#include "platform/FdOutput.h"
#include "platform/LocalTime.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"

namespace {
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  HoldClosedStandardDescriptors();
  std::setlocale(LC_ALL, "");
  ReadLocalTimeZoneOnce();
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // A terminal closing (HUP) or Ctrl-\ (QUIT) ends the run as Ctrl-C does:
  // nothing half-written is left behind.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &sa, nullptr);
  // A closed pipe is a write error of its own (EPIPE), not a silent death.
  signal(SIGPIPE, SIG_IGN);

  std::ios::sync_with_stdio(false);
  CFdOutBuf outBuf(STDOUT_FILENO);
  std::ostream out(&outBuf);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The user's languages go into the registry before the command line,
  // whose help and --lang list them, is read.
  if (LoadUserLanguages(args, std::cerr) != kExitDone) return kExitUsage;
  int status = RunCli(args,
                      {out, std::cerr, isatty(STDERR_FILENO) != 0, [&] { return outBuf.Error(); },
                       OutputColumns(STDOUT_FILENO)},
                      g_interrupted);
  if (!outBuf.Close() && status != kExitOutputFailed && status != kExitInterrupted) {
    std::cerr << "velmora-cli: standard output: " << std::strerror(outBuf.Error()) << '\n';
    status = kExitOutputFailed;
  }
  return status;
}
