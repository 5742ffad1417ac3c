/*
 * Parses exclusion patterns and decides whether a path is left out. AddFile and AddField split
 * their input and pass the pieces to AddLine, which turns the markers into flags and appends to
 * m_patterns. Excluding walks that list backwards and gives WildMatch a body with either the whole
 * path or its last part. A later pattern overrules an earlier one, so the order of the Add calls
 * is part of the result.
 */
#include "search/ExcludePatterns.h"

#include <cerrno>
#include <cctype>
#include <cstring>
#include <fstream>

namespace {

// Whether the byte `c` belongs to the class named `name` ("alpha", ...).
// Unknown names match nothing.
bool InNamedClass(std::string_view name, unsigned char c) {
  // The byte is unsigned because the cctype functions accept just unsigned char values and EOF.
  if (name == "alnum") return std::isalnum(c) != 0;
  if (name == "alpha") return std::isalpha(c) != 0;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c) != 0;
  if (name == "digit") return std::isdigit(c) != 0;
  if (name == "graph") return std::isgraph(c) != 0;
  if (name == "lower") return std::islower(c) != 0;
  if (name == "print") return std::isprint(c) != 0;
  if (name == "punct") return std::ispunct(c) != 0;
  if (name == "space") return std::isspace(c) != 0;
  if (name == "upper") return std::isupper(c) != 0;
  if (name == "xdigit") return std::isxdigit(c) != 0;
  return false;
}

// Matches the set starting at pattern[i] (just past "[") against `c`. Sets
// `i` past the closing "]" and returns whether `c` is in the set; returns
// false with `i` at npos when the set is not closed.
bool MatchSet(std::string_view pattern, size_t& i, unsigned char c) {
  bool negated = false;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool found = false;
  // Keeps a leading "]" an ordinary member: in "[]a]" the first "]" is matched and the second
  // closes the set.
  bool first = true;
  while (i < pattern.size()) {
    unsigned char low = static_cast<unsigned char>(pattern[i]);
    if (low == ']' && !first) {
      ++i;
      return found != negated;
    }
    first = false;
    if (low == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
      const size_t end = pattern.find(":]", i + 2);
      if (end != std::string_view::npos) {
        found = found || InNamedClass(pattern.substr(i + 2, end - i - 2), c);
        i = end + 2;
        continue;
      }
    }
    if (low == '\\' && i + 1 < pattern.size()) low = static_cast<unsigned char>(pattern[++i]);
    ++i;
    // A single character is a range of one. For "[a-c]" low is 'a', high becomes 'c' and i lands
    // on "]"; in "[a-]" the "-" is a member itself.
    unsigned char high = low;
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      high = static_cast<unsigned char>(pattern[i + 1]);
      i += 2;
      if (high == '\\' && i < pattern.size()) high = static_cast<unsigned char>(pattern[i++]);
    }
    found = found || (c >= low && c <= high);
  }
  i = std::string_view::npos;
  return false;
}

}  // namespace

