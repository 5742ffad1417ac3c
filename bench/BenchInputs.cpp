/*
 * Builds C source text in memory as UTF-16 and turns it into the bytes of a file. MakeInputFile
 * picks the bytes per character for the input asked for, MakeCSource writes whole functions until
 * its size estimate is reached, and the text is then narrowed, passed through ICU by EncodeWith,
 * or split into byte pairs. The random choices come from a generator local to each MakeCSource
 * call, so equal arguments give equal text whatever was generated before.
 */
#include "bench/BenchInputs.h"

#include <unicode/ucnv.h>

#include <stdexcept>
#include <string_view>

namespace {

// A small deterministic generator: the inputs are the same on every run.
class Rng {
 public:
  // The + 1 turns seed 0 into state 1; a zero state would stay zero through the shifts and xors
  // and give only zeros.
  explicit Rng(unsigned seed) : m_state(seed * 2654435761u + 1) {}
  unsigned Next(unsigned bound) {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state % bound;
  }

 private:
  unsigned m_state;
};

void Append(std::u16string& out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

// The comment lambda draws its index with Next(5) for this table and for kAsciiComments, so the
// bound and both tables must change together.
const char16_t* const kJapaneseComments[] = {
    u"バッファの長さを確認してから値をコピーする。",
    u"設定ファイルが見つからない場合は既定値を使う",
    u"戻り値：成功なら０、失敗なら負の値",
    u"ここで排他制御を行う（呼び出し元でロック済み）",
    u"文字コードの変換表を初期化する",
};
const char16_t* const kJapaneseLiterals[] = {
    u"エラー：ファイルを開けません",
    u"処理が完了しました",
    u"入力値が範囲外です（%d）",
};
const char* const kAsciiComments[] = {
    "Check the buffer length before copying the value.",
    "Fall back to the defaults when the settings file is missing",
    "Returns 0 on success, a negative value on failure",
    "The caller holds the lock; no other thread can get here",
    "Initialise the character conversion table",
};
const char* const kAsciiLiterals[] = {
    "error: cannot open the file",
    "processing finished",
    "input value out of range (%d)",
};

}  // namespace

const char* BenchInputName(BenchInput input) {
  switch (input) {
    case BenchInput::Ascii: return "ascii.c";
    case BenchInput::ShiftJis: return "sjis.c";
    case BenchInput::EucJp: return "euc.c";
    case BenchInput::Utf16Le: return "utf16le.c";
  }
  return "input.c";
}

std::u16string MakeCSource(size_t bytes, bool japanese, unsigned seed, unsigned asciiBytes,
                           unsigned otherBytes) {
  Rng rng(seed);
  std::u16string out;
  out.reserve(bytes + 4096);
  auto comment = [&] {
    if (japanese) out += kJapaneseComments[rng.Next(5)];
    else Append(out, kAsciiComments[rng.Next(5)]);
  };
  // Without Japanese the && stops before Next(2) is drawn, so the same seed leads to different
  // later choices in the two kinds of text.
  auto literal = [&] {
    if (japanese && rng.Next(2) == 0) out += kJapaneseLiterals[rng.Next(3)];
    else Append(out, kAsciiLiterals[rng.Next(3)]);
  };
  auto number = [&](unsigned bound) { Append(out, std::to_string(rng.Next(bound))); };
  Append(out, "#include <stdio.h>\n#include <string.h>\n\n");
  // The header is 40 characters, so the estimate starts at 40, or at 80 with two bytes each; a
  // size no larger than that yields no function.
  size_t approx = out.size() * asciiBytes;
  for (unsigned f = 0; approx < bytes; ++f) {
    const size_t before = out.size();
    const std::string id = std::to_string(f);
    Append(out, "/*\n * ");
    comment();
    Append(out, "\n * ");
    comment();
    Append(out, "\n */\n");
    Append(out, "static const int table_" + id + "[8] = { ");
    for (int k = 0; k < 8; ++k) {
      number(1000);
      Append(out, k < 7 ? ", " : " };\n\n");
    }
    Append(out, "int process_" + id + "(const char *name, int count)\n{\n");
    Append(out, "    int total = 0;  /* ");
    comment();
    Append(out, " */\n    char sep = '\\'';\n\n");
    Append(out, "    for (int i = 0; i < count; ++i) {\n");
    Append(out, "        // ");
    comment();
    Append(out, "\n        total += table_" + id + "[i % 8] * ");
    number(64);
    // A tab character literal, not a backslash one: the inputs stay the same
    // bytes as those of versions that took '\\' as left open, so that figures
    // compare across versions.
    Append(out, ";\n        if (name[i] == '\\t' || name[i] == sep) {\n");
    Append(out, "            printf(\"");
    literal();
    Append(out, ": \\\"%s\\\" at %d\\n\", name, i);\n");
    Append(out, "        }\n    }\n");
    if (rng.Next(3) == 0) {
      Append(out, "\n\t/* ");
      comment();
      Append(out, "\n\t   ");
      comment();
      Append(out, " */\n");
    }
    Append(out, "    if (total < 0) {\n        fputs(\"");
    literal();
    Append(out, "\\n\", stderr);  // ");
    comment();
    Append(out, "\n        return -1;\n    }\n\n    return total;\n}\n\n");
    // Only the units this function added are weighed: nine Japanese characters add 18 at two bytes
    // each. The size is tested between functions, so the text ends with a whole one and can run
    // past `bytes`.
    for (size_t k = before; k < out.size(); ++k) approx += out[k] < 0x80 ? asciiBytes : otherBytes;
  }
  return out;
}

std::string EncodeWith(const char* converter, const std::u16string& text) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(converter, &err);
  if (U_FAILURE(err)) throw std::runtime_error(std::string("cannot open converter ") + converter);
  // If this room were too small, ICU would set an error that the check below turns into an
  // exception; the resize later cuts off the spare bytes.
  std::string out(text.size() * 4 + 16, '\0');
  const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                    reinterpret_cast<const UChar*>(text.data()),
                                    static_cast<int32_t>(text.size()), &err);
  // Closed before the check, so that a failed conversion frees the converter too.
  ucnv_close(cnv);
  if (U_FAILURE(err)) throw std::runtime_error(std::string("cannot encode as ") + converter);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string MakeInputFile(BenchInput input, size_t bytes) {
  switch (input) {
    case BenchInput::Ascii: {
      const std::u16string text = MakeCSource(bytes, false);
      // Dropping the high byte loses nothing, since text made without Japanese is ASCII alone.
      return std::string(text.begin(), text.end());
    }
    case BenchInput::ShiftJis: return EncodeWith("windows-31j", MakeCSource(bytes, true, 1, 1, 2));
    case BenchInput::EucJp: return EncodeWith("EUC-JP", MakeCSource(bytes, true, 1, 1, 2));
    case BenchInput::Utf16Le: {
      const std::u16string text = MakeCSource(bytes, true, 1, 2, 2);
      std::string out = "\xFF\xFE";
      out.reserve(2 + text.size() * 2);
      for (char16_t c : text) {
        // Low byte first: U+3002 becomes 02 30, and 'A' becomes 41 00.
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
      return out;
    }
  }
  return {};
}
