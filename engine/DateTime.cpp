/*
 * Converts date-times between calendar fields, OLE day numbers, Unix times, text and spreadsheet
 * serials. Calendar fields are the hub: FromTime and FromText reduce their input to fields, which
 * FromFields validates and turns into a value, while FormatDateTime and ToSheetSerial go back
 * through ToFields. Both directions count days from 1970 and shift them by kOleEpochDays. Every
 * invalid result built here carries the value 0.0, so two of them compare equal.
 */
#include "engine/DateTime.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, which puts the leap day last and lets one formula give the day
  // of the year. For 1899-12-30, era is 4, yoe 299, doy 304 and doe 109511, so the result is
  // -25569.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil. mp counts months from March, so 10 and 11 are January and February,
// which belong to the next calendar year.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// OLE day 0 is 1899-12-30.
const int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

// The OLE range: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kOleMin = -657434.0;
// Exclusive bound: this is 10000-01-01, so any time on the last day still passes.
constexpr double kOleMax = 2958466.0;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Needs m from 1 to 12, as it indexes the table; FromFields tests the month first.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

DateTimeValue DateTimeValue::FromFields(int year, int month, int day, int hour, int minute,
                                        int second) {
  DateTimeValue dt;
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    dt.status = Invalid;
    return dt;
  }
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                       kOleEpochDays;
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the fraction still counts forward from midnight, so it is
  // stored with the sign of the day.
  dt.value = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
  return dt;
}

bool DateTimeValue::ToFields(int& year, int& month, int& day, int& hour, int& minute,
                             int& second) const {
  // Must precede the cast to int64_t, which is undefined for NaN or a huge double.
  if (!(value >= kOleMin && value < kOleMax)) return false;  // also rejects NaN
  // Truncating toward zero leaves the time of day as the distance from the whole day on both sides
  // of the epoch: -1.25 gives day -1 and 21600 seconds, 1899-12-29 06:00.
  const double whole = std::trunc(value);
  // Seconds of the day, rounded to the nearest second.
  int64_t seconds = std::llround(std::fabs(value - whole) * 86400.0);
  int64_t days = static_cast<int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days + kOleEpochDays, year, month, day);
  // Rounding can carry 9999-12-31 into year 10000. The date outputs are already overwritten by
  // then, so callers must ignore them on false.
  if (year < 100 || year > 9999) return false;
  hour = static_cast<int>(seconds / 3600);
  minute = static_cast<int>(seconds / 60 % 60);
  second = static_cast<int>(seconds % 60);
  return true;
}

bool DateTimeValue::ToSheetSerial(double& serial) const {
  int y, mo, d, h, mi, s;
  // The year is tested after rounding, so 1.999999 counts as 1900-01-01 and gives serial 1.
  if (status != Valid || !ToFields(y, mo, d, h, mi, s) || y < 1900) return false;
  // From 1900-03-01 on, the OLE date (day 0 is 1899-12-30) is the serial.
  serial = FromFields(y, mo, d, h, mi, s).value;
  // 1900-02-28 goes from 60 to 59 while 1900-03-01 stays 61, leaving 60 unused.
  if (y == 1900 && mo <= 2) serial -= 1.0;
  return true;
}

DateTimeValue DateTimeValue::FromTime(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  if (localtime_r(&tt, &tm) == nullptr) return DateTimeValue{0.0, Invalid};
  // tm_year + 1900 overflows an int for times near the end of what tm holds.
  const int64_t year = int64_t{tm.tm_year} + 1900;
  if (year < 100 || year > 9999) return DateTimeValue{0.0, Invalid};
  return FromFields(static_cast<int>(year), tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec);
}

DateTimeValue DateTimeValue::FromText(std::u16string_view text) {
  // Reads an unsigned decimal field of 1 to `maxDigits` digits.
  size_t i = 0;
  // A digit beyond the limit stays unread and fails the next expect or the final length check.
  auto number = [&](int maxDigits, int& out) {
    int digits = 0;
    out = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < maxDigits) {
      out = out * 10 + (text[i] - u'0');
      ++i;
      ++digits;
    }
    return digits > 0;
  };
  auto expect = [&](char16_t c) {
    if (i < text.size() && text[i] == c) {
      ++i;
      return true;
    }
    return false;
  };
  const DateTimeValue invalid{0.0, Invalid};
  int y, mo, d, h = 0, mi = 0, s = 0;
  if (!number(5, y) || !expect(u'/') || !number(2, mo) || !expect(u'/') || !number(2, d)) {
    return invalid;
  }
  // A date alone means midnight, from the zeros set above; once anything follows it, hour and
  // minute are required.
  if (i < text.size()) {
    if (!expect(u' ') || !number(2, h) || !expect(u':') || !number(2, mi)) return invalid;
    if (i < text.size() && (!expect(u':') || !number(2, s))) return invalid;
  }
  if (i != text.size()) return invalid;
  return FromFields(y, mo, d, h, mi, s);
}

// Widens char by char, so bytes from 80 up would not decode properly, and may sign-extend where
// char is signed.
std::u16string AsciiToU16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string FormatDateTime(const DateTimeValue& dt) {
  if (dt.status == DateTimeValue::Null) return {};
  int y, mo, d, h, mi, s;
  if (dt.status != DateTimeValue::Valid || !dt.ToFields(y, mo, d, h, mi, s)) {
    return u"Invalid DateTime";
  }
  char buf[32];
  // ToFields keeps the year to four digits, so the text is always 19 characters.
  snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return AsciiToU16(buf);
}

std::u16string FormatFileTime(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  if (localtime_r(&tt, &tm) == nullptr) return {};
  char buf[128];
  // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so the length
  // comes from n, not from a terminator.
  const size_t n = strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return AsciiToU16(std::string_view(buf, n));
}
