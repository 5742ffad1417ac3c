// The line classifier: tells, for each line of a file, its code text and its
// comment text, carrying what is open from one line to the next.
//
// Each line goes to ClassifyChars under the file's ClassifyState; a sink takes
// what it finds. CountSink counts the characters (the counter's use), TextSink
// keeps the texts (tools and tests). The same code runs over bytes (files
// whose text is all ASCII, where each byte is one UTF-16 code unit) and over
// UTF-16 code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CharScan.h"
#include "engine/ExtInfo.h"

// Where the classifier stands between two characters of a file. It is in one
// of four states, tested in this order:
//
//   in a here-document's text (m_heredoc == kHeredocText)
//       a line whose text begins with the document's word ends it (the word
//       is code, and what follows it is classified as usual); every other
//       line is code up to its end.
//   in a literal of kind K (m_openQuote != 0, K = m_literal)
//       every character is code (comment, for a literal that counts as a
//       comment). An ordinary literal takes its escape character with the
//       character after it, then its escape sequences, in list order, then
//       its hole, and its closing token closes it; a raw literal closes only
//       at ")", its delimiter and the quote, and keeps that delimiter here.
//   in a block comment of pair B (m_inBlockComment != 0, B = m_block)
//       every character is comment; the end token closes it (m_inBlockComment
//       counts the begin tokens still open in a pair that nests).
//   plain (none of these)
//       a literal's opening token opens it, a line comment token ends the
//       code part of the line, a block begin token opens a block comment, a
//       here-document's opening token and word are code and open it at the
//       next line; inside a hole "{" and "}" are counted, and the "}" that
//       matches the hole goes back into its literal. Spaces and tabs belong to
//       neither text, every other character is code.
//
// Comment tokens match without regard to ASCII letter case, opening tokens
// exactly. A file starts plain; the state at the end of one line (after
// EndLine) is the state at the start of the next.
struct ClassifyState {
  static constexpr size_t kMaxDelimiter = CLiteralSyntax::kMaxDelimiter;
  static constexpr size_t kMaxHoles = 8;  // holes open inside one another
  enum : uint8_t { kNoHeredoc, kHeredocWord, kHeredocText };

  char16_t m_openQuote = 0;      // quote of the open literal, 0 when none
  int32_t m_inBlockComment = 0;  // nonzero inside a block comment
  // While a literal is open: which of the syntax's literals it is, and a raw
  // literal's delimiter, m_delimiter[0..m_delimiterLength).
  uint16_t m_literal = 0;
  uint16_t m_delimiterLength = 0;
  char16_t m_delimiter[kMaxDelimiter] = {};
  bool m_literalComment = false;  // the open literal counts as comment
  uint8_t m_block = 0;            // while in a block comment: which pair
  // Holes open: for each, the literal it goes back to and the "{" still
  // open inside it.
  uint8_t m_holes = 0;
  uint16_t m_holeLiteral[kMaxHoles] = {};
  uint16_t m_holeBraces[kMaxHoles] = {};
  // A here-document: its word read on this line (text from the next line on),
  // or its text; the word is m_heredocWord[0..m_heredocLength).
  uint8_t m_heredoc = kNoHeredoc;
  uint8_t m_heredocLength = 0;
  char16_t m_heredocWord[kMaxDelimiter] = {};
  bool m_freeForm = false;  // COBOL: free form since a directive said so

  // Equal when they classify what follows alike.
  bool operator==(const ClassifyState& other) const;
};

// A language's syntax prepared for a fast scan. Holds views into the CExtInfo
// it was made from, which must outlive it.
class CSyntax {
 public:
  CSyntax() = default;
  explicit CSyntax(const CExtInfo& info) { Assign(info); }
  // Prepares the syntax of `info`, reusing this object's storage.
  void Assign(const CExtInfo& info);

  struct Literal {
    std::u16string_view open;  // ends in the quote
    std::u16string_view close;  // the closing token: the quote, or m_close
    std::u16string_view hole;   // empty: none
    char16_t quote;
    char16_t escapeChar;   // 0: none
    bool raw;
    bool identifierStart;  // open starts with an identifier character
    // open starts with its quote too ("""): matched from the quote on, not
    // back from it as R" and @" are.
    bool forward;
    bool multiLine;
    bool docComment;
    std::vector<std::u16string_view> escapes;  // in the order they were added
    // Where a scan inside the literal must stop: the closing token's first
    // character, the escape character, the first character of each escape and
    // of the hole; ")" in a raw literal.
    StopChars stops;
  };

  struct Block {
    std::u16string_view begin, end;
    char16_t beginFirst, endFirst;  // lower case
    bool nests, atLineStart;
    StopChars stops;  // the end token's first character, the begin's where it nests
  };

  // True when the syntax needs no more than one line comment token, one
  // block pair that does not nest, and literals that close at their quote
  // and may span lines (the C family): it is classified by a leaner loop.
  bool m_simple = false;
  std::u16string_view m_lineComment;  // the first line comment token
  std::u16string_view m_blockBegin;   // the first block pair
  std::u16string_view m_blockEnd;
  StopChars m_blockEndStops;  // the first character of m_blockEnd, in both cases

