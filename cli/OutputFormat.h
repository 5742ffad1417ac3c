// What velmora-cli prints on standard output: an aligned table, JSON or CSV,
// all in UTF-8, records in found order.
#pragma once

#include <ostream>

#include "cli/CliOptions.h"
#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"
#include "search/FolderSearch.h"

// A name as a terminal may show it: control characters (C0, DEL, C1) are
// written as escapes ("\n", "\t", "\r", "\x1b"), so a name can neither move
// the cursor, set the title or clear the screen, nor break a table row.
std::u16string TerminalSafe(std::u16string_view text);

// A file that was not counted has "(未カウント: reason)" as its encoding in
// the table and the CSV, and its reason in the JSON, which also lists the
// folders that could not be read.
void WriteTable(std::ostream& out, const CItemFileList& files);
void WriteJson(std::ostream& out, const CItemFileList& files,
               const CSkippedFolderList& skipped = {});
void WriteCsv(std::ostream& out, const CItemFileList& files);
void WriteOutput(std::ostream& out, CliOptions::Format format, const CItemFileList& files,
                 const CSkippedFolderList& skipped = {});

// A comparison's entries, in the same three formats. JSON: "files" (each
// with its relative "path", "folder", "file", "language", "status", "old" and
// "new" as a count's file objects or null, "steps" {added, changed, deleted}
// or null when a side could not be counted, "bounded"), "skipped_folders"
// and "totals" (files per status, steps, both sides' effective lines).
void WriteDiffTable(std::ostream& out, const CDiffFileList& entries);
void WriteDiffJson(std::ostream& out, const CDiffFileList& entries,
                   const CSkippedFolderList& skipped = {});
void WriteDiffCsv(std::ostream& out, const CDiffFileList& entries);
void WriteDiffOutput(std::ostream& out, CliOptions::Format format, const CDiffFileList& entries,
                     const CSkippedFolderList& skipped = {});
