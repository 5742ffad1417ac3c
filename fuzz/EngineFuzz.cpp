// Fuzz target for the counting engine, from raw bytes to the seven counters.
//
// The first input byte picks the language (one of the registry's, by its
// first extension); the rest are the file's bytes. Nothing touches the disk: the bytes go through
// encoding detection and the matching decoder exactly as LoadFile hands them
// over (followed by two zero bytes), then through CountLines. They are also
// counted as a file held in memory (memfd), whole and in pieces.
//
// Besides the sanitizers, it traps when
//   - lines != blank + effective + comment, or mixed > effective;
//   - the effective or comment characters exceed the decoded units;
//   - on any line, the counting sink and the text-collecting sink disagree on
//     the code or comment size, or leave a different state;
//   - an all-ASCII text classified as bytes and as UTF-16 gives different
//     counts on any line;
//   - a legacy converter that widens ASCII runs itself gives other units than
//     the same converter leaving every byte to ICU;
//   - the file counted in pieces of 1 to 64 bytes, with lines longer than a
//     few units classified in parts, gives another record than the file
//     counted whole;
//   - in a file made of one literal of each kind the language has, with
//     contents drawn from the input, any literal closes elsewhere than where
//     it ends (each line's code and comment texts are known from how the file
//     was made), or the last one, when left open, is not open at the end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Converter.h"
#include "engine/Encoding.h"
#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "engine/LineClassifier.h"
#include "engine/StepCountInfo.h"
#include "engine/TextLines.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A path of each language of the registry, in its order.
std::vector<std::string> LanguagePaths() {
  std::vector<std::string> paths;
  for (const CExtInfo& info : Languages()) {
    paths.push_back("/fuzz/input." + DisplayToUtf8(info.m_extensions.front()));
  }
  return paths;
}

struct Totals {
  uint32_t lines = 0, blank = 0, effective = 0, comment = 0, mixed = 0;
  uint64_t effectiveChars = 0, commentChars = 0, units = 0;
};

// Classifies one trimmed line with both sinks from the same state and checks
// that they agree; returns the text sink and leaves the state after it.
template <class CharT>
TextSink ClassifyBoth(const CSyntax& syntax, ClassifyState& state, const CharT* p, size_t n) {
  ClassifyState textState = state;
  CountSink count;
  TextSink text;
  ClassifyChars(syntax, state, p, n, count);
  ClassifyChars(syntax, textState, p, n, text);
  Check(text.code.size() == count.code);
  Check(text.comment.size() == count.comment);
  Check(textState == state);
  Check(static_cast<size_t>(count.code) + count.comment <= n);
  return text;
}

// The fuzz input as a stream of bytes; zeros once it runs out.
class ByteStream {
 public:
  ByteStream(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
  uint8_t Next() { return m_i < m_n ? m_p[m_i++] : 0; }

 private:
  const uint8_t* m_p;
  size_t m_n;
  size_t m_i = 0;
};

// A text with what each of its characters is to the classifier.
class LabelledText {
 public:
  enum Label : uint8_t { kCode, kComment, kPlain };  // kPlain: blanks and line breaks
  void Add(std::u16string_view s, Label label) {
    m_text += s;
    m_labels.insert(m_labels.end(), s.size(), label);
  }
  void Add(char16_t c, Label label) { Add(std::u16string_view(&c, 1), label); }
  const std::u16string& Text() const { return m_text; }
  const std::vector<Label>& Labels() const { return m_labels; }

