// The messages of a job's three workers, in the order a job sees them.
//
// Numbers are the user-message base 0x0400 plus an offset per worker; wParam
// and lParam carry what each message says below.
#pragma once

#include <cstdint>

enum : uint32_t {
  WM_STEPCOUNT_FILE = 1124,      // a file is taken: wParam percent done before it, lParam its CItemFile*
  WM_STEPCOUNT_PROGRESS = 1125,  // a file is done: wParam percent done after it, lParam its CItemFile*
  WM_STEPCOUNT_END = 1126,       // every file is counted
  WM_FILESEARCH_FOLDER = 1225,   // a folder has been searched
  WM_FILESEARCH_END = 1226,      // the found-file list is complete
  WM_EXCEL_START = 1324,         // the report has begun
  WM_EXCEL_END = 1325,           // the report was saved or cancelled
  WM_EXCEL_FAILED = 1326,        // the workbook could not be written
  WM_EXCEL_PROGRESS = 1327,      // rows laid out: wParam percent of every sheet's rows
};