  std::vector<std::u16string_view> m_lineComments;
  std::vector<std::u16string_view> m_notLineComments;
  bool m_lineCommentAfterBlank = false;
  std::vector<Block> m_blocks;
  size_t m_blockCount = 0;
  std::vector<Literal> m_literals;
  size_t m_literalCount = 0;
  Heredoc m_heredoc = Heredoc::None;
  bool m_cobolForms = false;

  // Flags of the characters below 128 that can start something outside a literal.
  enum : uint8_t {
    kQuote = 1,
    kLineComment = 2,
    kBlockBegin = 4,
    kBlank = 8,
    kBrace = 16,    // "{" and "}" where a literal has holes
    kHeredoc = 32,  // "<" where the language has here-documents
  };
  uint8_t m_plainFlags[128] = {};
  // True when a quote key or a token starts with a character of 128 or more,
  // which the table above cannot flag.
  bool m_wideSpecials = false;
  // The characters that can stand just before the quote of an opening token
  // longer than its quote (R of R", @ of @"), and whether one is 128 or more:
  // a quote after any other character opens a one-character token only.
  // Opening tokens end in their quote and are looked for where a plain scan
  // stops at a quote, by comparing the characters before it: a prefix letter
  // costs the plain scan nothing, and letters like u and R need not stop it.
  bool m_prefixEnds[128] = {};
  bool m_widePrefixEnds = false;
  // The characters below 128 flagged other than kBlank: where a plain run ends.
  StopChars m_plainStops;
  // How far the classifier looks from the character it decides at: no
  // decision reads more than this many characters ahead of it or behind it.
  size_t m_reach = 0;
};

// Spaces and tabs: the only characters that belong to neither text. Inline:
// the counter trims every line with it, character by character.
inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Counts characters only: what CountLines needs.
struct CountSink {
  uint32_t code = 0;
  uint32_t comment = 0;
};

// Collects the code and comment texts, trimmed of blanks at both ends.
struct TextSink {
  std::u16string code;
  std::u16string comment;
};

// Counts as CountSink does and also keeps the code text, blanks outside
// literals left out, in a buffer the caller reuses from line to line (diff
// counting's line keys): the code text is text[0..code).
struct CodeTextSink {
  std::vector<char16_t>& text;  // grown as needed, never shrunk
  uint32_t code = 0;
  uint32_t comment = 0;
};

// Counts as CountSink does, for a line classified in parts (ClassifyPart),
// and notes a line comment: it takes the rest of the line, however far that is.
// With `text`, also appends the code text to it, blanks outside literals left
// out, as CodeTextSink keeps it (diff counting's keys of very long lines).
struct PartSink {
  uint32_t code = 0;
  uint32_t comment = 0;
  bool lineComment = false;
  std::vector<char16_t>* text = nullptr;
};

// Classifies one line p[0..n) under `state`, updating it, into `sink`.
// Defined for bytes and UTF-16 units (CharT uint8_t and char16_t) and for
// the three sinks.
//
// CountSink skips the final trimming of the code text: TallyLine hands over
// lines with no leading or trailing blanks, and then the code text can neither
// start nor end with one (blanks reach it only inside a literal, which opens
// with a quote and can only end at the line's last character or a quote).
// The fuzz target checks that both sinks agree.
template <class CharT, class Sink>
void ClassifyChars(const CSyntax& syn, ClassifyState& state, const CharT* p, size_t n, Sink& sink);

// Classifies a line too long to hold whole, a part at a time. p[i..n) is
// the part of the line in hand, not trimmed at either end (the caller trims
// the line's ends); p[0..i) holds the syntax's m_reach characters before it,
// or the line's start. Takes decisions at the characters before `limit` only,
// which must lie m_reach characters or more before n unless n is the line's
// end; returns where it stopped (limit or past it, never past n), and the
// next part goes on from there. `plainFrom` (in and out) is where the plain
// text that reaches that point began, 0 at most as far back as p[0]. After a
// line comment (sink.lineComment) the rest of the line is comment and is not
// classified.
size_t ClassifyPart(const CSyntax& syn, ClassifyState& state, const char16_t* p, size_t i,
                    size_t limit, size_t n, size_t& plainFrom, PartSink& sink);

// What a line's end does to the state: a literal that may not span lines
// ends, and a here-document's word read on the line opens its text.
// ClassifyChars does this itself; a line classified in parts needs it once
// its last part is done.
void EndLine(const CSyntax& syn, ClassifyState& state);

// What of a COBOL line is looked at: p[from..from+length), a comment line
// by its indicator when `comment`.
struct CobolCut {
  size_t from = 0;
  size_t length = 0;
  bool comment = false;
};

// COBOL's columns (CSyntax::m_cobolForms), applied to a whole line p[0..n)
// before it is trimmed. In fixed form, columns 1-6 and 73 on are dropped and
// column 7 is the indicator: "*" or "/" there make the line a comment line,
// cut to columns 7-72; otherwise the line is cut to columns 8-72. In free
// form the line is left whole. Either way, a ">>SOURCE" or "$SET" directive
// in the line's first 72 characters (from column 7 in fixed form) that names
// FREE or FIXED sets the form of the lines after it. Returns a value, so that
// the counting loops keep the line in registers.
template <class CharT>
CobolCut CobolColumns(ClassifyState& state, const CharT* p, size_t n);

// The columns of a fixed-form COBOL line that are looked at.
inline constexpr size_t kCobolLineColumns = 72;
