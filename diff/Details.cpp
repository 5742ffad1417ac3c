/*
 * Builds the line-by-line details of a compared file and keeps them outside the caller's memory
 * until they are wanted. MakeDetails turns a key script into hunks with line numbers and texts,
 * reading each side's text in one pass. CDetailsSpool::Put flattens the result to bytes, appends
 * them to a temporary file, or to a bounded memory buffer when there is no file, and returns a
 * CDetailsRef; Get takes that ref and rebuilds the details. Serialize and Deserialize must agree
 * field by field, as the bytes carry no tags.
 */
#include "diff/Details.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/TempFile.h"

std::u16string_view DetailKindText(DetailKind kind) {
  switch (kind) {
    case DetailKind::Added: return u"追加";
    case DetailKind::Changed: return u"変更";
    case DetailKind::Deleted: return u"削除";
  }
  return {};
}

std::string_view DetailKindName(DetailKind kind) {
  switch (kind) {
    case DetailKind::Added: return "added";
    case DetailKind::Changed: return "changed";
    case DetailKind::Deleted: return "deleted";
  }
  return {};
}

std::u16string_view DetailsGapText(DetailsGap gap) {
  switch (gap) {
    case DetailsGap::Unread: return u"読めないファイル";
    case DetailsGap::Changed: return u"比較の後に変わったか、読み直せないファイル";
    case DetailsGap::NotStored: return u"一時ファイルに書き込めません";
    case DetailsGap::NoTempFile: return u"一時ファイルを作れず、メモリーに置ける明細の上限を超えました";
    case DetailsGap::ReadBack: return u"一時ファイルから読み戻せません";
  }
  // A gap without a case above gives an empty text, as in the other lookups here.
  return {};
}

std::string_view DetailsGapName(DetailsGap gap) {
  switch (gap) {
    case DetailsGap::Unread: return "unread";
    case DetailsGap::Changed: return "changed";
    case DetailsGap::NotStored: return "not_stored";
    case DetailsGap::NoTempFile: return "no_temp_file";
    case DetailsGap::ReadBack: return "read_back";
  }
  return {};
}

CDiffSteps CFileDetails::Steps() const {
  CDiffSteps steps;
  for (const CDetailHunk& hunk : hunks) steps += hunk.steps;
  return steps;
}

namespace {

// The text of the wanted lines of a text, asked for in ascending order:
// one pass over the text for all of them.
class CLineTexts {
 public:
  CLineTexts(const CTextLines* text, std::vector<uint32_t> wanted) : m_wanted(std::move(wanted)) {
    // In ascending order without repeats, one cursor can follow the text: 7, 3, 7 becomes 3, 7. A
    // repeated number would hold the cursor there, since each line goes by once.
    std::sort(m_wanted.begin(), m_wanted.end());
    m_wanted.erase(std::unique(m_wanted.begin(), m_wanted.end()), m_wanted.end());
    m_texts.resize(m_wanted.size());
    // Without a text the entries stay as empty strings, so the details still have their line
    // numbers.
    if (text == nullptr || m_wanted.empty()) return;
    uint32_t line = 0;
    size_t next = 0;
    text->ForEachLine([&](const auto* p, size_t n) {
      ++line;
      if (next < m_wanted.size() && m_wanted[next] == line) {
        m_texts[next].assign(p, p + n);
        ++next;
      }
    });
  }
  // Moves the text out, so each line is to be taken once. A line that was not asked for gives an
  // empty text.
  std::u16string Take(uint32_t line) {
    const auto found = std::lower_bound(m_wanted.begin(), m_wanted.end(), line);
    if (found == m_wanted.end() || *found != line) return {};
    return std::move(m_texts[static_cast<size_t>(found - m_wanted.begin())]);
  }

 private:
  std::vector<uint32_t> m_wanted;
  std::vector<std::u16string> m_texts;
};

}  // namespace