 private:
  std::u16string m_text;
  std::vector<Label> m_labels;
};

// The characters literal contents are drawn from: quotes, escapes, comment
// and prefix characters, blanks, line breaks, and units from both halves of
// the range above 7F.
constexpr std::u16string_view kContent =
    u"\"'\\()/*-@$Ru8LUx \t\n\r;漢Ａ";
// The characters delimiters are drawn from: none of space, tab, parenthesis,
// backslash or line break.
constexpr std::u16string_view kDelimiter = u"\"'/*-@$Ru8x;漢";

// Adds one literal of `lit` with contents drawn from `in`, closed or not.
void AddLiteral(const CLiteralSyntax& lit, ByteStream& in, bool close, LabelledText& out,
                std::u16string& delimiter) {
  using L = LabelledText;
  const char16_t quote = lit.m_open.back();
  out.Add(lit.m_open, L::kCode);
  delimiter.clear();
  if (lit.m_raw) {
    const size_t d = in.Next() % (CLiteralSyntax::kMaxDelimiter + 1);
    for (size_t k = 0; k < d; ++k) delimiter += kDelimiter[in.Next() % kDelimiter.size()];
    out.Add(delimiter, L::kCode);
    out.Add(u'(', L::kCode);
  }
  // The escape of the quote that is not the escape character, if any.
  std::u16string_view quoteEscape;
  for (std::u16string_view e : lit.m_escapes) {
    if (e.size() == 2 && e[0] == quote && e[1] == quote) quoteEscape = e;
  }
  const std::u16string closing = lit.m_raw ? u")" + delimiter + quote : std::u16string(1, quote);
  std::u16string body;
  const size_t length = in.Next() % 48;
  for (size_t k = 0; k < length; ++k) {
    const char16_t c = kContent[in.Next() % kContent.size()];
    if (lit.m_raw) {
      body += c;
      // Contents never hold the closing sequence.
      if (body.size() >= closing.size() &&
          std::u16string_view(body).substr(body.size() - closing.size()) == closing) {
        body.back() = u'x';
      }
    } else if (c == lit.m_escapeChar && c != 0) {
      body += c;
      body += kContent[in.Next() % kContent.size()];  // any character, a line break too
    } else if (c == quote) {
      const bool useEscapeChar = lit.m_escapeChar != 0 && (quoteEscape.empty() || (in.Next() & 1));
      if (useEscapeChar) body += lit.m_escapeChar;
      else if (!quoteEscape.empty()) body += quote;
      else continue;
      body += c;
    } else {
      body += c;
    }
  }
  // Inside a literal every character is code; CountLines trims line ends.
  for (char16_t c : body) {
    const bool plain = c == u'\n' || c == u'\r';
    out.Add(c, plain ? L::kPlain : L::kCode);
  }
  if (close) out.Add(closing, L::kCode);
}

// Classifies `text` line by line, as CountLines does, with both sinks and,
// when it is all ASCII, as bytes too; checks each line's code and comment
// texts against its labels. Returns the state after the last line.
ClassifyState CheckLabelledLines(const CSyntax& syntax, const LabelledText& file) {
  const std::u16string& text = file.Text();
  bool ascii = true;
  for (char16_t c : text) ascii = ascii && c < 0x80;
  const std::string bytes(text.begin(), text.end());
  ClassifyState state{};
  ClassifyState byteState{};
  SplitLines(text.data(), text.size(), [&](const char16_t* p, size_t n) {
    size_t at = static_cast<size_t>(p - text.data());
    while (n > 0 && IsBlank(p[n - 1])) --n;
    while (n > 0 && IsBlank(*p)) {
      ++p;
      ++at;
      --n;
    }
    if (n == 0) return;
    std::u16string code, comment;
    for (size_t k = at; k < at + n; ++k) {
      if (file.Labels()[k] == LabelledText::kCode) code += text[k];
      else if (file.Labels()[k] == LabelledText::kComment) comment += text[k];
    }
    const TextSink sink = ClassifyBoth(syntax, state, p, n);
    Check(sink.code == code && sink.comment == comment);
    if (ascii) {
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
      const TextSink byteSink = ClassifyBoth(syntax, byteState, b, n);
      Check(byteSink.code == code && byteSink.comment == comment);
      Check(byteState == state);
    }
  });
  return state;
}

// Builds a file of one literal of each kind the language's table row has, in
// an order and with contents and separators drawn from `in`, and checks where
// each closes under `syntax`, made from that row. The file is made from the
// row, not from `syntax`, so that a fault in preparing the syntax shows too.
// The file is built for literals that close at their quote and may span
// lines, in a language whose comments and literals follow no other rule:
// for any other language, only the count of literals is checked.
bool LiteralsArePlain(const CExtInfo& info) {
  if (info.m_heredoc != Heredoc::None || info.m_cobolForms || info.m_lineCommentAfterBlank ||
      !info.m_moreBlocks.empty() || info.m_lineComment.empty()) {
    return false;
  }
  for (const CLiteralSyntax& literal : info.m_literals) {
    if (!literal.m_close.empty() || !literal.m_multiLine || !literal.m_hole.empty() ||
        literal.m_docComment) {
      return false;
    }
  }
  return true;
}

void CheckLiteralFile(const CExtInfo& info, const CSyntax& syntax, ByteStream in) {
  using L = LabelledText;
  const size_t count = info.m_literals.size();
  Check(syntax.m_literalCount == count);
  if (count == 0 || !LiteralsArePlain(info)) return;
  const size_t first = in.Next() % count;
  const bool leaveOpen = (in.Next() & 1) != 0;
  LabelledText file;
  file.Add(u"x=", L::kCode);
  std::u16string delimiter;
  for (size_t k = 0; k < count; ++k) {
    const size_t index = (first + k) % count;
    const bool last = k + 1 == count;
    AddLiteral(info.m_literals[index], in, !(last && leaveOpen), file, delimiter);
    if (last && leaveOpen) {
      const ClassifyState state = CheckLabelledLines(syntax, file);
      Check(state.m_openQuote == info.m_literals[index].m_open.back());
      Check(state.m_literal == index && state.m_inBlockComment == 0);
      Check(std::u16string_view(state.m_delimiter, state.m_delimiterLength) == delimiter);
      return;
    }
    // A separator: it never starts with a quote (which could escape the one
    // that closed the literal) and never ends in an identifier character.
    switch (in.Next() % 6) {
      case 0: file.Add(u";", L::kCode); break;
      case 1: file.Add(u" \t", L::kPlain); break;
      case 2: file.Add(u"\r\n", L::kPlain); break;
      case 3:
        if (!info.m_blockBegin.empty()) {
          file.Add(u' ', L::kPlain);
          file.Add(info.m_blockBegin, L::kComment);
          file.Add(u" \"*", L::kComment);
          file.Add(info.m_blockEnd, L::kComment);
          file.Add(u' ', L::kPlain);
          break;
        }
        [[fallthrough]];
      case 4:
        file.Add(u' ', L::kPlain);
        file.Add(info.m_lineComment, L::kComment);
        file.Add(u" \"(", L::kComment);
        file.Add(u'\n', L::kPlain);
        break;
      default: file.Add(u"+", L::kCode); break;
    }
  }
  file.Add(u"y", L::kCode);
  const ClassifyState state = CheckLabelledLines(syntax, file);
  Check(state.m_openQuote == 0 && state.m_inBlockComment == 0);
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

// Counts bytes[0..n) as a file of `path`'s language, whole and in pieces;
// both must fill in the record alike.
void CheckPieces(const std::string& path, const uint8_t* bytes, size_t n, size_t piece, size_t longLine) {
  static CStepCountInfo& whole = *new CStepCountInfo;
  static CStepCountInfo& pieces = *new CStepCountInfo;
  static const int fd = memfd_create("velmora-fuzz", MFD_CLOEXEC);
  static const std::string file = "/proc/self/fd/" + std::to_string(fd);
  Check(fd >= 0);
  Check(ftruncate(fd, 0) == 0);
  Check(pwrite(fd, bytes, n, 0) == static_cast<ssize_t>(n));
  pieces.SetPieceSizes(0, piece, longLine);
  CItemFile a(path), b(path);
  for (auto [info, item] : {std::pair{&whole, &a}, std::pair{&pieces, &b}}) {
    info->PrepareFile(item);
    info->m_nativePath = file;  // the language is the path's, the bytes the memory file's
    item->m_isCounted = 0;
    info->CountInto(item);
  }
  Check(a.m_isCounted == b.m_isCounted && a.m_notCounted == b.m_notCounted);
  Check(a.m_encoding == b.m_encoding && a.m_fileSize == b.m_fileSize);
  Check(a.m_counts == b.m_counts);
  Check(a.m_isCounted == 1 || a.m_notCounted == NotCountedReason::Binary);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> paths = LanguagePaths();
  static CStepCountInfo& info = *new CStepCountInfo;  // reused, as a worker reuses it
  static std::vector<CSyntax>& syntaxes = *new std::vector<CSyntax>;
  if (syntaxes.empty()) {
    for (const std::string& path : paths) {
      syntaxes.emplace_back(*LookupExtInfo(GetFileExt(NativeToDisplay(path))));
    }
  }
  if (size == 0) return 0;

  const size_t language = data[0] % paths.size();
  const CItemFile item(paths[language]);
  info.PrepareFile(&item);
  Check(info.m_extInfo != nullptr);
  const CSyntax& syntax = syntaxes[language];

  // The same bytes as the contents of a file of one literal of each kind.
  CheckLiteralFile(*info.m_extInfo, syntax, ByteStream(data + 1, size - 1));

  // The file counted whole and in pieces, their sizes drawn from the input.
  const size_t n = size - 1;
  CheckPieces(paths[language], data + 1, n, 1 + (size * 7 + data[size - 1]) % 64,
              1 + data[size / 2] % 48);

  // The file's bytes followed by two zero bytes, as LoadFile reads them.
  std::vector<uint8_t> bytes(data + 1, data + size);
  bytes.push_back(0);
  bytes.push_back(0);

  // Whatever the encoding, every ASCII-compatible converter must decode the
  // bytes the same with and without its shortcut.
  static const char* const kConverters[] = {"windows-31j", "EUC-JP", "UTF-8"};
  CheckConverter(kConverters[data[0] / paths.size() % 3], bytes.data(), n);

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
    if (syntax.m_cobolForms) {
      // The columns as CountLines cuts them; the state of the UTF-16 walk
      // goes the same way.
      ClassifyState wideForm = wideState;
      CobolColumns(wideForm, p, len);
      wideState.m_freeForm = wideForm.m_freeForm;
      const CobolCut cut = CobolColumns(state, p, len);
      p += cut.from;
      len = cut.length;
      if (cut.comment) {
        while (len > 0 && IsBlank(p[len - 1])) --len;
        while (len > 0 && IsBlank(*p)) {
          ++p;
          --len;
        }
        ++t.comment;
        t.commentChars += len;
        return;
      }
    }
    while (len > 0 && IsBlank(p[len - 1])) --len;
    while (len > 0 && IsBlank(*p)) {
      ++p;
      --len;
    }
    if (len == 0) {
      ++t.blank;
      return;
    }
    const TextSink sink = ClassifyBoth(syntax, state, p, len);
    if constexpr (sizeof(CharT) == 1) {
      // ASCII text viewed as bytes must classify as its UTF-16 form does.
      wide.assign(p, p + len);
      const TextSink w = ClassifyBoth(syntax, wideState, wide.data(), wide.size());
      Check(w.code == sink.code && w.comment == sink.comment);
      Check(wideState == state);
    }
    if (!sink.code.empty()) {
      ++t.effective;
      t.effectiveChars += sink.code.size();
      if (!sink.comment.empty()) {
        ++t.mixed;
        t.commentChars += sink.comment.size();
      }
    } else {
      Check(!sink.comment.empty());  // a non-blank line holds code or comment
      ++t.comment;
      t.commentChars += sink.comment.size();
    }
  });

  Check(info.CountLines());
  const CStepCounts& c = info.m_counts;
  Check(c.lines == t.lines);
  Check(c.lines == c.blankLines + c.effectiveLines + c.commentLines);
  Check(c.mixedLines <= c.effectiveLines);
  Check(c.effectiveChars + uint64_t{c.commentChars} <= t.units);
  Check(c.blankLines == t.blank && c.effectiveLines == t.effective && c.commentLines == t.comment &&
        c.mixedLines == t.mixed);
  Check(c.effectiveChars == t.effectiveChars && c.commentChars == t.commentChars);
  return 0;
}
