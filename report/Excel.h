// The report worker: turns the counted found-file list into the workbook.
#pragma once

#include <memory>
#include <vector>

#include "engine/ItemFile.h"
#include "platform/Messages.h"
#include "platform/Worker.h"

using CItemFileList = std::vector<std::unique_ptr<CItemFile>>;

class CExcel;

// The record handed to the report thread, which deletes it at every end.
struct ReportJob {
  const CItemFileList* files = nullptr;
  CMessagePoster notify;
  IPrompt* prompt = nullptr;
  CExcel* owner = nullptr;
};

class CExcel : public CWorkerBase {
 public:
  // Starts the report over `files`. Always returns true.
  bool Start(const CItemFileList& files, const CMessagePoster& notify, IPrompt& prompt);
  // The thread body. Deletes `job`.
  static void ReportThreadProc(ReportJob* job);
};
