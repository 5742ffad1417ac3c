// One side of a job as a user names it, and the source made of it: a folder
// or an archive file as typed, or the tree of a revision of the git
// repository that holds a folder. Both programs make their sources here,
// before the job starts, so that a revision that does not exist or a folder
// in no repository is an error of its own rather than an empty search.
#pragma once

#include <memory>
#include <string>

#include "platform/Source.h"

struct CSourceRequest {
  std::string m_path;      // a folder or an archive file, native bytes as typed
  std::string m_revision;  // a revision of the repository holding m_path; empty: the files on disk
};

// Why a source cannot be had, in each program's words.
struct CSourceFailure {
  std::string m_reason;      // velmora-cli's line after "velmora-cli: " (UTF-8)
  std::u16string m_message;  // the dialog's, naming the path or the revision
};

// Makes the source `request` names: the revision's tree at the folder
// (CGitSource), else the archive or the folder (MakeSource). With `probe`, a
// folder or an archive is opened too (ISource::Probe), so that one that is
// missing or cannot be read fails here instead of in the search. Null, with
// `failure` filled, when the source cannot be had.
std::unique_ptr<ISource> MakeRequestedSource(const CSourceRequest& request, bool probe,
                                             CSourceFailure& failure);

// The dialog's text for a folder or an archive whose root cannot be read:
// "フォルダーがありません: PATH", or the reason and the path.
std::u16string SourceErrorText(const std::string& path, int error);
