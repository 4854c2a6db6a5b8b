#include "DateTimeFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTimeFormat, Patterns) {
  TClockValue t;
  t.Year = 2024, t.Month = 3, t.Day = 7, t.DayOfWeek = 4;
  t.Hour = 14, t.Minute = 5, t.Second = 9, t.Millisecond = 40, t.TimeZone = "CET";
  const struct {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"dd.MM.yy", "07.03.24"},
      {"d.M.yyyy", "7.3.2024"},
      {"M/d/yy", "3/7/24"},
      {"yyyy-MM-dd", "2024-03-07"},
      {"HH:mm:ss", "14:05:09"},
      {"H:m:s", "14:5:9"},
      {"h:mm:ss AP", "2:05:09 PM"},
      {"hh:mm ap", "02:05 pm"},
      {"h:mm", "14:05"},  // h is 0-23 without AP
      {"HH:mm:ss t", "14:05:09 CET"},
      {"ss.zzz", "09.040"},
      {"ss.z", "09.04"},
      {"ddd, d. MMM yyyy", "Thu, 7. Mar 2024"},
      {"dddd MMMM", "Thursday March"},
      {"'Tag' d 'um' HH 'o''clock'", "Tag 7 um 14 o'clock"},
      {"''", "'"},
      {"", ""},
      {"'unclosed", "unclosed"},
      {"yyy", "24y"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, t), c.expected) << c.pattern;
}

TEST(DateTimeFormat, MidnightAndNoonInTwelveHourForm) {
  TClockValue t;
  t.Hour = 0;
  EXPECT_EQ(FormatDateTime("h AP", t), "12 AM");
  t.Hour = 12;
  EXPECT_EQ(FormatDateTime("h AP", t), "12 PM");
}

TEST(DateTimeFormat, CurrentClockIsPlausible) {
  const TClockValue now = CurrentClockValue();
  EXPECT_GE(now.Year, 2024);
  EXPECT_TRUE(now.Month >= 1 && now.Month <= 12);
  EXPECT_TRUE(now.Day >= 1 && now.Day <= 31);
  EXPECT_TRUE(now.Hour >= 0 && now.Hour <= 23);
  EXPECT_TRUE(now.DayOfWeek >= 0 && now.DayOfWeek <= 6);
}

}  // namespace
