// Hands files and addresses to the desktop's "open" action, so that each
// opens in the program registered for it. Failures are recorded in the
// request, never shown.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CShellExecute {
 public:
  struct Request {
    std::string file;        // a path or an address
    std::string parameters;  // empty: none
    std::string directory;   // empty: none
    int result = 0;          // 0 until a failed execution stores its error here
  };
  // Opens one request; returns 0 on success or an error code. The default
  // starts xdg-open with the file as its one argument (never through a shell).
  using Opener = std::function<int(const Request&)>;

  CShellExecute() = default;
  CShellExecute(const CShellExecute&) = delete;
  CShellExecute& operator=(const CShellExecute&) = delete;
  virtual ~CShellExecute() { Clear(); }

  void Add(const std::string& file);
  // Runs every request in order; a failure is stored in its request and the
  // next one runs all the same. True when all succeeded.
  bool Execute();
  void Clear();

  const std::vector<std::unique_ptr<Request>>& Requests() const { return m_requests; }

  // Replaces the opener for every instance (tests); null restores xdg-open.
  static void SetOpener(Opener opener);
  static int OpenWithXdgOpen(const Request& request);

 private:
  std::vector<std::unique_ptr<Request>> m_requests;
};
