#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>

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

}  // namespace
