#include "engine/ExtInfo.h"

#include <utility>

std::unordered_map<std::u16string, CExtInfo*> g_extInfoMap;

CExtInfo::CExtInfo(std::u16string name) : m_name(std::move(name)) {}

void CExtInfo::AddLiteralEscape(char16_t quote, std::u16string sequence) {
  m_literalEscapes[quote].push_back(std::move(sequence));
}

namespace {

// One row of the table. Literal escapes are listed in the order they are added.
struct LanguageRow {
  const char16_t* key;
  const char16_t* name;
  const char16_t* lineComment;
  const char16_t* blockBegin;
  const char16_t* blockEnd;
  struct Escape {
    char16_t quote;
    const char16_t* sequence;
  };
  Escape escapes[3];  // unused slots have a null sequence
};

}  // namespace

void BuildLanguageTable() {
  // C-family literals: "" and \" inside a string, \' inside a character literal.
  constexpr LanguageRow::Escape kDq{u'"', u"\"\""};
  constexpr LanguageRow::Escape kBsDq{u'"', u"\\\""};
  constexpr LanguageRow::Escape kBsAp{u'\'', u"\\'"};
  const LanguageRow rows[] = {
      {u"c", u"C", u"//", u"/*", u"*/", {kDq, kBsDq, kBsAp}},
      {u"cpp", u"C++", u"//", u"/*", u"*/", {kDq, kBsDq, kBsAp}},
      {u"h", u"ヘッダー", u"//", u"/*", u"*/", {kDq, kBsDq, kBsAp}},
      {u"vb", u"VB", u"'", u"", u"", {kDq}},
      {u"cs", u"C#", u"//", u"/*", u"*/", {kDq, kBsDq, kBsAp}},
      {u"sql", u"SQL", u"--", u"/*", u"*/", {{u'\'', u"''"}}},
  };
  for (const LanguageRow& row : rows) {
    auto* info = new CExtInfo(row.name);
    if (*row.blockBegin != 0) {
      info->m_blockBegin = row.blockBegin;
      info->m_blockEnd = row.blockEnd;
    }
    info->m_lineComment = row.lineComment;
    for (const LanguageRow::Escape& e : row.escapes) {
      if (e.sequence != nullptr) info->AddLiteralEscape(e.quote, e.sequence);
    }
    g_extInfoMap[row.key] = info;
  }
}

void FreeLanguageTable() {
  for (auto& [key, info] : g_extInfoMap) {
    delete info;
    info = nullptr;
  }
}

std::u16string GetFileExt(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  std::u16string ext(path.substr(dot + 1));
  for (char16_t& c : ext) c = AsciiLower(c);
  return ext;
}

CExtInfo* LookupExtInfo(const std::u16string& key) {
  const auto it = g_extInfoMap.find(key);
  return it == g_extInfoMap.end() ? nullptr : it->second;
}
