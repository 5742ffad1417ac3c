#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Converter.h"
#include "engine/StepCountInfo.h"
#include "tests/TestSupport.h"

namespace {

using Lines = std::vector<std::u16string>;

// Runs one decoder over `bytes` as LoadFile would: two zero bytes after them.
Lines Decode(void (CStepCountInfo::*decoder)(const uint8_t*, size_t), const std::string& bytes) {
  CStepCountInfo info;
  std::string buffer = bytes + std::string(2, '\0');
  (info.*decoder)(reinterpret_cast<const uint8_t*>(buffer.data()), bytes.size());
  return info.m_textLines.ToStrings();
}

TEST(DecodeTest, LineBreaks) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb", {u"a", u"b"}},
      {"a\r\nb\r\n", {u"a", u"b"}},
      {"\n", {u""}},
      {"\n\n", {u"", u""}},
      {"A\r\r\n", {u"A", u""}},
      {"", {}},
      {"a\rb\nc\r\nd", {u"a", u"b", u"c", u"d"}},
      {"a\n\n", {u"a", u""}},
      {"\r", {u""}},
      {"x\n\r\n\ry", {u"x", u"", u"", u"y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Decode(&CStepCountInfo::DecodeShiftJis, c.bytes), c.lines);
    // Same text as UTF-16LE after its mark.
    std::string wide = "\xFF\xFE";
    for (char ch : c.bytes) wide += std::string{ch, '\0'};
    EXPECT_EQ(Decode(&CStepCountInfo::DecodeUtf16Le, wide), c.lines);
  }
}

TEST(DecodeTest, EachDecoder) {
  const std::u16string a = U16("あ");
  const struct {
    const char* name;
    void (CStepCountInfo::*decoder)(const uint8_t*, size_t);
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"Shift_JIS", &CStepCountInfo::DecodeShiftJis, "\x82\xA0\r\nb", {a, u"b"}},
      {"Shift_JIS 5C trail stays in its character", &CStepCountInfo::DecodeShiftJis,
       "\"\x95\x5C\"", {U16("\"表\"")}},
      {"Shift_JIS zero byte ends the text", &CStepCountInfo::DecodeShiftJis,
       std::string("\x82\xA0\nx\0y\nz", 8), {a, u"x"}},
      {"Shift_JIS bad trail", &CStepCountInfo::DecodeShiftJis, "\x82\x20!", {u"\uFFFD !"}},
      {"Shift_JIS backslash and tilde are ASCII", &CStepCountInfo::DecodeShiftJis,
       "\x82\xA0\\~", {a + u"\\~"}},
      {"Shift_JIS control characters stay ASCII", &CStepCountInfo::DecodeShiftJis,
       "\x82\xA0\x1A\x1C\x7F", {a + u"\x1A\x1C\x7F"}},
      {"UTF-8 mark is not text", &CStepCountInfo::DecodeUtf8, "\xEF\xBB\xBF\xE3\x81\x82\nb", {a, u"b"}},
      {"UTF-8 bad bytes", &CStepCountInfo::DecodeUtf8, "\xEF\xBB\xBF\xC0\x80x", {u"\uFFFD\uFFFDx"}},
      {"UTF-8 zero byte", &CStepCountInfo::DecodeUtf8, std::string("\xEF\xBB\xBF" "a\0b", 6), {u"a"}},
      {"EUC-JP", &CStepCountInfo::DecodeEuc, "\xA4\xA2\n\x8E\xB1", {a, U16("ｱ")}},
      {"ISO-2022-JP", &CStepCountInfo::DecodeJis, "\x1B$B$\"\x1B(B\nb", {a, u"b"}},
      {"ISO-2022-JP escapes back to back", &CStepCountInfo::DecodeJis,
       "x\x1B(B\x1B$B$\"\x1B(B\x1B$B$\"\x1B(By", {u"x" + a + a + u"y"}},
      {"UTF-16LE", &CStepCountInfo::DecodeUtf16Le, std::string("\xFF\xFE\x42\x30\n\0b\0", 8), {a, u"b"}},
      {"UTF-16LE mark only", &CStepCountInfo::DecodeUtf16Le, "\xFF\xFE", {}},
      {"UTF-16LE odd byte", &CStepCountInfo::DecodeUtf16Le, std::string("\xFF\xFE" "a\0b", 5), {u"ab"}},
      {"UTF-16LE zero unit", &CStepCountInfo::DecodeUtf16Le, std::string("\xFF\xFE" "a\0\0\0b\0", 8), {u"a"}},
      {"UTF-16BE", &CStepCountInfo::DecodeUtf16Be, std::string("\xFE\xFF\x30\x42\0\n\0b", 8), {a, u"b"}},
      {"UTF-16BE odd byte dropped", &CStepCountInfo::DecodeUtf16Be, std::string("\xFE\xFF\0a\0", 5), {u"a"}},
      {"UTF-16BE mark only", &CStepCountInfo::DecodeUtf16Be, "\xFE\xFF", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.decoder, c.bytes), c.lines);
  }
}

