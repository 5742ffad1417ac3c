#include "report/Excel.h"

bool CExcel::Start(const CItemFileList& files, const CMessagePoster& notify, IPrompt& prompt) {
  auto* job = new ReportJob{&files, notify, &prompt, this};
  BeginThread([job] { ReportThreadProc(job); });
  return true;
}

void CExcel::ReportThreadProc(ReportJob* j) {
  std::unique_ptr<ReportJob> job(j);
  job->notify.Post(WM_EXCEL_START);
  // The workbook itself is not written yet: the stage ends at once.
  job->owner->EndNormally();
  job->notify.Post(WM_EXCEL_END);
}
