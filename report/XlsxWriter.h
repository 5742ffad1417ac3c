// The workbook writer of result tables: each table becomes a sheet (and its
// continuation sheets) as TableSheets.h lays it out on CExcelControl, its
// rows handed to the workbook as they are laid out, so no sheet is held in
// memory.
#pragma once

#include <memory>

#include "diff/DiffCounter.h"
#include "engine/ItemFile.h"
#include "report/ExcelControl.h"
#include "report/ReportTable.h"
#include "report/ReportWriter.h"

// Writes `table` as sheets after the last sheet: its headings and rows, a
// totals row of SUM formulas under the columns from its first Count column to
// its last (so a table keeps its Count columns side by side), the date-time and
// count formats, the grid, frozen headings and fitted columns. Numbers and
// date-times stay numbers; a date-time a spreadsheet cannot show stays
// text; an empty cell stays empty, whatever its mark.
void WriteTableSheets(CExcelControl& excel, const CReportTable& table);

// The count workbook's sheets of `files` (CountTable), after the last sheet.
void BuildReport(CExcelControl& excel, const CItemFileList& files);
// The comparison workbook's sheets: the diff sheets of `entries`, then NEW's
// count sheets of `newFiles` exactly as BuildReport makes them. When NEW has
// no files its count sheet is still there, with the heading and a totals row
// of zeros, so that a comparison's workbook always has the same sheets.
void BuildDiffReport(CExcelControl& excel, const CDiffFileList& entries, const CItemFileList& newFiles);
// The sheet "条件" of `run` after the last sheet: a heading row (項目, 内容),
// then a label and its value per row (RecordRows), with the grid, the frozen
// heading and fitted columns of the other sheets.
void WriteRecordSheet(CExcelControl& excel, const CRunRecord& run);

class CXlsxWriter : public IReportWriter {
 public:
  explicit CXlsxWriter(const CReportWriterSettings& settings);

  std::u16string Extension() const override;
  std::u16string FileFilter() const override;
  bool Begin(const std::string& path) override;
  void Write(const CReportTable& table) override;
  void WriteSummary(const CSummary& summary) override;
  void WriteRecord(const CRunRecord& run) override;
  bool Save() override;
  const std::string& LastError() const override;

 private:
  CExcelControl m_excel;
};