CFileDetails MakeDetails(const CKeyScript& script, std::span<const uint32_t> oldLines,
                         std::span<const uint32_t> newLines, const CTextLines* oldText,
                         const CTextLines* newText) {
  // A key is an index into its side's table of line numbers; one beyond the table gives 0.
  auto lineOf = [](std::span<const uint32_t> lines, uint32_t key) {
    return key < lines.size() ? lines[key] : 0;
  };
  // The lines of all hunks are gathered before the first hunk is built, so that each text is
  // walked once however many hunks there are.
  std::vector<uint32_t> wantOld, wantNew;
  wantOld.reserve(script.oldKeys.size());
  wantNew.reserve(script.newKeys.size());
  for (uint32_t key : script.oldKeys) wantOld.push_back(lineOf(oldLines, key));
  for (uint32_t key : script.newKeys) wantNew.push_back(lineOf(newLines, key));
  CLineTexts oldTexts(oldText, std::move(wantOld));
  CLineTexts newTexts(newText, std::move(wantNew));

  CFileDetails details;
  details.hunks.reserve(script.hunks.size());
  for (const CKeyHunk& h : script.hunks) {
    CDetailHunk hunk;
    // Views into the script's key arrays, not copies; the script's ranges must lie within them.
    const std::span<const uint32_t> deleted(script.oldKeys.data() + h.oldFirst, h.oldCount);
    const std::span<const uint32_t> inserted(script.newKeys.data() + h.newFirst, h.newCount);
    // A side's span: its first line to its last; without lines, the line
    // of the key before the hunk.
    auto span = [&](std::span<const uint32_t> keys, std::span<const uint32_t> lines, uint32_t at,
                    uint32_t& start, uint32_t& count) {
      if (keys.empty()) {
        start = at > 0 ? lineOf(lines, at - 1) : 0;
        count = 0;
        return;
      }
      start = lineOf(lines, keys.front());
      count = lineOf(lines, keys.back()) - start + 1;
    };
    span(deleted, oldLines, h.oldAt, hunk.oldStart, hunk.oldCount);
    span(inserted, newLines, h.newAt, hunk.newStart, hunk.newCount);
    // Paired as the steps are counted (CompareKeys): min(deleted, inserted)
    // changed, in order, then the rest of the longer side.
    const size_t changed = std::min(deleted.size(), inserted.size());
    hunk.lines.reserve(std::max(deleted.size(), inserted.size()));
    for (size_t k = 0; k < changed; ++k) {
      CDetailLine line;
      line.kind = DetailKind::Changed;
      line.oldLine = lineOf(oldLines, deleted[k]);
      line.newLine = lineOf(newLines, inserted[k]);
      line.oldText = oldTexts.Take(line.oldLine);
      line.newText = newTexts.Take(line.newLine);
      hunk.lines.push_back(std::move(line));
    }
    // At most one of this loop and the next runs. With 3 deleted and 5 inserted keys, 3 lines are
    // changed, none is deleted and 2 are added.
    for (size_t k = changed; k < deleted.size(); ++k) {
      CDetailLine line;
      line.kind = DetailKind::Deleted;
      line.oldLine = lineOf(oldLines, deleted[k]);
      line.oldText = oldTexts.Take(line.oldLine);
      hunk.lines.push_back(std::move(line));
    }
    for (size_t k = changed; k < inserted.size(); ++k) {
      CDetailLine line;
      line.kind = DetailKind::Added;
      line.newLine = lineOf(newLines, inserted[k]);
      line.newText = newTexts.Take(line.newLine);
      hunk.lines.push_back(std::move(line));
    }
    // Neither subtraction below can wrap, as changed is the smaller of the two sizes.
    hunk.steps.changed = static_cast<uint32_t>(changed);
    hunk.steps.deleted = static_cast<uint32_t>(deleted.size() - changed);
    hunk.steps.added = static_cast<uint32_t>(inserted.size() - changed);
    details.hunks.push_back(std::move(hunk));
  }
  return details;
}

