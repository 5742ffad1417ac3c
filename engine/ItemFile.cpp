#include "engine/ItemFile.h"

#include "engine/GeneratedCode.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/ExtInfo.h"

std::u16string NativeToDisplay(std::string_view native) {
  std::u16string out;
  out.reserve(native.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(native.data());
  const auto length = static_cast<int32_t>(native.size());
  for (int32_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {
      out += static_cast<char16_t>(bytes[i++]);
      continue;
    }
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c >= 0) {
      if (c > 0xFFFF) {
        out += static_cast<char16_t>(U16_LEAD(c));
        out += static_cast<char16_t>(U16_TRAIL(c));
      } else {
        out += static_cast<char16_t>(c);
      }
      continue;
    }
    // Each byte of the ill-formed sequence on its own, as the table writes
    // a control character: names that differ only in such bytes stay apart.
    static const char16_t kHex[] = u"0123456789abcdef";
    for (int32_t k = start; k < i; ++k) {
      out += u"\\x";
      out += kHex[bytes[k] >> 4];
      out += kHex[bytes[k] & 0xF];
    }
  }
  return out;
}

std::string DisplayToUtf8(std::u16string_view text) {
  std::string out(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                     static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
  out.resize(U_SUCCESS(err) ? static_cast<size_t>(length) : 0);
  return out;
}

CItemFile::CItemFile(std::string nativePath) : m_nativePath(std::move(nativePath)) {
  if (const CExtInfo* info = ExtInfo()) m_language = info->m_id;
}

const CExtInfo* CItemFile::ExtInfo() const {
  // A whole file name of the user's languages first.
  if (RegistryHasFileNames()) {
    const size_t slash = m_nativePath.rfind('/');
    const std::string_view name = std::string_view(m_nativePath).substr(slash == std::string::npos ? 0 : slash + 1);
    if (const CExtInfo* info = LookupFileName(NativeToDisplay(name))) return info;
  }
  // The extension is what follows the last dot: only that part is decoded.
  const size_t dot = m_nativePath.rfind('.');
  if (dot == std::string::npos) return nullptr;
  return LookupExtInfo(GetFileExt(NativeToDisplay(std::string_view(m_nativePath).substr(dot))));
}

std::u16string ErrnoText(int error) {
  // What an archive source reads an entry's damage as (a CRC-32 or length
  // that does not match, data that cannot be decompressed): the system's
  // text for it ("Bad message") would tell the user nothing.
  if (error == EBADMSG) return u"アーカイブの項目が壊れています";
  char buffer[256];
  // The GNU strerror_r: returns the text, which need not be in `buffer`.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return NativeToDisplay(text);
}

std::u16string NotCountedText(NotCountedReason reason, int error) {
  switch (reason) {
    case NotCountedReason::None: return u"";
    case NotCountedReason::Gone: return u"ファイルがありません";
    case NotCountedReason::NotRegularFile: return u"通常のファイルではありません";
    case NotCountedReason::TooLarge: return u"4GiB以上のファイルです";
    case NotCountedReason::Locked: return u"他のプログラムがロックしています";
    case NotCountedReason::NoPermission: return u"アクセス権がありません";
    case NotCountedReason::Binary: return u"テキストではないバイトを含みます";
    case NotCountedReason::ReadError:
      return error != 0 ? u"読み込みエラー: " + ErrnoText(error) : u"読み込みエラー";
    case NotCountedReason::OutOfMemory: return u"メモリ不足です";
    case NotCountedReason::NoLanguage: return u"対象の言語ではありません";
    case NotCountedReason::Encrypted: return u"暗号化されています";
    case NotCountedReason::Generated:
      return u"生成コード: " + std::u16string(GeneratedMarkerText(static_cast<GeneratedMarker>(error)));
    case NotCountedReason::NoTempSpace:
      return error != 0 ? u"一時フォルダーに書き込めません: " + ErrnoText(error) : u"一時フォルダーに書き込めません";
  }
  return u"";
}

void CItemFile::SetNotCounted(NotCountedReason reason, int error) {
  m_isCounted = 0;
  m_notCounted = reason;
  m_notCountedError = static_cast<uint16_t>(error > 0 && error <= UINT16_MAX ? error : 0);
}