// Walks both texts in step and recurses at stars, where several lengths have to be tried. The
// whole of t must be used up, so "src" does not match "src2".
bool WildMatch(std::string_view p, std::string_view t) {
  size_t pi = 0, ti = 0;
  while (pi < p.size()) {
    const char c = p[pi];
    if (c == '*') {
      const size_t stars = pi;
      while (pi < p.size() && p[pi] == '*') ++pi;
      // Stars stand for folders when they fill a whole path part; in "a**b" they act as one "*".
      const bool wholeFolders = pi - stars >= 2 && (stars == 0 || p[stars - 1] == '/') &&
                                (pi == p.size() || p[pi] == '/');
      if (wholeFolders) {
        if (pi == p.size()) return true;  // "/**" last: everything inside
        // "**/": zero or more whole folders, then the rest.
        const std::string_view rest = p.substr(pi + 1);
        if (WildMatch(rest, t.substr(ti))) return true;
        for (size_t k = ti; k < t.size(); ++k) {
          if (t[k] == '/' && WildMatch(rest, t.substr(k + 1))) return true;
        }
        return false;
      }
      // A "*" (or a "**" within a name): any run of characters but "/".
      const std::string_view rest = p.substr(pi);
      // The rest is tried before the stop test, so the star may take nothing, and the rest may
      // begin at the "/" or at the end of the text.
      for (size_t k = ti;; ++k) {
        if (WildMatch(rest, t.substr(k))) return true;
        if (k == t.size() || t[k] == '/') return false;
      }
    }
    // Stars are handled above because they can still match at the end of the text.
    if (ti == t.size()) return false;
    const unsigned char ch = static_cast<unsigned char>(t[ti]);
    if (c == '?') {
      if (ch == '/') return false;
      ++pi;
    } else if (c == '[') {
      size_t i = pi + 1;
      if (ch == '/' || !MatchSet(p, i, ch)) return false;
      pi = i;
    } else {
      char literal = c;
      if (c == '\\') {
        if (pi + 1 == p.size()) return false;  // a lone "\" at the end matches nothing
        literal = p[++pi];
      }
      if (static_cast<char>(ch) != literal) return false;
      ++pi;
    }
    ++ti;
  }
  return ti == t.size();
}

void CExcludePatterns::AddLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Trailing spaces go, unless the last is escaped.
  while (!line.empty() && line.back() == ' ') {
    size_t backslashes = 0;
    for (size_t i = line.size() - 1; i > 0 && line[i - 1] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 1) break;
    line.remove_suffix(1);
  }
  if (line.empty() || line.front() == '#') return;
  Pattern pattern;
  pattern.written.assign(line);
  if (line.front() == '!') {
    pattern.negated = true;
    line.remove_prefix(1);
  }
  if (!line.empty() && line.back() == '/') {
    pattern.folderOnly = true;
    line.remove_suffix(1);
  }
  if (line.empty()) return;  // "/" or "!" alone names nothing
  // Tested after the trailing "/" is cut but before the leading one is: "build/" stays unanchored,
  // while "/build" is anchored with the body "build".
  pattern.anchored = line.find('/') != std::string_view::npos;
  if (line.front() == '/') line.remove_prefix(1);
  pattern.body.assign(line);
  m_patterns.push_back(std::move(pattern));
}

bool CExcludePatterns::AddFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  std::string line;
  for (bool first = true; std::getline(in, line); first = false) {
    // A byte order mark, as Windows editors write one, is not a pattern's.
    if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    AddLine(line);
  }
  // A read error ends the loop just as the end of the file does, so it is told apart here.
  // Patterns added before it stay in the list.
  if (in.bad()) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void CExcludePatterns::AddField(std::string_view field) {
  std::string pattern;
  // i runs one past the end so that the last pattern is added too.
  for (size_t i = 0; i <= field.size(); ++i) {
    if (i == field.size() || field[i] == ' ' || field[i] == ';') {
      if (!pattern.empty()) AddLine(pattern);
      pattern.clear();
      continue;
    }
    if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == ';') {
      pattern += field[++i];  // a ";" needs no escape in a pattern
      continue;
    }
    if (field[i] == '\\' && i + 1 < field.size()) pattern += field[i++];
    pattern += field[i];
  }
}

// The result points into m_patterns, so adding a pattern may invalidate it. With "*.log" then
// "!keep.log", "x/keep.log" meets the negated pattern first and is kept, while "x/a.log" goes on
// to "*.log" and is left out.
const std::string* CExcludePatterns::Excluding(std::string_view path, bool folder) const {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (auto it = m_patterns.rbegin(); it != m_patterns.rend(); ++it) {
    if (it->folderOnly && !folder) continue;
    if (!WildMatch(it->body, it->anchored ? path : name)) continue;
    return it->negated ? nullptr : &it->written;
  }
  return nullptr;
}

std::vector<std::string> CExcludePatterns::Written() const {
  std::vector<std::string> written;
  written.reserve(m_patterns.size());
  for (const Pattern& pattern : m_patterns) written.push_back(pattern.written);
  return written;
}
