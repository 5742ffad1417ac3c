// Generated source texts for the benchmarks: realistic C with block and line
// comments, string and character literals (escapes included), blank lines and
// indentation, in plain ASCII or with Japanese comments and literals, encoded
// as the engine meets them on disk.
#pragma once

#include <cstddef>
#include <string>

enum class BenchInput { Ascii, ShiftJis, EucJp, Utf16Le };

// The file name used for each input ("ascii.c", "sjis.c", "euc.c", "utf16le.c").
const char* BenchInputName(BenchInput input);

// C source of about `bytes` bytes, counting `asciiBytes` for each ASCII
// character and `otherBytes` for each other one (1 and 2 for Shift_JIS and
// EUC-JP, 2 and 2 for UTF-16); with `japanese`, comments and some literals
// hold Japanese text.
std::u16string MakeCSource(size_t bytes, bool japanese, unsigned seed = 1, unsigned asciiBytes = 1,
                           unsigned otherBytes = 3);

// The text of `input`, about `bytes` bytes of source, encoded as a file holds
// it (UTF-16LE starts with its byte-order mark).
std::string MakeInputFile(BenchInput input, size_t bytes);

// Encodes UTF-16 text with an ICU converter ("windows-31j", "EUC-JP").
std::string EncodeWith(const char* converter, const std::u16string& text);
