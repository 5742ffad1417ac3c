#include "report/WorkbookCheck.h"

#include <unzip.h>

#include <memory>
#include <vector>

namespace {

// Follows the nesting of one XML part as it streams past. This is the
// simplest check that catches both ways a failed temporary-file write shows:
// a part that stops early never closes its root, and a part with a piece
// missing in the middle (the writer copies a cut-short row file between a
// whole head and a whole tail) has an end tag that does not match the
// element open at that point. A full XML parser would add nothing the
// writer's own output needs; the zip reading is minizip's, whose checksums
// cover the rest.
class CXmlNesting {
 public:
  void Feed(const char* p, size_t n) {
    for (size_t i = 0; i < n && !m_broken; ++i) Step(p[i]);
  }
  bool Complete() const { return !m_broken && m_rootClosed && m_state == State::Text; }

 private:
  enum class State { Text, TagStart, Name, Attributes, Quoted, Declaration };

  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  void Step(char c) {
    switch (m_state) {
      case State::Text:
        if (c == '<') m_state = State::TagStart;
        else if (m_open.empty() && !Space(c)) m_broken = true;  // text outside the root
        break;
      case State::TagStart:
        m_name.clear();
        m_closing = c == '/';
        m_slash = false;
        if (c == '?' || c == '!') {
          m_state = State::Declaration;
        } else {
          if (!m_closing) m_name += c;
          m_state = State::Name;
        }
        break;
      case State::Name:
        if (c == '/' || c == '>' || Space(c)) {
          m_state = State::Attributes;
          Attribute(c);
        } else {
          m_name += c;
        }
        break;
      case State::Attributes:
        Attribute(c);
        break;
      case State::Quoted:
        if (c == m_quote) m_state = State::Attributes;
        break;
      case State::Declaration:
        if (c == '>') m_state = State::Text;
        break;
    }
  }

  void Attribute(char c) {
    if (c == '"' || c == '\'') {
      m_quote = c;
      m_state = State::Quoted;
    } else if (c == '>') {
      EndTag();
    } else if (!Space(c)) {
      m_slash = c == '/';
    }
  }

  void EndTag() {
    m_state = State::Text;
    if (m_name.empty()) {
      m_broken = true;
    } else if (m_closing) {
      if (m_open.empty() || m_open.back() != m_name) m_broken = true;
      else m_open.pop_back();
      m_rootClosed = m_open.empty();
    } else if (m_rootClosed && m_open.empty()) {
      m_broken = true;  // a second root
    } else if (m_slash) {
      m_rootClosed = m_open.empty();
    } else {
      m_open.push_back(m_name);
    }
  }

  State m_state = State::Text;
  std::vector<std::string> m_open;
  std::string m_name;
  char m_quote = 0;
  bool m_closing = false;
  bool m_slash = false;
  bool m_rootClosed = false;
  bool m_broken = false;
};

bool IsXmlPart(const std::string& name) {
  auto endsWith = [&name](const char* suffix) {
    const std::string s(suffix);
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  return endsWith(".xml") || endsWith(".rels");
}

}  // namespace

bool CheckWorkbookFile(const std::string& path, std::string& problem) {
  std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(path.c_str()), unzClose);
  if (zip == nullptr) {
    problem = "not a zip file";
    return false;
  }
  int parts = 0;
  std::vector<char> buffer(1 << 16);
  int next = unzGoToFirstFile(zip.get());
  for (; next == UNZ_OK; next = unzGoToNextFile(zip.get())) {
    char name[512];
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(zip.get()) != UNZ_OK) {
      problem = "an unreadable part";
      return false;
    }
    ++parts;
    CXmlNesting xml;
    int n = 0;
    while ((n = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
      xml.Feed(buffer.data(), static_cast<size_t>(n));
    }
    const int closed = unzCloseCurrentFile(zip.get());  // checks the part's checksum
    if (n < 0 || closed != UNZ_OK) {
      problem = std::string(name) + " does not inflate";
      return false;
    }
    if (IsXmlPart(name) && !xml.Complete()) {
      problem = std::string(name) + " is incomplete";
      return false;
    }
  }
  if (next != UNZ_END_OF_LIST_OF_FILE || parts == 0) {
    problem = parts == 0 ? "no parts" : "a damaged directory";
    return false;
  }
  return true;
}
