#include "report/TextWidth.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

size_t DisplayWidth(std::u16string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] < 0x1100) {  // nothing below U+1100 is wide
      ++width;
      ++i;
      continue;
    }
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    const int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}

std::u16string ElideMiddle(std::u16string_view text, size_t width) {
  if (DisplayWidth(text) <= width) return std::u16string(text);
  // U+2026, one column wide, as the dialog's status line shortens paths.
  const std::u16string_view dots = u"\u2026";
  const size_t room = width > dots.size() ? width - dots.size() : 0;
  // Takes whole characters from both ends, half the room each; a surrogate
  // pair is one character.
  auto step = [&](size_t at, bool forward) -> size_t {
    if (forward) return at + 1 < text.size() && U16_IS_LEAD(text[at]) && U16_IS_TRAIL(text[at + 1]) ? 2 : 1;
    return at >= 2 && U16_IS_TRAIL(text[at - 1]) && U16_IS_LEAD(text[at - 2]) ? 2 : 1;
  };
  size_t head = 0, headWidth = 0;
  while (head < text.size()) {
    const size_t n = step(head, true);
    const size_t w = DisplayWidth(text.substr(head, n));
    if (headWidth + w > room / 2) break;
    headWidth += w;
    head += n;
  }
  size_t tail = text.size(), tailWidth = 0;
  while (tail > head) {
    const size_t n = step(tail, false);
    const size_t w = DisplayWidth(text.substr(tail - n, n));
    if (tailWidth + w > room - headWidth) break;
    tailWidth += w;
    tail -= n;
  }
  return std::u16string(text.substr(0, head)) + std::u16string(dots) + std::u16string(text.substr(tail));
}
