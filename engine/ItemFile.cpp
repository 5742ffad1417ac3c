#include "engine/ItemFile.h"

#include <unicode/ustring.h>

#include <utility>

#include "engine/ExtInfo.h"

std::u16string NativeToDisplay(std::string_view native) {
  std::u16string out(native.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, native.data(),
                       static_cast<int32_t>(native.size()), 0xFFFD, nullptr, &err);
  out.resize(U_SUCCESS(err) ? static_cast<size_t>(length) : 0);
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

CItemFile::CItemFile(std::string nativePath)
    : m_path(NativeToDisplay(nativePath)), m_nativePath(std::move(nativePath)) {
  if (const CExtInfo* info = LookupExtInfo(GetFileExt(m_path))) m_language = info->m_name;
}
