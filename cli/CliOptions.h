// The command line of velmora-cli: `velmora-cli [OPTIONS] FOLDER` and
// `velmora-cli diff [OPTIONS] OLD NEW`, each also with `--rev` (a revision of
// a git repository as a source), read with CLI11. The same option
// table makes the --help texts, and the manual page is made from --help.
#pragma once

#include <string>
#include <vector>

#include "engine/LanguageSelection.h"

struct CliOptions {
  enum class Format { Table, Json, Csv, Summary, Markdown };

  bool subfolders = true;
  std::vector<std::u16string> languages = CLanguageSelection::AtStart().Keys();  // registry keys
  Format format = Format::Table;
  std::string output;  // the workbook path; empty: no workbook
  bool quiet = false;
  unsigned jobs = 0;  // counting threads; 0: one per processor online
  bool help = false;
  bool version = false;
  std::string folder;  // native bytes, as given; NEW of a comparison
  // `velmora-cli diff … OLD NEW`: a comparison of OLD (this folder) and NEW.
  bool diff = false;
  std::string oldFolder;
  // --rev: count `revision` of the repository that holds `folder`; in a
  // comparison ("A..B" or "A") OLD is revision A and NEW revision B, or the
  // folder on disk when `newRevision` is empty. Both are at `folder`, and
  // `oldFolder` is the same folder.
  std::string revision;  // as given; empty: no --rev
  std::string oldRevision;
  std::string newRevision;
  // --exclude PATTERN and --exclude-from FILE, in the order given (a later
  // pattern wins): `file` says which the text is.
  struct Exclude {
    bool file = false;
    std::string text;
  };
  std::vector<Exclude> excludes;
  bool excludeGenerated = false;  // --generated exclude
  // diff: --moves on|off and --move-similarity N (percent).
  bool moves = true;
  unsigned moveSimilarity = 50;
  bool details = false;  // diff: --details, which lines each modified file's steps were counted on
  unsigned summaryDepth = 1;  // --summary-depth: the summary's folders this deep below FOLDER
  bool files = false;         // --files: the Markdown has the file rows too
  bool changedOnly = false;   // diff --changed-only: unchanged files hidden, still in the totals
};

// Reads argv[1..]. Returns false with a one-line reason in `error` on a
// usage error.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The text of `velmora-cli --help`, or of `velmora-cli diff --help`.
std::string CliHelp(bool diff);
