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
