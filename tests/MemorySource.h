// A source that is no folder: files held in memory by their paths relative
// to a made-up root, so that a test shows that searching, counting and
// comparing read only what the source gives (nothing here exists on disk).
#pragma once

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "platform/Source.h"

class CMemorySource : public ISource {
 public:
  explicit CMemorySource(std::string root) : m_root(std::move(root)) {}

  // Adds the file `relative` ("sub/a.c"); without bytes it cannot be read (EACCES).
  void Add(const std::string& relative, std::optional<std::string> bytes) {
    m_files[relative] = std::move(bytes);
  }
  // Reports the folder `relative` as unreadable (EACCES) when listing.
  void Unreadable(const std::string& relative) { m_unreadable.push_back(relative); }

  const std::string& Root() const override { return m_root; }
  ISearchHost::Signal List(ISearchHost& host, const std::function<void(CSourceEntry&)>& take,
                           CSearchErrors& errors) const override;
  std::unique_ptr<ISourceOpener> NewOpener() const override;

  // How many times any reader went back to the start.
  mutable std::atomic<int> m_rewinds{0};

 private:
  std::string m_root;
  std::map<std::string, std::optional<std::string>> m_files;  // in name order
  std::vector<std::string> m_unreadable;
};
