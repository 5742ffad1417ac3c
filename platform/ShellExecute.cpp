/*
 * Queues open requests and runs them in order. Each goes to an opener shared by every instance or,
 * when none is set, to a spawned xdg-open. Success there means only that the process started: a
 * detached thread reaps it and drops its exit status.
 */
#include "platform/ShellExecute.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace {
std::mutex g_openerMutex;
CShellExecute::Opener g_opener;
}  // namespace

void CShellExecute::SetOpener(Opener opener) {
  std::lock_guard lock(g_openerMutex);
  g_opener = std::move(opener);
}

int CShellExecute::OpenWithXdgOpen(const Request& request) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!request.directory.empty()) {
    // posix_spawn_file_actions_addchdir_np exists in glibc 2.29 and later.
    posix_spawn_file_actions_addchdir_np(&actions, request.directory.c_str());
  }
  std::vector<std::string> args = {"xdg-open", request.file};
  if (!request.parameters.empty()) args.push_back(request.parameters);
  std::vector<char*> argv;
  // The pointers reach into the strings of args, which must not change from here on.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (err != 0) return err;
  // xdg-open may stay until the program it starts has ended: reap it aside.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

void CShellExecute::Add(const std::string& file) {
  m_requests.push_back(std::make_unique<Request>(Request{file, {}, {}, 0}));
}

bool CShellExecute::Execute() {
  Opener opener;
  {
    // Copied out so that openers run unlocked and may themselves call SetOpener.
    std::lock_guard lock(g_openerMutex);
    opener = g_opener;
  }
  bool all = true;
  for (const auto& request : m_requests) {
    const int result = opener ? opener(*request) : OpenWithXdgOpen(*request);
    if (result != 0) {
      request->result = result;
      all = false;
    }
  }
  return all;
}

// Swapping with an empty vector also releases the capacity, which clear() would keep.
void CShellExecute::Clear() { std::vector<std::unique_ptr<Request>>().swap(m_requests); }
