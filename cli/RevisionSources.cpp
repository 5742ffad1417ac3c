#include "cli/RevisionSources.h"

#include "platform/FolderSource.h"
#include "platform/GitSource.h"

bool MakeRevisionSources(const CliOptions& options, std::unique_ptr<ISource>& newSource,
                         std::unique_ptr<ISource>& oldSource, std::string& error) {
  if (!options.diff) {
    newSource = CGitSource::Open(options.revision, options.folder, error);
    return newSource != nullptr;
  }
  oldSource = CGitSource::Open(options.oldRevision, options.oldFolder, error);
  if (oldSource == nullptr) return false;
  if (options.newRevision.empty()) {
    newSource = std::make_unique<CFolderSource>(options.folder);
    return true;
  }
  newSource = CGitSource::Open(options.newRevision, options.folder, error);
  return newSource != nullptr;
}