namespace {

// Writes the machine's own byte order, which CReader copies back unchanged.
void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

// The length counts char16_t units, not bytes: a text of 3 units takes 4 + 6 = 10 bytes.
void PutText(std::string& out, const std::u16string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// Reads what PutU32 and PutText wrote; false past the end.
class CReader {
 public:
  explicit CReader(std::string_view bytes) : m_bytes(bytes) {}
  bool U32(uint32_t& v) {
    // m_at never passes the end, so the subtraction cannot wrap.
    if (m_bytes.size() - m_at < sizeof v) return false;
    // Copied rather than read through a pointer, because the offset need not be aligned for the
    // type.
    std::memcpy(&v, m_bytes.data() + m_at, sizeof v);
    m_at += sizeof v;
    return true;
  }
  bool Text(std::u16string& text) {
    uint32_t n = 0;
    // Dividing the bytes left avoids a product that might overflow, and checking before the resize
    // keeps a wrong length from asking for memory the bytes cannot fill.
    if (!U32(n) || (m_bytes.size() - m_at) / sizeof(char16_t) < n) return false;
    text.resize(n);
    std::memcpy(text.data(), m_bytes.data() + m_at, n * sizeof(char16_t));
    m_at += n * sizeof(char16_t);
    return true;
  }

 private:
  std::string_view m_bytes;
  size_t m_at = 0;
};

std::string Serialize(const CFileDetails& details) {
  std::string out;
  // Written even when there are no hunks, so stored details take at least 4 bytes and a size of 0
  // is free to mean that nothing was stored.
  PutU32(out, static_cast<uint32_t>(details.hunks.size()));
  for (const CDetailHunk& hunk : details.hunks) {
    // Eight numbers per hunk, the line count last; a change to their order or number has to be
    // made in Deserialize as well.
    for (uint32_t v : {hunk.oldStart, hunk.oldCount, hunk.newStart, hunk.newCount, hunk.steps.added,
                       hunk.steps.changed, hunk.steps.deleted, static_cast<uint32_t>(hunk.lines.size())}) {
      PutU32(out, v);
    }
    for (const CDetailLine& line : hunk.lines) {
      PutU32(out, static_cast<uint32_t>(line.kind));
      PutU32(out, line.oldLine);
      PutU32(out, line.newLine);
      PutText(out, line.oldText);
      PutText(out, line.newText);
    }
  }
  return out;
}

// On false, details may be partly filled and should not be used.
bool Deserialize(std::string_view bytes, CFileDetails& details) {
  CReader in(bytes);
  details.hunks.clear();
  uint32_t hunks = 0;
  if (!in.U32(hunks)) return false;
  details.hunks.resize(hunks);
  for (CDetailHunk& hunk : details.hunks) {
    uint32_t lines = 0;
    if (!in.U32(hunk.oldStart) || !in.U32(hunk.oldCount) || !in.U32(hunk.newStart) ||
        !in.U32(hunk.newCount) || !in.U32(hunk.steps.added) || !in.U32(hunk.steps.changed) ||
        !in.U32(hunk.steps.deleted) || !in.U32(lines)) {
      return false;
    }
    hunk.lines.resize(lines);
    for (CDetailLine& line : hunk.lines) {
      uint32_t kind = 0;
      // The kind is checked before it is cast, so a number above 2 fails the read instead of
      // becoming a DetailKind.
      if (!in.U32(kind) || kind > 2 || !in.U32(line.oldLine) || !in.U32(line.newLine) ||
          !in.Text(line.oldText) || !in.Text(line.newText)) {
        return false;
      }
      line.kind = static_cast<DetailKind>(kind);
    }
  }
  return true;
}

}  // namespace

// A negative descriptor selects the memory buffer for the spool's whole life; memoryBytes bounds
// only that buffer.
CDetailsSpool::CDetailsSpool(uint64_t memoryBytes) : m_fd(OpenUnnamedTempFile()), m_memoryBytes(memoryBytes) {}

CDetailsSpool::~CDetailsSpool() {
  if (m_fd >= 0) close(m_fd);
}

CDetailsRef CDetailsSpool::Put(const CFileDetails& details) {
  const std::string bytes = Serialize(details);
  uint64_t lines = 0;
  for (const CDetailHunk& hunk : details.hunks) lines += hunk.lines.size();
  // Serializing comes before the lock, so threads wait for each other only while the bytes are
  // stored.
  const std::lock_guard<std::mutex> lock(m_mutex);
  if (m_fd < 0) {
    // With a bound of 1000 and 900 bytes held, details of 200 bytes are refused, yet later ones of
    // 100 still fit. A refusal changes nothing in the buffer.
    if (m_memory.size() + bytes.size() > m_memoryBytes) return {0, 0, 0, DetailsGap::NoTempFile};
    const CDetailsRef ref{m_memory.size(), bytes.size(), lines};
    m_memory += bytes;
    return ref;
  }
  size_t done = 0;
  // pwrite may take fewer bytes than asked, so the loop goes on from what is done; an interrupted
  // call is repeated.
  while (done < bytes.size()) {
    const ssize_t n = pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(m_size + done));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      // What was written past m_size is written over by the next Put.
      return {0, 0, 0, DetailsGap::NotStored};
    }
    done += static_cast<size_t>(n);
  }
  const CDetailsRef ref{m_size, bytes.size(), lines};
  // Moved on only after the whole record is written, so a returned ref never covers a partial one.
  m_size += bytes.size();
  return ref;
}

bool CDetailsSpool::Get(const CDetailsRef& ref, CFileDetails& details) const {
  details.hunks.clear();
  details.gap = ref.gap;
  // No bytes stand behind this ref; the gap copied from it tells why.
  if (ref.size == 0) return false;
  details.gap = DetailsGap::ReadBack;
  if (m_fd < 0) {
    // Put may reallocate m_memory, so the lock is held until Deserialize has finished with the
    // view into it. The file branch needs no lock: pread carries its own offset, and Put writes
    // only from m_size on, past every record already returned.
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (ref.offset + ref.size > m_memory.size()) return false;
    return Deserialize(std::string_view(m_memory).substr(ref.offset, ref.size), details);
  }
  std::string bytes(ref.size, '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(m_fd, bytes.data() + done, bytes.size() - done,
                            static_cast<off_t>(ref.offset + done));
    // A result of 0 means the file ends before the record does, which fails like a read error.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return Deserialize(bytes, details);
}
