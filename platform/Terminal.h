// What the command-line program needs to know of a terminal.
#pragma once

#include <cstddef>

// The width in columns of the terminal on descriptor `fd`, as the terminal
// tells it; when it does not (not a terminal, or a size of 0), the
// environment's COLUMNS when that is a number; else `fallback`.
size_t TerminalColumns(int fd, size_t fallback = 80);

// The width that lines written to `fd` should keep to: the terminal's width
// when `fd` is a terminal, 0 (no bound) when it is a pipe or a file, whose
// reader wants every line whole.
size_t OutputColumns(int fd);
