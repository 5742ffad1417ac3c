#include "platform/Terminal.h"

#include <sys/ioctl.h>

size_t TerminalColumns(int fd, size_t fallback) {
  struct winsize ws {};
  // A width of a few columns is a terminal that does not know its size.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 8) return ws.ws_col;
  return fallback;
}
