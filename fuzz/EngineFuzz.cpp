// Fuzz target for the counting engine, from raw bytes to the seven counters.
//
// The first input byte picks the language (one of the six extensions); the
// rest are the file's bytes. Nothing touches the disk: the bytes go through
// encoding detection and the matching decoder exactly as LoadFile hands them
// over (followed by two zero bytes), then through CountLines.
//
// Besides the sanitizers, it traps when
//   - lines != blank + effective + comment, or mixed > effective;
//   - the effective or comment characters exceed the decoded units;
//   - on any line, the counting sink and the text-collecting sink disagree on
//     the code or comment size, or leave a different state;
//   - an all-ASCII text classified as bytes and as UTF-16 gives different
//     counts on any line;
//   - a legacy converter that widens ASCII runs itself gives other units than
//     the same converter leaving every byte to ICU.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Converter.h"
#include "engine/Encoding.h"
#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/LineClassifier.h"
#include "engine/StepCountInfo.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const char* const kPaths[] = {"/fuzz/input.c",  "/fuzz/input.cpp", "/fuzz/input.h",
                              "/fuzz/input.vb", "/fuzz/input.cs",  "/fuzz/input.sql"};

struct Totals {
  uint32_t lines = 0, blank = 0, effective = 0, comment = 0, mixed = 0;
  uint64_t effectiveChars = 0, commentChars = 0, units = 0;
};

// Classifies one trimmed line with both sinks from the same state and checks
// that they agree; returns the counting sink and leaves the state after it.
template <class CharT>
CountSink ClassifyBoth(const CSyntax& syntax, ClassifyState& state, const CharT* p, size_t n) {
  ClassifyState textState = state;
  CountSink count;
  TextSink text;
  ClassifyChars(syntax, state, p, n, count);
  ClassifyChars(syntax, textState, p, n, text);
  Check(text.code.size() == count.code);
  Check(text.comment.size() == count.comment);
  Check(textState.m_openQuote == state.m_openQuote);
  Check(textState.m_inBlockComment == state.m_inBlockComment);
  Check(static_cast<size_t>(count.code) + count.comment <= n);
  return count;
}

// Decodes `bytes` with and without the ASCII-run shortcut; the units must match.
void CheckConverter(const char* name, const uint8_t* bytes, size_t n) {
  static CTextLines fastOut, plainOut;
  CConverter fast(name, true);
  CConverter plain(name, false);
  const int64_t a = fast.ToUnicode(bytes, n, fastOut);
  const int64_t b = plain.ToUnicode(bytes, n, plainOut);
  Check(a == b);
  if (a <= 0) return;
  fastOut.SetUnits(static_cast<size_t>(a));
  plainOut.SetUnits(static_cast<size_t>(b));
  Check(fastOut.ToStrings() == plainOut.ToStrings());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool tableBuilt = (BuildLanguageTable(), true);
  static CStepCountInfo& info = *new CStepCountInfo;  // reused, as a worker reuses it
  static CSyntax syntaxes[6];
  static bool syntaxesReady = false;
  if (!syntaxesReady) {
    for (int k = 0; k < 6; ++k) {
      syntaxes[k].Assign(*LookupExtInfo(GetFileExt(NativeToDisplay(kPaths[k]))));
    }
    syntaxesReady = tableBuilt;
  }
  if (size == 0) return 0;

  const int language = data[0] % 6;
  const CItemFile item(kPaths[language]);
  info.PrepareFile(&item);
  Check(info.m_extInfo != nullptr);
  const CSyntax& syntax = syntaxes[language];

  // The file's bytes followed by two zero bytes, as LoadFile reads them.
  const size_t n = size - 1;
  std::vector<uint8_t> bytes(data + 1, data + size);
  bytes.push_back(0);
  bytes.push_back(0);

  // Whatever the encoding, every ASCII-compatible converter must decode the
  // bytes the same with and without its shortcut.
  static const char* const kConverters[] = {"windows-31j", "EUC-JP", "UTF-8"};
  CheckConverter(kConverters[data[0] / 6 % 3], bytes.data(), n);

  const EncodingKind kind = DetectEncoding(bytes.data(), n);
  switch (kind) {
    case ShiftJis: info.DecodeShiftJis(bytes.data(), n); break;
    case Utf16Le: info.DecodeUtf16Le(bytes.data(), n); break;
    case Utf16Be: info.DecodeUtf16Be(bytes.data(), n); break;
    case Utf8: info.DecodeUtf8(bytes.data(), n); break;
    case Euc: info.DecodeEuc(bytes.data(), n); break;
    case Jis: info.DecodeJis(bytes.data(), n); break;
    case NoEncoding: return 0;
    default: Check(false);
  }

  // Walks the lines as CountLines does, with both sinks on every line.
  Totals t;
  ClassifyState state{};
  ClassifyState wideState{};
  std::u16string wide;
  info.m_textLines.ForEachLine([&](const auto* p, size_t len) {
    using CharT = std::remove_cv_t<std::remove_pointer_t<decltype(p)>>;
    ++t.lines;
    t.units += len;
    while (len > 0 && IsBlank(p[len - 1])) --len;
    while (len > 0 && IsBlank(*p)) {
      ++p;
      --len;
    }
    if (len == 0) {
      ++t.blank;
      return;
    }
    const CountSink sink = ClassifyBoth(syntax, state, p, len);
    if constexpr (sizeof(CharT) == 1) {
      // ASCII text viewed as bytes must classify as its UTF-16 form does.
      wide.assign(p, p + len);
      const CountSink w = ClassifyBoth(syntax, wideState, wide.data(), wide.size());
      Check(w.code == sink.code && w.comment == sink.comment);
      Check(wideState.m_openQuote == state.m_openQuote);
      Check(wideState.m_inBlockComment == state.m_inBlockComment);
    }
    if (sink.code != 0) {
      ++t.effective;
      t.effectiveChars += sink.code;
      if (sink.comment != 0) {
        ++t.mixed;
        t.commentChars += sink.comment;
      }
    } else {
      Check(sink.comment != 0);  // a non-blank line holds code or comment
      ++t.comment;
      t.commentChars += sink.comment;
    }
  });

  Check(info.CountLines());
  Check(info.m_lineCount == t.lines);
  Check(info.m_lineCount == info.m_blankLines + info.m_effectiveLines + info.m_commentLines);
  Check(info.m_mixedLines <= info.m_effectiveLines);
  Check(info.m_effectiveChars + uint64_t{info.m_commentChars} <= t.units);
  Check(info.m_blankLines == t.blank && info.m_effectiveLines == t.effective &&
        info.m_commentLines == t.comment && info.m_mixedLines == t.mixed);
  Check(info.m_effectiveChars == t.effectiveChars && info.m_commentChars == t.commentChars);
  return 0;
}
