// What velmora-cli prints on standard output: an aligned table, JSON or CSV,
// all in UTF-8, records in found order.
#pragma once

#include <ostream>

#include "cli/CliOptions.h"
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
