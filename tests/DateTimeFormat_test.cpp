/*
 * Tests three things: the pattern formatter for clock values, the conversion of C-library strftime
 * formats into such patterns, and the reading of a named locale's date and time patterns.
 * FormatDateTime turns pattern letters into fields of a TClockValue and copies text between single
 * quotes as it stands. PatternFromStrftime maps each conversion to pattern letters and quotes any
 * other letters, or gives nullopt. LocaleDateTimePatterns uses it on a locale's own formats and
 * gives nullopt for a locale that cannot be loaded.
 */
#include "DateTimeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "GermanLocale.h"

namespace {

// DayOfWeek 4 is shown as Thursday, so the count starts with Sunday as 0. The other cases below
// agree: 6 is Saturday.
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

// In twelve-hour form, hour 0 shows as 12 AM and hour 12 shows as 12 PM, not as 0.
TEST(DateTimeFormat, MidnightAndNoonInTwelveHourForm) {
  TClockValue t;
  t.Hour = 0;
  EXPECT_EQ(FormatDateTime("h AP", t), "12 AM");
  t.Hour = 12;
  EXPECT_EQ(FormatDateTime("h AP", t), "12 PM");
}

// Only ranges are checked, because the value comes from the system clock.
TEST(DateTimeFormat, CurrentClockIsPlausible) {
  const TClockValue now = CurrentClockValue();
  EXPECT_GE(now.Year, 2024);
  EXPECT_TRUE(now.Month >= 1 && now.Month <= 12);
  EXPECT_TRUE(now.Day >= 1 && now.Day <= 31);
  EXPECT_TRUE(now.Hour >= 0 && now.Hour <= 23);
  EXPECT_TRUE(now.DayOfWeek >= 0 && now.DayOfWeek <= 6);
}

// The C library states a locale's formats with strftime conversions.
TEST(DateTimeFormat, PatternsFromStrftimeFormats) {
  TClockValue t;
  t.Year = 2026, t.Month = 12, t.Day = 5, t.DayOfWeek = 6;
  t.Hour = 9, t.Minute = 2, t.Second = 8, t.TimeZone = "CET";
  const struct {
    const char* format;
    const char* pattern;
    const char* shown;
  } cases[] = {
      {"%d.%m.%Y", "dd.MM.yyyy", "05.12.2026"},  // de_DE
      {"%H:%M:%S", "HH:mm:ss", "09:02:08"},
      {"%m/%d/%y", "MM/dd/yy", "12/05/26"},           // C
      {"%I:%M:%S %p", "hh:mm:ss AP", "09:02:08 AM"},  // en_US
      {"%l:%M %P", "h:mm ap", "9:02 am"},
      {"%Y-%m-%d", "yyyy-MM-dd", "2026-12-05"},
      {"%e. %B %Y", "d. MMMM yyyy", "5. December 2026"},
      {"%-d.%-m.%Y", "d.M.yyyy", "5.12.2026"},
      {"%a %b %e", "ddd MMM d", "Sat Dec 5"},
      {"%D %T", "MM/dd/yy HH:mm:ss", "12/05/26 09:02:08"},
      {"%r", "hh:mm:ss AP", "09:02:08 AM"},
      {"%F %R", "yyyy-MM-dd HH:mm", "2026-12-05 09:02"},
      {"%Hh%M", "HH'h'mm", "09h02"},  // letters of the text are quoted
      {"%H.%M Uhr %Z",
       "HH.mm' Uhr '"
       "t",
       "09.02 Uhr CET"},
      {"it's %H",
       "'it''s '"
       "HH",
       "it's 09"},
      {"100%%", "100%", "100%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::optional<std::string> pattern = PatternFromStrftime(c.format);
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(*pattern, c.pattern);
    EXPECT_EQ(FormatDateTime(*pattern, t), c.shown);
  }
  // Conversions without a pattern letter: the caller falls back.
  for (const char* format : {"%j", "%U", "%Ey", "%Od", "%d.%", "%Q"})
    EXPECT_FALSE(PatternFromStrftime(format).has_value()) << format;
}

// The "C" locale always exists, so its patterns are fixed. An invented locale name gives nullopt.
TEST(DateTimeFormat, LocalePatternsOfInstalledAndMissingLocales) {
  const std::optional<TDateTimePatterns> c = LocaleDateTimePatterns("C");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->ShortDate, "MM/dd/yy");
  EXPECT_EQ(c->LongTime, "HH:mm:ss");
  EXPECT_FALSE(LocaleDateTimePatterns("xx_NOWHERE.UTF-8").has_value());
}

// LOCPATH points at GermanLocale's folder only during the lookup. Afterwards it is set back, or
// unset if it was not set before, so later tests see the same environment.
TEST(DateTimeFormat, GermanLocaleGivesFourDigitYearsAndNoTimeZone) {
  const GermanLocale german;
  if (!german.Available())
    GTEST_SKIP() << "no de_DE locale here, and localedef (package locales) cannot build one";
  const char* old = std::getenv("LOCPATH");
  const std::string saved = old ? old : "";
  if (!german.LocPath().empty()) setenv("LOCPATH", german.LocPath().c_str(), 1);
  const std::optional<TDateTimePatterns> de = LocaleDateTimePatterns(GermanLocale::kName);
  old ? setenv("LOCPATH", saved.c_str(), 1) : unsetenv("LOCPATH");
  ASSERT_TRUE(de.has_value());
  EXPECT_EQ(de->ShortDate, "dd.MM.yyyy");
  EXPECT_EQ(de->LongTime, "HH:mm:ss");
}

}  // namespace
