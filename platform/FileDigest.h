// The SHA-256 of a file's bytes, for the record of a run: it says which
// archive was counted, so that another person can check they hold the same.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Reads the file `path` once from start to end and gives its SHA-256 as 64
// lowercase hex digits and its size in bytes. Returns 0, or the errno value
// when the file could not be opened or read (then `sha256` is empty), or
// ECANCELED when `stop` was set (looked at every megabyte).
int Sha256OfFile(const std::string& path, std::string& sha256, uint64_t& size,
                 const std::atomic<bool>* stop = nullptr);
