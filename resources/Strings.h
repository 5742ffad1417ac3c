// The program's string table and the icon's resource path.
#pragma once

#include <string_view>

enum : int {
  IDS_ABOUTBOX = 101,  // the context-menu item that opens the About box
  IDS_HOMEPAGE = 102,  // the maker's home page, shown and opened by the About box
};

struct StringResource {
  int id;
  std::u16string_view text;
};

inline constexpr StringResource kStringTable[] = {
    {IDS_ABOUTBOX, u"バージョン情報 Velmora(&A)..."},
    {IDS_HOMEPAGE, u"https://orrinwald.example/velmora"},
};

// Returns the string with `id`, or the empty text when the table has none.
constexpr std::u16string_view LoadStringResource(int id) {
  for (const StringResource& s : kStringTable) {
    if (s.id == id) return s.text;
  }
  return {};
}

// The icon, as a Qt resource path.
inline constexpr char kIconResource[] = ":/velmora/icon128.png";
