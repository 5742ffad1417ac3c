// The sources of `--rev`: a folder's tree in revisions of its git repository.
#pragma once

#include <memory>
#include <string>

#include "cli/CliOptions.h"
#include "platform/Source.h"

// Makes the sources `options` name with --rev: for a count, NEW is the
// revision's tree; for a comparison, OLD is revision A's tree and NEW is
// revision B's, or the folder on disk. False with a one-line reason in
// `error` (the folder in no repository, an unknown revision, one that names
// no commit).
bool MakeRevisionSources(const CliOptions& options, std::unique_ptr<ISource>& newSource,
                         std::unique_ptr<ISource>& oldSource, std::string& error);
