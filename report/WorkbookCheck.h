// Reading a written workbook back before it replaces anything.
//
// The writer library checks its writes into the .xlsx file but not those
// into its own temporary files, from which it copies each part: a write that
// failed there leaves a part cut short, or with a piece missing, inside a
// well-formed zip. So the finished file is read back whole.
#pragma once

#include <string>

// Returns true when every part of the .xlsx file at `path` inflates with the
// right checksum and every XML part is complete: its tags nest, and it ends
// right after the end tag of its root element. Otherwise says what is wrong
// in `problem`.
bool CheckWorkbookFile(const std::string& path, std::string& problem);
