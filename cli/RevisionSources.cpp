/*
 * Makes the sources for a count or a comparison from the options, with one failure record shared
 * by the requests.
 */
#include "cli/RevisionSources.h"

#include "job/SourceRequest.h"

bool MakeRevisionSources(const CliOptions& options, std::unique_ptr<ISource>& newSource,
                         std::unique_ptr<ISource>& oldSource, std::string& error) {
  CSourceFailure failure;
  const auto make = [&failure](const std::string& folder, const std::string& revision) {
    return MakeRequestedSource({folder, revision}, /*probe=*/false, failure);
  };
  if (!options.diff) {
    newSource = make(options.folder, options.revision);
  } else {
    // The caller passes newSource empty: when OLD fails it stays untouched, and its null is what
    // reports the failure.
    oldSource = make(options.oldFolder, options.oldRevision);
    // A comparison against the files on disk makes NEW the folder as typed.
    if (oldSource != nullptr) newSource = make(options.folder, options.newRevision);
  }
  if (newSource == nullptr) error = failure.m_reason;
  return newSource != nullptr;
}
