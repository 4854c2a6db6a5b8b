// Dates and times as text in a pattern handed in as a value (the window
// passes its locale's short date and long time formats), so that tests can
// fix both the pattern and the clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct TClockValue {
  int Year = 2000, Month = 1, Day = 1;  // Month 1-12
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 6;     // 0 = Sunday
  std::string TimeZone;  // abbreviation, for "t"
};

// The local date and time now.
TClockValue CurrentClockValue();

// Pattern letters: d dd ddd dddd, M MM MMM MMMM, yy yyyy, h hh (1-12 when
// the pattern has AP or ap), H HH, m mm, s ss, z zzz, AP A ap a, t.
// Text in single quotes is copied ('' is one quote); other characters too.
// Day and month names are English.
std::string FormatDateTime(std::string_view pattern, const TClockValue& clock);

// A C library date or time format (strftime conversions, as nl_langinfo's
// D_FMT and T_FMT state them) in the pattern letters above: "%d.%m.%Y" gives
// "dd.MM.yyyy". Other text is kept (quoted where it holds letters); nullopt
// for a conversion that has no pattern letter (%j, %U, %E..., %O...).
std::optional<std::string> PatternFromStrftime(std::string_view format);

struct TDateTimePatterns {
  std::string ShortDate, LongTime;
};
// The locale's own date and time formats as patterns (D_FMT, T_FMT), or
// nullopt when the locale is not installed or states nothing usable. An
// empty name is the environment's locale (LC_ALL, LC_TIME, LANG).
std::optional<TDateTimePatterns> LocaleDateTimePatterns(const std::string& localeName);