// Long ASCII runs are widened directly and the rest left to ICU; the cut
// after each stretch must not change a single unit. The inputs put a cut
// where an ASCII byte is the trail byte of a Shift_JIS character (95 5C is
// 表), where a lead byte is broken by a line break or left at the very end,
// and put the bytes windows-31j maps elsewhere (1A, 1C, 7F) inside long runs.
TEST(DecodeTest, AsciiRunShortcutDecodesAsIcuAlone) {
  const std::string run16 = "abcdefghijklmnop";
  const std::string run17 = run16 + "q";
  const std::string inputs[] = {
      "\x95" + run16 + "\x95\x5C" + run17,
      "\x95\\" + run16 + "\\\x95",
      "\x82\n" + run17 + "\x82",
      "\x82\xA0" + run16.substr(0, 15) + "\x82\xA0" + run16 + "\x1A\x1C\x7F" + run17 + "\x1A",
      "\x8F\xA1" + run16 + "\x8E" + run17 + "\xA4",
      "\xE3\x81" + run16 + "\xF0\x9F\x98" + run17 + "\xC3",
      run17 + "\xA4\xA2" + run16 + "\xA4",
      // Whole characters only, and with an unassigned pair or a bad byte among them.
      "\x82\xA0\x82\xA2\xA4\xA2\xA4\xA4\xB1" + run16,
      "\xB1\xB2\x85\x40\x82\xA0" + run16 + "\x82",
      "\xA4\xA2\xFF\xA4\xA2\x8E\xB1" + run17,
  };
  for (const char* name : {"windows-31j", "EUC-JP", "UTF-8"}) {
    for (const std::string& bytes : inputs) {
      SCOPED_TRACE(std::string(name) + ": " + bytes);
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
      CTextLines fastText, plainText;
      CConverter fast(name, true), plain(name, false);
      const int64_t units = fast.ToUnicode(p, bytes.size(), fastText);
      ASSERT_EQ(units, plain.ToUnicode(p, bytes.size(), plainText));
      ASSERT_GT(units, 0);
      fastText.SetUnits(static_cast<size_t>(units));
      plainText.SetUnits(static_cast<size_t>(units));
      EXPECT_EQ(fastText.ToStrings(), plainText.ToStrings());
    }
  }
  // And the trail byte stays in its character.
  CTextLines text;
  CConverter sjis("windows-31j");
  const std::string bytes = "\x95\x5C" + run17;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const int64_t units = sjis.ToUnicode(p, bytes.size(), text);
  ASSERT_EQ(units, 18);
  text.SetUnits(18);
  EXPECT_EQ(text.ToStrings(), Lines{U16("表") + std::u16string(run17.begin(), run17.end())});
}

}  // namespace
