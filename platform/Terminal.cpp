#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

size_t TerminalColumns(int fd, size_t fallback) {
  struct winsize ws {};
  // A width of a few columns is a terminal that does not know its size.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 8) return ws.ws_col;
  // COLUMNS, as a shell sets it or a user gives it to a pseudo-terminal
  // without a size; digits only.
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr && *columns != '\0' &&
                                                     std::strspn(columns, "0123456789") == std::strlen(columns)) {
    const unsigned long value = std::strtoul(columns, nullptr, 10);
    if (value > 8 && value < 100000) return value;
  }
  return fallback;
}

size_t OutputColumns(int fd) { return isatty(fd) != 0 ? TerminalColumns(fd) : 0; }
