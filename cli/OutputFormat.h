// What velmora-cli prints on standard output: an aligned table, JSON or CSV,
// all in UTF-8, records in found order.
#pragma once

#include <ostream>

#include "cli/CliOptions.h"
#include "report/Excel.h"

void WriteTable(std::ostream& out, const CItemFileList& files);
void WriteJson(std::ostream& out, const CItemFileList& files);
void WriteCsv(std::ostream& out, const CItemFileList& files);
void WriteOutput(std::ostream& out, CliOptions::Format format, const CItemFileList& files);
