/*
 * Puts /dev/null in place of standard descriptors: stderr for an object's lifetime, closed ones
 * for good.
 */
#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

CQuietStderr::CQuietStderr(bool quiet) {
  if (!quiet) return;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  fflush(stderr);
  m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (m_saved >= 0 && dup2(null, STDERR_FILENO) < 0) {
    close(m_saved);
    m_saved = -1;
  }
  close(null);
}

CQuietStderr::~CQuietStderr() {
  if (m_saved < 0) return;
  // Flushed before the restore, so text buffered while quiet is dropped.
  fflush(stderr);
  dup2(m_saved, STDERR_FILENO);
  close(m_saved);
}

void HoldClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int held = open("/dev/null", fd == 0 || fd == 1 ? O_RDONLY : O_WRONLY);
    // open takes the lowest free number, so held usually equals fd already.
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}
