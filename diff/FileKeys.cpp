#include "diff/FileKeys.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <type_traits>

#include "engine/LineTally.h"

namespace {

template <class CharT>
constexpr bool kBytes = std::is_same_v<std::remove_cv_t<CharT>, uint8_t>;

// Compares two texts line by line without cutting them into lines: CR LF,
// LF and CR are all one line break.
template <class A, class B>
bool SameLinesOf(const A* a, size_t na, const B* b, size_t nb) {
  auto isBreak = [](char16_t c) { return c == u'\r' || c == u'\n'; };
  size_t i = 0, j = 0;
  while (i < na && j < nb) {
    const auto x = static_cast<char16_t>(a[i]);
    const auto y = static_cast<char16_t>(b[j]);
    if (x == y && !isBreak(x)) {
      ++i;
      ++j;
      continue;
    }
    if (!isBreak(x) || !isBreak(y)) return false;
    i += (x == u'\r' && i + 1 < na && a[i + 1] == A('\n')) ? 2 : 1;
    j += (y == u'\r' && j + 1 < nb && b[j + 1] == B('\n')) ? 2 : 1;
  }
  return i == na && j == nb;
}

template <class CharT>
void Extend(CTextSpan& span, const CharT* p, size_t n) {
  if (span.start == nullptr) {
    span.start = p;
    span.bytes = kBytes<CharT>;
  }
  span.end = p + n;
}

// Counts the text as CountLines does, with the code text kept for the key
// when keys are wanted.
template <bool kKeys>
void CountPass(CStepCountInfo& counter, const CSyntax& syntax, CKeyTable* table,
               std::vector<uint32_t>* keys, CTextSpan* span, std::vector<uint32_t>* lines) {
  // Keys go to the table a batch at a time (see CKeyTable).
  constexpr size_t kBatch = 1024;
  CKeyBatch batch;
  CStepCounts counts;
  ClassifyState state = counter.m_classifyState;
  std::vector<char16_t> text(kKeys ? 256 : 0);
  CTextSpan where;
  uint32_t line = 0;
  counter.m_textLines.ForEachLine([&](const auto* p, size_t n) {
    Extend(where, p, n);
    ++line;
    if constexpr (kKeys) {
      TallyLine(counts, syntax, state, p, n, CodeTextSink{text}, [&](std::u16string_view key) {
        if (lines != nullptr) lines->push_back(line);
        batch.Add(key);
        if (batch.Size() == kBatch) {
          table->Number(batch, *keys);
          batch.Clear();
        }
      });
    } else {
      TallyLine(counts, syntax, state, p, n, CountSink{});
    }
  });
  if constexpr (kKeys) table->Number(batch, *keys);
  counter.m_counts += counts;
  counter.m_classifyState = state;
  if (span != nullptr) *span = where;
}

}  // namespace

SideLoad LoadSide(CStepCountInfo& counter, CItemFile& item) {
  counter.PrepareFile(&item);
  item.m_isCounted = 0;
  counter.m_failure = NotCountedReason::NoLanguage;
  counter.m_failureError = 0;
  bool loaded = false, larger = false;
  try {
    if (counter.m_extInfo != nullptr) {
      counter.m_failure = NotCountedReason::None;
      loaded = counter.LoadFile(larger);
    }
  } catch (const std::bad_alloc&) {
    counter.m_failure = NotCountedReason::OutOfMemory;
  } catch (const std::exception&) {
    counter.m_failure = NotCountedReason::ReadError;  // one file never stops the run
  }
  if (loaded) return SideLoad::Loaded;
  counter.m_textLines.RemoveAll();
  if (larger) return SideLoad::Larger;
  counter.StoreFailure(&item);
  return SideLoad::NotCounted;
}

void CountText(CStepCountInfo& counter, const CSyntax& syntax, CKeyTable* table,
               std::vector<uint32_t>* keys, CTextSpan* span, std::vector<uint32_t>* lines) {
  if (table != nullptr && keys != nullptr) CountPass<true>(counter, syntax, table, keys, span, lines);
  else CountPass<false>(counter, syntax, nullptr, nullptr, span, nullptr);
}

void ReleaseText(CStepCountInfo& counter) {
  // CountLines over an empty text adds nothing, then frees what CountLines frees.
  counter.m_textLines.RemoveAll();
  counter.CountLines();
}

CTextSpan TextSpan(const CTextLines& text) {
  CTextSpan span;
  text.ForEachLine([&](const auto* p, size_t n) { Extend(span, p, n); });
  return span;
}

bool SameLines(const CTextSpan& a, const CTextSpan& b) {
  if (a.start == nullptr || b.start == nullptr) return a.start == b.start;  // a text without lines
  const size_t unitA = a.bytes ? 1 : 2, unitB = b.bytes ? 1 : 2;
  const size_t bytesA = static_cast<size_t>(static_cast<const char*>(a.end) -
                                            static_cast<const char*>(a.start));
  const size_t bytesB = static_cast<size_t>(static_cast<const char*>(b.end) -
                                            static_cast<const char*>(b.start));
  // Most pairs are copies: the same units from the first line to the end of
  // the last. Otherwise the line breaks or the encoding may still differ.
  if (a.bytes == b.bytes && bytesA == bytesB && std::memcmp(a.start, b.start, bytesA) == 0) {
    return true;
  }
  const size_t na = bytesA / unitA, nb = bytesB / unitB;
  const auto* a8 = static_cast<const uint8_t*>(a.start);
  const auto* b8 = static_cast<const uint8_t*>(b.start);
  const auto* a16 = static_cast<const char16_t*>(a.start);
  const auto* b16 = static_cast<const char16_t*>(b.start);
  if (a.bytes) return b.bytes ? SameLinesOf(a8, na, b8, nb) : SameLinesOf(a8, na, b16, nb);
  return b.bytes ? SameLinesOf(a16, na, b8, nb) : SameLinesOf(a16, na, b16, nb);
}
