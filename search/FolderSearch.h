// The target file search.
//
// The search lists a source (platform/Source.h: a folder on disk, as the
// user chose it) and makes every entry whose extension belongs to a language
// of the job's selection a CItemFile appended to the found-file list, which the counting
// worker then works through. How the source walks its folders, in which
// order and what it could not read, is the source's: the search hands its
// host and its error record on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ItemFile.h"
#include "engine/LanguageSelection.h"
#include "platform/Source.h"
#include "search/ExcludePatterns.h"

// The short text of why a folder could not be read, in Japanese for the
// usual reasons and the C library's text for the rest.
std::u16string FolderErrorText(int error);

class CFolderSearch {
 public:
  // Lists `source`, appending a record to `found` for every file of a
  // language in `languages` and noting in `errors` every folder that could not be read.
  // A file or folder that `patterns` (when given) leaves out goes into the
  // errors' excluded list instead, a folder once and without walking it; a
  // file that would not have been taken anyway is not listed.
  // Returns how the walk ended: None when done, else the signal that ended it.
  static ISearchHost::Signal Search(const ISource& source, ISearchHost& host,
                                    CItemFileList& found, CSearchErrors& errors,
                                    const CLanguageSelection& languages,
                                    const CExcludePatterns* patterns = nullptr);
  // The same for the folder `folder` (a native path, taken as typed; see
  // CFolderSource).
  static ISearchHost::Signal Search(const std::string& folder, ISearchHost& host,
                                    CItemFileList& found, CSearchErrors& errors,
                                    const CLanguageSelection& languages);
};
