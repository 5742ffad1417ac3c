#include "tests/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/ItemFile.h"

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore rights a test may have taken away, so the folder can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, std::string_view bytes) const {
  const std::string full = m_path + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::u16string U16(std::string_view utf8) { return NativeToDisplay(utf8); }

#include "engine/StepCountInfo.h"
#include "tests/CountText.h"

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{lines " << c.lines << ", effective " << c.effective << ", chars "
            << c.effectiveChars << ", comment " << c.comment << ", blank " << c.blank
            << ", comment chars " << c.commentChars << ", mixed " << c.mixed << "}";
}

namespace {
Counts Collect(const CStepCountInfo& info) {
  return {info.m_lineCount,    info.m_effectiveLines, info.m_effectiveChars, info.m_commentLines,
          info.m_blankLines,   info.m_commentChars,   info.m_mixedLines};
}
}  // namespace

Counts CountText(const std::u16string& ext, const std::u16string& text) {
  const CItemFile item("/virtual/file." + DisplayToUtf8(ext));
  CStepCountInfo info;
  info.PrepareFile(&item);
  char16_t* units = info.m_textLines.ReserveUnits(text.size());
  std::copy(text.begin(), text.end(), units);
  info.m_textLines.SetUnits(text.size());
  EXPECT_TRUE(info.CountLines());
  const Counts wide = Collect(info);

  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    std::string bytes(text.begin(), text.end());
    info.PrepareFile(&item);
    info.m_textLines.SetAscii(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(info.CountLines());
    EXPECT_EQ(Collect(info), wide) << "bytes and UTF-16 disagree";
  }
  return wide;
}
