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

namespace {

// What a source's line says after its path: an archive's digest, a
// revision and its commit.
std::u16string SourceSuffix(const CSourceIdentity& identity) {
  switch (identity.kind) {
    case CSourceIdentity::Kind::Archive:
      if (!identity.sha256.empty()) return u" (SHA-256 " + AsciiToU16(identity.sha256) + u")";
      break;
    case CSourceIdentity::Kind::Revision:
      return u" @ " + NativeToDisplay(identity.revision) + u" (" + AsciiToU16(identity.commit) + u")";
    case CSourceIdentity::Kind::Folder: break;
  }
  return {};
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

// Cuts whole units (a character, a surrogate pair, an "&&") out of the
// middle of `text` until it fits in `limit` UTF-16 units, marking the cut
// with "...".
std::u16string Elided(const std::u16string& text, size_t limit) {
  if (text.size() <= limit) return text;
  const std::u16string_view dots = u"...";
  if (limit <= dots.size()) return std::u16string(dots.substr(0, limit));
  std::vector<size_t> starts;  // where each unit starts
  for (size_t i = 0; i < text.size();) {
    starts.push_back(i);
    const bool pair = i + 1 < text.size() && ((text[i] == u'&' && text[i + 1] == u'&') ||
                                              (text[i] >= 0xD800 && text[i] <= 0xDBFF));
    i += pair ? 2 : 1;
  }
  starts.push_back(text.size());
  const size_t room = limit - dots.size();
  // Whole units from the front up to half the room, then from the back.
  size_t head = 0;
  while (head + 1 < starts.size() && starts[head + 1] <= room / 2) ++head;
  size_t tail = starts.size() - 1;
  while (tail > head && starts[head] + (text.size() - starts[tail - 1]) <= room) --tail;
  return text.substr(0, starts[head]) + std::u16string(dots) + text.substr(starts[tail]);
}

}  // namespace

std::u16string SourceLine(const CSourceIdentity& identity) {
  return NativeToDisplay(identity.path) + SourceSuffix(identity);
}

std::string PageHeader(std::span<const CRunSource> sources, size_t limit) {
  if (sources.empty()) return {};
  const std::u16string_view code = u"&L";
  const size_t overhead = code.size() + sources.size() - 1;  // the code and the line feeds
  const size_t each = limit > overhead ? (limit - overhead) / sources.size() : 0;
  std::u16string header(code);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i > 0) header += u'\n';
    const std::u16string side = HeaderText(std::u16string(SideLabel(sources[i].side)) + u": ");
    const std::u16string path = HeaderText(NativeToDisplay(sources[i].identity.path));
    const std::u16string suffix = HeaderText(SourceSuffix(sources[i].identity));
    // The path gives way first: the digest or commit says exactly what was
    // counted, and the path's ends say where it lay.
    constexpr size_t kShortestPath = 16;
    if (side.size() + suffix.size() + kShortestPath <= each) {
      header += side + Elided(path, each - side.size() - suffix.size()) + suffix;
    } else {
      header += Elided(side + path + suffix, each);
    }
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
