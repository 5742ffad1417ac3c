// What the job's report stage writes a result file through: any writer of
// result tables (ReportTable.h) into a file. The workbook writer
// (XlsxWriter.h) is the one there is.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "report/ReportTable.h"
#include "report/RunRecord.h"
#include "report/Summary.h"

class IReportWriter {
 public:
  virtual ~IReportWriter() = default;

  // The extension of the files it writes ("xlsx"), and the save dialog's
  // filter for them ("Excel(*.xlsx)|*.xlsx||").
  virtual std::u16string Extension() const = 0;
  virtual std::u16string FileFilter() const = 0;

  // Starts the file that Save() puts at `path`. Returns false when it
  // cannot, with LastError().
  virtual bool Begin(const std::string& path) = 0;
  // Writes `table` after the tables written before it, each row handed on
  // as it is laid out.
  virtual void Write(const CReportTable& table) = 0;
  // Writes the summary of the tables written (Summary.h) after them.
  virtual void WriteSummary(const CSummary& summary) = 0;
  // Writes the record of the run after the tables.
  virtual void WriteRecord(const CRunRecord& run) = 0;
  // Finishes the file and puts it at the target whole, or leaves the target
  // as it was and returns false, with LastError() naming the target.
  virtual bool Save() = 0;
  virtual const std::string& LastError() const = 0;
};

// How the report stage sets up its writer.
struct CReportWriterSettings {
  int32_t rows = 0, columns = 0;  // a smaller sheet (tests); 0 for the format's own size
  // Once either is set, a save in progress stops and fails, leaving the
  // target as it was.
  const std::atomic<bool>* cancel = nullptr;
  const std::atomic<bool>* alsoCancel = nullptr;
  bool quiet = false;  // the writer library's own messages stay off standard error
};
