// What the command-line program needs to know of a terminal.
#pragma once

#include <cstddef>

// The width in columns of the terminal on descriptor `fd`; `fallback` when
// it is not a terminal or does not tell.
size_t TerminalColumns(int fd, size_t fallback = 80);
