#include "report/DiffLayout.h"

#include "report/ReportLayout.h"

void BuildDiffReport(CExcelControl& excel, const CDiffFileList& entries, const CItemFileList& newFiles) {
  (void)entries;
  if (!newFiles.empty()) BuildReport(excel, newFiles);
}
