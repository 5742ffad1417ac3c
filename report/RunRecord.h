// The record of a run: the program's version, when the run started and
// ended, what each source is and the settings that change a number; enough
// for another person to count the same files and get the same numbers. The
// JSON writes it as "sources" and "run", the workbook as the sheet "条件",
// and each sheet's printed header names the sources its rows come from.
//
// The settings are a list, so that an option that changes a number is one
// more entry: its JSON member under "run" and its rows on the sheet
// (CJobPipeline::RunRecord makes the list).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Source.h"
#include "report/ReportTable.h"

// A value of the JSON's "run": null, a text, a number, a flag, a list or an
// object of such values.
struct CRecordValue {
  enum Kind : uint8_t { Null, Text, Number, Flag, List, Object };
  Kind kind = Null;
  std::u16string text;
  uint64_t number = 0;
  bool flag = false;
  std::vector<std::string> keys;    // an Object's member names, one per item
  std::vector<CRecordValue> items;  // a List's items, or an Object's values

  static CRecordValue MakeText(std::u16string t) {
    CRecordValue v;
    v.kind = Text;
    v.text = std::move(t);
    return v;
  }
  static CRecordValue MakeNumber(uint64_t n) {
    CRecordValue v;
    v.kind = Number;
    v.number = n;
    return v;
  }
  static CRecordValue MakeFlag(bool f) {
    CRecordValue v;
    v.kind = Flag;
    v.flag = f;
    return v;
  }
};

// One setting: the member `key` of the JSON's "run", and its rows on the
// sheet (a label and a text each).
struct CRunSetting {
  std::string key;
  CRecordValue value;
  std::vector<std::pair<std::u16string, std::u16string>> rows;
};

// A source of the run and its part in it.
struct CRunSource {
  enum class Side : uint8_t { Only, Old, New };  // a count's one source, a comparison's OLD or NEW
  Side side = Side::Only;
  CSourceIdentity identity;
};

struct CRunRecord {
  std::u16string version;
  int64_t started = 0, ended = 0;  // seconds since the epoch
  std::vector<CRunSource> sources;  // a count's one source, or a comparison's OLD then NEW
  std::vector<CRunSetting> settings;
};

// Local time in ISO 8601 with its offset from UTC: "2026-12-15T23:40:05+09:00".
std::u16string IsoTime(int64_t t);
// The sheet's word for a side: "対象", "旧", "新".
std::u16string_view SideLabel(CRunSource::Side side);
// A source on one line: its path; an archive's with its SHA-256; a
// revision's folder, the revision and its commit.
std::u16string SourceLine(const CSourceIdentity& identity);
// The printed header that names `sources`: one line "side: SourceLine" per
// source, as the header's own codes need it ("&" doubled, a line feed
// between lines), each path cut in the middle so that the whole header
// stays within `limit` characters (UTF-16 units). Empty without sources.
std::string PageHeader(std::span<const CRunSource> sources, size_t limit = 255);

// One row of the sheet "条件": a label and its value (a text, or a number).
struct CRecordRow {
  std::u16string label;
  CTableCell value;
};
// The rows of `run`, in order: version, times, each source's identity, then
// each setting's rows.
std::vector<CRecordRow> RecordRows(const CRunRecord& run);
