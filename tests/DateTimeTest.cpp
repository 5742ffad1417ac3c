#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "engine/DateTime.h"

namespace {

TEST(DateTimeTest, FieldsRoundTripThroughOleDates) {
  const struct {
    int y, mo, d, h, mi, s;
    double ole;
  } cases[] = {
      {1899, 12, 30, 0, 0, 0, 0.0},
      {1900, 1, 1, 0, 0, 0, 2.0},
      {2014, 3, 9, 17, 5, 42, 41707.712291666667},
      {1899, 12, 29, 6, 0, 0, -1.25},
      {100, 1, 1, 0, 0, 0, -657434.0},
      {9999, 12, 31, 23, 59, 59, 2958465.999988426},
  };
  for (const auto& c : cases) {
    const DateTimeValue dt = DateTimeValue::FromFields(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_EQ(dt.status, DateTimeValue::Valid);
    EXPECT_NEAR(dt.value, c.ole, 1e-9);
    int y, mo, d, h, mi, s;
    ASSERT_TRUE(dt.ToFields(y, mo, d, h, mi, s));
    EXPECT_EQ((std::array{y, mo, d, h, mi, s}), (std::array{c.y, c.mo, c.d, c.h, c.mi, c.s}));
  }
}

// Sheet serials count 1900-01-01 as 1 and hold a 29 February 1900, so they
// are one less than OLE dates before 1900-03-01; before 1900-01-01 there are none.
TEST(DateTimeTest, SheetSerials) {
  const struct {
    DateTimeValue value;
    bool ok;
    double serial;
  } cases[] = {
      {DateTimeValue::FromFields(1900, 1, 1, 0, 0, 0), true, 1.0},
      {DateTimeValue::FromFields(1900, 2, 28, 12, 0, 0), true, 59.5},
      {DateTimeValue::FromFields(1900, 3, 1, 0, 0, 0), true, 61.0},
      {DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42), true, 41707.712291666667},
      {DateTimeValue{1.99999999, DateTimeValue::Valid}, true, 1.0},  // rounds up to 1900-01-01
      {DateTimeValue::FromFields(1899, 12, 31, 23, 59, 59), false, 0.0},
      {DateTimeValue::FromFields(1899, 12, 30, 0, 0, 0), false, 0.0},
      {DateTimeValue::FromFields(100, 1, 1, 0, 0, 0), false, 0.0},
      {DateTimeValue{41707.5, DateTimeValue::Invalid}, false, 0.0},
  };
  for (const auto& c : cases) {
    double serial = 0.0;
    EXPECT_EQ(c.value.ToSheetSerial(serial), c.ok) << c.value.value;
    if (c.ok) {
      EXPECT_NEAR(serial, c.serial, 1e-9) << c.value.value;
    }
  }
}

TEST(DateTimeTest, FormatAndParse) {
  EXPECT_EQ(FormatDateTime(DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42)), u"2014/03/09 17:05:42");
  EXPECT_EQ(FormatDateTime(DateTimeValue{0.0, DateTimeValue::Invalid}), u"Invalid DateTime");
  EXPECT_EQ(FormatDateTime(DateTimeValue{0.0, DateTimeValue::Null}), u"");
  EXPECT_EQ(FormatDateTime(DateTimeValue{1e9, DateTimeValue::Valid}), u"Invalid DateTime");
  EXPECT_EQ(DateTimeValue::FromText(u"2014/03/09 17:05:42"),
            DateTimeValue::FromFields(2014, 3, 9, 17, 5, 42));
  EXPECT_EQ(DateTimeValue::FromText(u"2014/3/9"), DateTimeValue::FromFields(2014, 3, 9, 0, 0, 0));
  for (const char16_t* bad : {u"", u"2014/02/30 00:00:00", u"2014/03/09 24:00:00", u"x",
                              u"2014/03/09 17:05:42 ", u"10000/01/01 00:00:00"}) {
    EXPECT_EQ(DateTimeValue::FromText(bad).status, DateTimeValue::Invalid);
  }
}

TEST(DateTimeTest, FileTimesAreLocalAndDropFractions) {
  setenv("TZ", "JST-9", 1);
  tzset();
  // 2014-03-09 17:05:42 in Tokyo is 08:05:42 UTC.
  const int64_t t = 1394352342;
  EXPECT_EQ(FormatFileTime(t), u"2014/03/09 17:05:42");
  EXPECT_EQ(FormatDateTime(DateTimeValue::FromTime(t)), u"2014/03/09 17:05:42");
  EXPECT_EQ(FormatDateTime(DateTimeValue::FromText(FormatFileTime(t))), u"2014/03/09 17:05:42");
  unsetenv("TZ");
  tzset();
}

// A file's modified time goes straight from its seconds to a value: that
// gives what its text form reads back as, in zones with and without summer
// time, at the changes, before 1900, and where the year leaves the range
// a value holds or the range of an int.
TEST(DateTimeTest, FileTimeFromSecondsEqualsItsTextReadBack) {
  const char* const zones[] = {
      "UTC0",
      "EST5EDT,M3.2.0,M11.1.0",            // summer time 2014-03-09 07:00 to 11-02 06:00 UTC
      "LHST-10:30LHDT-11,M10.1.0,M4.1.0",  // a half-hour change, 2014-10-04 15:30 UTC
      "Europe/Amsterdam",                  // with tzdata: offsets of odd seconds before 1937
  };
  const struct {
    int64_t t;
    bool validInUtc;
  } times[] = {
      {0, true},
      {1394348399, true},
      {1394348400, true},
      {1394348401, true},
      {1414907999, true},
      {1414908000, true},
      {1414911599, true},
      {1414911600, true},
      {1412436599, true},
      {1412436600, true},
      {2147483647, true},
      {2147483648, true},
      {-1, true},
      {-2208988800, true},          // 1900-01-01 00:00:00
      {-2209032000, true},          // 1899-12-31 12:00:00
      {-2203891200, true},          // 1900-03-01 00:00:00
      {-1830384233, true},          // 1911-12-31 23:56:07 UTC, 1912-01-01 00:15:39 in Amsterdam
      {-30610224001, true},         // 0999-12-31 23:59:59: a three-digit year
      {-59011459200, true},         // 0100-01-01 00:00:00
      {-59011459201, false},        // 0099-12-31 23:59:59
      {-62167219200, false},        // year 0
      {253402300799, true},         // 9999-12-31 23:59:59
      {253402300800, false},        // 10000-01-01
      {67767976233532799, false},   // the year is the largest int
      {67767976233532800, false},   // tm_year + 1900 overflows an int
      {67768036191676800, false},   // tm_year overflows: no local time
      {-67768040609740801, false},  // likewise, backwards
      {INT64_MAX, false},
      {INT64_MIN, false},
  };
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    for (const auto& c : times) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.t));
      const DateTimeValue direct = DateTimeValue::FromTime(c.t);
      EXPECT_EQ(direct, DateTimeValue::FromText(FormatFileTime(c.t)));
      if (std::string_view(zone) == "UTC0") {
        EXPECT_EQ(direct.status == DateTimeValue::Valid, c.validInUtc);
      }
    }
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
