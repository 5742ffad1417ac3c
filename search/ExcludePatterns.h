// Patterns that leave paths out of a search, written as in a .gitignore file.
//
// A pattern is matched against an entry's path relative to its source's root
// ("src/app/Main.cs", no leading "/"), the same for a folder, an archive and a
// revision. The patterns are tried last to first and the first that matches
// decides: a plain pattern leaves the path out, one starting with "!" takes it
// back in. The search asks about each folder before going into it, so a folder
// left out is never walked, and nothing below it can be taken back in.
//
// A line of a pattern list:
//   blank, or starting with "#"   nothing (write "\#" for a leading "#")
//   "!" first                     takes back in what an earlier pattern left out
//   "/" last                      matches folders only
//   "/" first or in the middle    anchored: matched against the whole relative
//                                 path; otherwise against the last part of it,
//                                 at any depth
//   "*"  any run of characters but "/";  "?" one character but "/"
//   "[...]" one character of a set: ranges "a-z", "!" or "^" first to negate,
//           "]" first to include it, [:alpha:] and the other classes
//   "**/" first: in any folder; "/**" last: everything inside; "/**/": zero or
//           more folders; any other "**" is a "*"
//   "\" makes the next character plain; trailing spaces are dropped unless the
//   last one is written "\ ".
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CExcludePatterns {
 public:
  // Adds one line of a pattern list (a trailing CR is dropped).
  void AddLine(std::string_view line);
  // Adds every line of the file `path` (a UTF-8 byte order mark first is
  // skipped). Returns false with `error` (the reason) when it cannot be read.
  bool AddFile(const std::string& path, std::string& error);
  // Adds the patterns of a one-line field, separated by spaces or ";" (a
  // space or ";" of a pattern is written "\ " or "\;").
  void AddField(std::string_view field);
  bool Empty() const { return m_patterns.empty(); }
  // Every pattern as written, in the order given (what a record of the run
  // shows).
  std::vector<std::string> Written() const;

  // The pattern, as written, that leaves `path` out, or null when it is kept.
  // `path` is relative to the source's root, without a leading or trailing
  // "/"; `folder` says whether it names a folder. Only the path itself is
  // matched: whether a folder above it is left out is the caller's question.
  const std::string* Excluding(std::string_view path, bool folder) const;

 private:
  struct Pattern {
    std::string written;  // the line as given, without trailing blanks
    std::string body;     // without "!", a leading "/" and a trailing "/"
    bool negated = false;
    bool folderOnly = false;
    bool anchored = false;
  };
  std::vector<Pattern> m_patterns;
};

// Whether `text` matches the wildcard `pattern` ("*", "?", "[...]", "**", "\"),
// no wildcard matching "/" but "**" where it stands for whole folders.
bool WildMatch(std::string_view pattern, std::string_view text);

// What a job leaves out: the patterns, and whether generated code is counted.
struct CExclusions {
  CExcludePatterns patterns;
  bool excludeGenerated = false;
  bool Empty() const { return patterns.Empty() && !excludeGenerated; }
};
