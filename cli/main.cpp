// velmora-cli: counts the steps of the sources under a folder from a terminal.
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <iostream>

#include "cli/CliApp.h"

namespace {
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnInterrupt(int) { g_interrupted.store(true); }
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunCli(args, {std::cout, std::cerr, isatty(STDERR_FILENO) != 0}, g_interrupted);
}
