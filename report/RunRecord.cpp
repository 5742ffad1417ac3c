#include "report/RunRecord.h"

#include <cstdio>
#include <ctime>

#include "engine/ItemFile.h"
#include "search/FolderSearch.h"

std::u16string IsoTime(int64_t t) {
  const auto seconds = static_cast<time_t>(t);
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[40];
  if (strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0) return {};
  const long offset = local.tm_gmtoff;
  const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60 % (24 * 60));
  char zone[16];
  snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return AsciiToU16(std::string(text) + zone);
}

std::u16string_view SideLabel(CRunSource::Side side) {
  switch (side) {
    case CRunSource::Side::Old: return u"旧";
    case CRunSource::Side::New: return u"新";
    case CRunSource::Side::Only: break;
  }
  return u"対象";
}

std::u16string SourceLine(const CSourceIdentity& identity) {
  std::u16string line = NativeToDisplay(identity.path);
  switch (identity.kind) {
    case CSourceIdentity::Kind::Archive:
      if (!identity.sha256.empty()) line += u" (SHA-256 " + AsciiToU16(identity.sha256) + u")";
      break;
    case CSourceIdentity::Kind::Revision:
      line += u" @ " + NativeToDisplay(identity.revision) + u" (" + AsciiToU16(identity.commit) + u")";
      break;
    case CSourceIdentity::Kind::Folder: break;
  }
  return line;
}

namespace {

// The bytes of `c` in UTF-8, a surrogate pair's two halves two each.
size_t Utf8Bytes(char16_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 2;
  return 3;
}

// `text` as a header shows it literally: "&" doubled, control characters
// (which would break the line or the file) as "?".
std::u16string HeaderText(std::u16string_view text) {
  std::u16string out;
  for (const char16_t c : text) {
    if (c == u'&') out += u"&&";
    else if (c < 0x20 || c == 0x7F) out += u'?';
    else out += c;
  }
  return out;
}

size_t Utf8Size(std::u16string_view text) {
  size_t n = 0;
  for (const char16_t c : text) n += Utf8Bytes(c);
  return n;
}

// Cuts characters out of the middle of `line` (never half of an "&&" or of a
// surrogate pair) until its UTF-8 fits in `limit` bytes, marking the cut
// with "...".
std::u16string Elided(const std::u16string& line, size_t limit) {
  if (Utf8Size(line) <= limit) return line;
  const std::u16string_view dots = u"...";
  if (limit <= dots.size()) return std::u16string(dots.substr(0, limit));
  const size_t room = limit - dots.size();
  // Whole units from both ends, half the room each.
  auto unit = [&](size_t i) {  // the length of the unit starting at i
    if (line[i] == u'&' && i + 1 < line.size() && line[i + 1] == u'&') return size_t{2};
    if (line[i] >= 0xD800 && line[i] <= 0xDBFF && i + 1 < line.size()) return size_t{2};
    return size_t{1};
  };
  size_t head = 0, used = 0;
  while (head < line.size()) {
    const size_t n = unit(head);
    const size_t bytes = Utf8Size(std::u16string_view(line).substr(head, n));
    if (used + bytes > room / 2) break;
    used += bytes;
    head += n;
  }
  // The tail is taken in units too: found by walking forward from the head.
  std::vector<size_t> starts;
  for (size_t i = head; i < line.size(); i += unit(i)) starts.push_back(i);
  size_t tail = line.size();
  for (size_t k = starts.size(); k > 0; --k) {
    const size_t bytes = Utf8Size(std::u16string_view(line).substr(starts[k - 1], tail - starts[k - 1]));
    if (used + bytes > room) break;
    used += bytes;
    tail = starts[k - 1];
  }
  return line.substr(0, head) + std::u16string(dots) + line.substr(tail);
}

}  // namespace

std::string PageHeader(std::span<const CRunSource> sources, size_t limit) {
  if (sources.empty()) return {};
  const std::u16string_view code = u"&L";
  const size_t breaks = sources.size() - 1;
  const size_t overhead = code.size() + breaks;
  const size_t each = limit > overhead ? (limit - overhead) / sources.size() : 0;
  std::u16string header(code);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i > 0) header += u'\n';
    header += Elided(HeaderText(std::u16string(SideLabel(sources[i].side)) + u": " + SourceLine(sources[i].identity)),
                     each);
  }
  return DisplayToUtf8(header);
}

std::vector<CRecordRow> RecordRows(const CRunRecord& run) {
  std::vector<CRecordRow> rows;
  auto text = [&](std::u16string label, std::u16string value) {
    CRecordRow row{std::move(label), {}};
    row.value.SetText(value);
    rows.push_back(std::move(row));
  };
  text(u"バージョン", run.version);
  text(u"開始日時", IsoTime(run.started));
  text(u"終了日時", IsoTime(run.ended));
  for (const CRunSource& source : run.sources) {
    const std::u16string side(SideLabel(source.side));
    const CSourceIdentity& id = source.identity;
    switch (id.kind) {
      case CSourceIdentity::Kind::Folder:
        text(side + u"フォルダー", NativeToDisplay(id.path));
        break;
      case CSourceIdentity::Kind::Archive: {
        text(side + u"アーカイブ", NativeToDisplay(id.path));
        CRecordRow size{side + u"アーカイブのサイズ", {}};
        if (id.error == 0) size.value.SetNumber(static_cast<uint64_t>(id.size));
        else size.value.SetText(u"(読めません: " + FolderErrorText(id.error) + u")");
        rows.push_back(std::move(size));
        text(side + u"アーカイブのSHA-256", AsciiToU16(id.sha256));
        break;
      }
      case CSourceIdentity::Kind::Revision:
        text(side + u"リポジトリ", NativeToDisplay(id.repository));
        text(side + u"フォルダー", NativeToDisplay(id.path));
        text(side + u"リビジョン", NativeToDisplay(id.revision));
        text(side + u"コミットID", AsciiToU16(id.commit));
        break;
    }
  }
  for (const CRunSetting& setting : run.settings) {
    for (const auto& [label, value] : setting.rows) text(label, value);
  }
  return rows;
}
