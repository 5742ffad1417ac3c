/*
 * Lists and reads files kept in a map, as a folder on disk would be. Listing builds each id from
 * the root, a slash and the relative name; an opener strips that same prefix to find the bytes
 * again and points its single reader at them. Nothing is copied: openers refer to the source's map
 * and rewind counter, so the source must outlive them.
 */
#include "tests/MemorySource.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

class CMemoryReader : public ISourceReader {
 public:
  CMemoryReader(const std::string* bytes, std::atomic<int>& rewinds)
      : m_bytes(bytes), m_rewinds(rewinds) {}
  uint64_t Size() const override { return m_bytes != nullptr ? m_bytes->size() : 0; }
  int64_t ModifiedTime() const override { return 1700000000; }
  int64_t ReadAll(uint8_t* buffer, size_t n) override {
    if (m_bytes == nullptr) return -1;
    // m_at never exceeds the size, so the subtraction cannot wrap. With 10 bytes, m_at 7 and n 5,
    // this takes 3, and the next call returns 0 for the end.
    const size_t take = std::min(n, m_bytes->size() - m_at);
    std::memcpy(buffer, m_bytes->data() + m_at, take);
    m_at += take;
    return static_cast<int64_t>(take);
  }
  bool Rewind() override {
    ++m_rewinds;
    m_at = 0;
    return true;
  }
  void Close() override { m_bytes = nullptr; }
  ReadFailure LastFailure() const override { return m_failure; }
  int Error() const override { return m_error; }

  const std::string* m_bytes;
  size_t m_at = 0;
  ReadFailure m_failure = ReadFailure::None;
  int m_error = 0;
  std::atomic<int>& m_rewinds;
};

class CMemoryOpener : public ISourceOpener {
 public:
  CMemoryOpener(const std::string& prefix,
                const std::map<std::string, std::optional<std::string>>& files,
                std::atomic<int>& rewinds)
      : m_prefix(prefix), m_files(files), m_reader(nullptr, rewinds) {}
  bool Open(const std::string& id, Lock) override {
    // The reader is reused, so all that the previous file left is cleared first, its failure
    // included.
    m_reader.m_bytes = nullptr;
    m_reader.m_at = 0;
    m_reader.m_failure = ReadFailure::None;
    m_reader.m_error = 0;
    // Comparing the prefix first also keeps substr from throwing on an id shorter than it. With
    // root "mem:", "mem:/t.c" looks up "t.c".
    const auto found = id.compare(0, m_prefix.size(), m_prefix) == 0
                           ? m_files.find(id.substr(m_prefix.size()))
                           : m_files.end();
    if (found == m_files.end() || !found->second) {
      m_reader.m_failure = ReadFailure::Open;
      m_reader.m_error = found == m_files.end() ? ENOENT : EACCES;
      return false;
    }
    m_reader.m_bytes = &*found->second;
    return true;
  }
  ISourceReader& Reader() override { return m_reader; }
  void Forget() override {}

 private:
  std::string m_prefix;
  const std::map<std::string, std::optional<std::string>>& m_files;
  CMemoryReader m_reader;
};

}  // namespace

ISearchHost::Signal CMemorySource::List(ISearchHost& host,
                                        const std::function<void(CSourceEntry&)>& take,
                                        CSearchErrors& errors) const {
  const std::string prefix = m_root + "/";
  for (const std::string& folder : m_unreadable) {
    errors.m_skippedFolders.push_back({prefix + folder, EACCES});
  }
  // -1 means not asked yet: the host is asked at most once, at the first name with a slash, and
  // its answer holds for the rest.
  int subfolders = -1;
  for (const auto& [relative, bytes] : m_files) {
    if (const ISearchHost::Signal signal = host.Poll(); signal != ISearchHost::Signal::None) {
      return signal;
    }
    if (relative.find('/') != std::string::npos) {
      if (subfolders < 0) subfolders = host.AskSubfolders() ? 1 : 0;
      if (subfolders == 0) continue;
    }
    CSourceEntry entry;
    entry.m_id = prefix + relative;
    entry.m_rootLength = prefix.size();
    // A file without bytes is still listed, with its size unknown; the refusal comes only when it
    // is opened.
    entry.m_size = bytes ? static_cast<int64_t>(bytes->size()) : CSourceEntry::kUnknown;
    entry.m_kind = SourceEntryKind::File;
    take(entry);
  }
  host.FolderDone();
  return ISearchHost::Signal::None;
}

std::unique_ptr<ISourceOpener> CMemorySource::NewOpener() const {
  return std::make_unique<CMemoryOpener>(m_root + "/", m_files, m_rewinds);
}
