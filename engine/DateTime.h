// Date-times as the report needs them: OLE Automation dates (days since
// 1899-12-30 plus the time of day as a fraction) with a validity status.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

struct DateTimeValue {
  enum Status : int32_t { Valid = 0, Invalid = 1, Null = 2 };

  double value = 0.0;
  Status status = Valid;

  // Converts seconds since 1970-01-01 00:00 UTC to local time, in whole
  // seconds; invalid when the conversion fails or the year lies outside 100
  // to 9999. The same value as FromText(FormatFileTime(t)).
  static DateTimeValue FromTime(int64_t t);
  // Reads "YYYY/MM/DD HH:MM:SS" (seconds optional); invalid when the text is
  // not such a date-time or lies outside the years 100 to 9999.
  static DateTimeValue FromText(std::u16string_view text);
  // Builds a value from calendar fields; invalid when they are out of range.
  static DateTimeValue FromFields(int year, int month, int day, int hour, int minute, int second);

  // Breaks a valid value into calendar fields, rounded to the second.
  // Returns false when it lies outside the years 100 to 9999.
  bool ToFields(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

  // The date serial a spreadsheet shows as this value, rounded to the second
  // as ToFields: days since 1899-12-31 (1900-01-01 is 1), one more from
  // 1900-03-01 on, as spreadsheets count a 29 February 1900 that never was.
  // Returns false for an invalid value and for one before 1900-01-01, which
  // no serial shows.
  bool ToSheetSerial(double& serial) const;

  bool operator==(const DateTimeValue&) const = default;
};

// "%Y/%m/%d %H:%M:%S" for a valid value, "Invalid DateTime" for an invalid one
// or one that cannot be broken into calendar fields, empty for a null one.
std::u16string FormatDateTime(const DateTimeValue& dt);

// Formats seconds since the epoch as local time with "%Y/%m/%d %H:%M:%S";
// empty when the time cannot be converted or formatted.
std::u16string FormatFileTime(int64_t t);

// Plain ASCII text to UTF-16 (digits, separators and the like).
std::u16string AsciiToU16(std::string_view s);
