#include "engine/ExtInfo.h"

#include <utility>

std::unordered_map<std::u16string, CExtInfo*> g_extInfoMap;

std::u16string_view LanguageName(LanguageId id) {
  switch (id) {
    case LanguageId::None: break;
    case LanguageId::C: return u"C";
    case LanguageId::Cpp: return u"C++";
    case LanguageId::Header: return u"ヘッダー";
    case LanguageId::VB: return u"VB";
    case LanguageId::CSharp: return u"C#";
    case LanguageId::SQL: return u"SQL";
  }
  return u"";
}

CExtInfo::CExtInfo(LanguageId id) : m_id(id), m_name(LanguageName(id)) {}

void CExtInfo::AddLiteral(CLiteralSyntax literal) {
  auto at = m_literals.begin();
  while (at != m_literals.end() && at->m_open.size() >= literal.m_open.size()) ++at;
  m_literals.insert(at, std::move(literal));
}

namespace {

// One kind of literal in a row of the table.
struct LiteralRow {
  const char16_t* open;
  char16_t escapeChar;     // 0: none
  const char16_t* escape;  // null: none
  bool raw;
};

// One row of the table.
struct LanguageRow {
  const char16_t* key;
  LanguageId id;
  const char16_t* lineComment;
  const char16_t* blockBegin;
  const char16_t* blockEnd;
  std::vector<LiteralRow> literals;
};

}  // namespace

void BuildLanguageTable() {
  // C family: a backslash takes the next character with it, and "" stays an
  // escape inside a string.
  const std::vector<LiteralRow> cLiterals = {{u"\"", u'\\', u"\"\"", false},
                                             {u"'", u'\\', nullptr, false}};
  // C++ raw strings, R"delim( ... )delim", bare and with an encoding prefix.
  std::vector<LiteralRow> cppLiterals = cLiterals;
  for (const char16_t* open : {u"R\"", u"u8R\"", u"uR\"", u"UR\"", u"LR\""}) {
    cppLiterals.push_back({open, 0, nullptr, true});
  }
  // C# verbatim strings, plain and interpolated: a backslash is text, only "" escapes.
  std::vector<LiteralRow> csLiterals = cLiterals;
  for (const char16_t* open : {u"@\"", u"$@\"", u"@$\""}) {
    csLiterals.push_back({open, 0, u"\"\"", false});
  }
  const LanguageRow rows[] = {
      {u"c", LanguageId::C, u"//", u"/*", u"*/", cLiterals},
      {u"cpp", LanguageId::Cpp, u"//", u"/*", u"*/", cppLiterals},
      {u"h", LanguageId::Header, u"//", u"/*", u"*/", cppLiterals},
      {u"vb", LanguageId::VB, u"'", u"", u"", {{u"\"", 0, u"\"\"", false}}},
      {u"cs", LanguageId::CSharp, u"//", u"/*", u"*/", csLiterals},
      {u"sql", LanguageId::SQL, u"--", u"/*", u"*/", {{u"'", 0, u"''", false}}},
  };
  for (const LanguageRow& row : rows) {
    auto* info = new CExtInfo(row.id);
    if (*row.blockBegin != 0) {
      info->m_blockBegin = row.blockBegin;
      info->m_blockEnd = row.blockEnd;
    }
    info->m_lineComment = row.lineComment;
    for (const LiteralRow& l : row.literals) {
      CLiteralSyntax literal;
      literal.m_open = l.open;
      literal.m_escapeChar = l.escapeChar;
      if (l.escape != nullptr) literal.m_escapes.emplace_back(l.escape);
      literal.m_raw = l.raw;
      info->AddLiteral(std::move(literal));
    }
    g_extInfoMap[row.key] = info;
  }
}

void FreeLanguageTable() {
  for (auto& [key, info] : g_extInfoMap) delete info;
  g_extInfoMap.clear();
}

CLanguageTableScope::CLanguageTableScope() { BuildLanguageTable(); }

CLanguageTableScope::~CLanguageTableScope() { FreeLanguageTable(); }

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
