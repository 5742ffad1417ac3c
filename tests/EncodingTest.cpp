#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/Encoding.h"

namespace {

EncodingKind Detect(const std::string& bytes) {
  // The detection reads a buffer with two zero bytes after the data.
  std::string buffer = bytes + std::string(2, '\0');
  return DetectEncoding(reinterpret_cast<const uint8_t*>(buffer.data()), bytes.size());
}

struct DetectionCase {
  const char* name;
  std::string bytes;
  EncodingKind expected;
};

const DetectionCase kDetectionCases[] = {
      {"empty", "", ShiftJis},
      {"ASCII with CR LF and tab", "int a;\r\n\tb;\n", ShiftJis},
      {"one byte is never a mark", "\xFF", NoEncoding},
      {"UTF-16LE mark only", "\xFF\xFE", Utf16Le},
      {"UTF-16BE mark", "\xFE\xFF\x00\x61", Utf16Be},
      {"UTF-8 mark", "\xEF\xBB\xBF" "abc", Utf8},
      {"two bytes EF BB are scanned", "\xEF\xBB", ShiftJis},
      {"Shift_JIS a", "\x82\xA0", ShiftJis},
      {"Shift_JIS kanji", "\x8A\xBF\x8E\x9A", ShiftJis},
      {"EUC-JP a", "\xA4\xA2", Euc},
      {"EUC-JP kanji", "\xB4\xC1\xBB\xFA", Euc},
      {"EUC-only byte FE", "a\xFE", Euc},
      {"ISO-2022-JP", "\x1B$B$\"\x1B(B", Jis},
      {"JIS X 0208-1978", "\x1B$@", Jis},
      {"JIS katakana designation", "\x1B(I", Jis},
      {"JIS Roman", "\x1B(J", Jis},
      {"ESC starting nothing", "a\x1B" "A", ShiftJis},
      {"UTF-8 without mark", "\xE3\x81\x82", ShiftJis},
      {"UTF-16 without mark", std::string("a\0b\0", 4), NoEncoding},
      {"NUL after a deciding byte", std::string("\x82\xA0\0", 3), ShiftJis},
      {"NUL first", std::string("\0\0", 2), NoEncoding},
      {"DEL", "a\x7F", NoEncoding},
      {"control 0E", "\x0E", NoEncoding},
      {"FF without mark", "a\xFF", NoEncoding},
      {"half-width kana pair", "\xB1\xB2", Euc},
      {"a byte after ESC is not retested", "\x1B\x1B$B", ShiftJis},
      // Both checks needed, the second one failing after a long valid start.
      {"EUC-looking, then only Shift_JIS", "\xA4\xA2\xA4\xA2xx\x1B" "\xE0\x40", ShiftJis},
      {"Shift_JIS-looking, then only EUC", "\xE0\xE0\xB1\xB2\xA4" "\xFD", Euc},
      {"both checks fail", "\xA4\x41\x1B", ShiftJis},
      {"both valid, a Shift_JIS lead seen", "\xE0\xA1", ShiftJis},
};

TEST(EncodingTest, DetectionFollowsTheProbes) {
  for (const auto& c : kDetectionCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Detect(c.bytes), c.expected);
  }
}

// The bytes fed a few at a time, in every cut, give what the whole gives;
// so do random bytes drawn from the ones the probes look at.
TEST(EncodingTest, DetectorFedInPiecesAgreesWithTheWhole) {
  std::vector<std::string> inputs;
  for (const auto& c : kDetectionCases) inputs.push_back(c.bytes);
  std::mt19937 rng(2024);
  const std::string alphabet = "ab \r\n\x1B$(B@IJ\x82\xA0\x95\x5C\xA4\xA2\xB1\xE0\x40\x8E\x8F\xFD\xFE\xFF\xEF\xBB\xBF";
  for (int round = 0; round < 400; ++round) {
    std::string bytes(rng() % 40, '\0');
    for (char& b : bytes) {
      b = rng() % 8 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    const EncodingKind whole = Detect(bytes);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t piece = 1; piece <= 7; ++piece) {
      CEncodingDetector detector;
      for (size_t at = 0; at < bytes.size(); at += piece) {
        // Once it says the rest cannot matter, the rest is not fed.
        if (!detector.Feed(p + at, std::min(piece, bytes.size() - at))) break;
      }
      EXPECT_EQ(detector.Result(), whole) << "pieces of " << piece;
    }
    // A piece of nothing changes nothing.
    CEncodingDetector detector;
    detector.Feed(p, 0);
    detector.Feed(p, bytes.size());
    detector.Feed(p, 0);
    EXPECT_EQ(detector.Result(), whole);
  }
}

TEST(EncodingTest, ValidityChecks) {
  auto sjis = [](const std::string& s) {
    return CheckShiftJis(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  auto euc = [](const std::string& s) {
    return CheckEuc(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(sjis("abc"), 0);
  EXPECT_EQ(sjis("\xB1"), 0);          // half-width katakana alone
  EXPECT_EQ(sjis("\x82\xA0"), 1);
  EXPECT_EQ(sjis("\x82"), 1);          // a lead byte last is accepted
  EXPECT_EQ(sjis("\x82\x20"), -1);     // trail out of range
  EXPECT_EQ(sjis("\xF0\x40"), -1);     // F0 leads nothing
  EXPECT_EQ(sjis("\x1B"), -1);
  EXPECT_EQ(euc("\xA4\xA2"), 0);
  EXPECT_EQ(euc("\x8E\xB1"), 0);
  EXPECT_EQ(euc("\xA4"), 0);           // a first byte last is accepted
  EXPECT_EQ(euc("\x8F\xB0\xA1"), -1);  // 8F is not accepted
  EXPECT_EQ(euc("\xA4\x41"), -1);
  EXPECT_EQ(euc("\xFF"), -1);
}

TEST(EncodingTest, Names) {
  EXPECT_EQ(GetEncodingName(ShiftJis), u"SHIFT-JIS");
  EXPECT_EQ(GetEncodingName(Utf16Le), u"UTF-16LE");
  EXPECT_EQ(GetEncodingName(Utf16Be), u"UTF-16BE");
  EXPECT_EQ(GetEncodingName(Utf8), u"UTF-8");
  EXPECT_EQ(GetEncodingName(Euc), u"EUC");
  EXPECT_EQ(GetEncodingName(Jis), u"JIS");
  EXPECT_EQ(GetEncodingName(NoEncoding), u"");
  EXPECT_EQ(GetEncodingName(SjisOrEuc), u"");
  EXPECT_EQ(GetEncodingName(static_cast<EncodingKind>(42)), u"");
}

}  // namespace
