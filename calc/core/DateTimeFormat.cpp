#include "DateTimeFormat.h"

#include <chrono>
#include <ctime>

TClockValue CurrentClockValue() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  TClockValue c;
  c.Year = tm.tm_year + 1900;
  c.Month = tm.tm_mon + 1;
  c.Day = tm.tm_mday;
  c.Hour = tm.tm_hour;
  c.Minute = tm.tm_min;
  c.Second = tm.tm_sec;
  c.Millisecond = int(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  c.DayOfWeek = tm.tm_wday;
  if (tm.tm_zone) c.TimeZone = tm.tm_zone;
  return c;
}

namespace {

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

std::string Number(int value, int width) {
  std::string s = std::to_string(value);
  if (int(s.size()) < width) s.insert(0, size_t(width - int(s.size())), '0');
  return s;
}

std::string Name(const char* const* names, int count, int index, bool shortForm) {
  if (index < 0 || index >= count) return "?";
  std::string name = names[index];
  return shortForm ? name.substr(0, 3) : name;
}

bool HasAmPm(std::string_view pattern) {
  bool quoted = false;
  for (char c : pattern) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && (c == 'A' || c == 'a')) return true;
  }
  return false;
}

}  // namespace

std::string FormatDateTime(std::string_view pattern, const TClockValue& clock) {
  const bool ampm = HasAmPm(pattern);
  const int hour12 = clock.Hour % 12 == 0 ? 12 : clock.Hour % 12;
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      // Quoted text; '' inside or outside quotes is one quote.
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '\'') {
        out += '\'';
        i = j + 1;
        continue;
      }
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += pattern[j++];
      }
      i = j + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    // The longest form the letter has, then the rest of the run again.
    auto take = [&](size_t longest) {
      const size_t n = run < longest ? run : longest;
      i += n;
      return n;
    };
    switch (c) {
      case 'd': {
        const size_t n = take(4);
        out += n <= 2 ? Number(clock.Day, int(n)) : Name(kDayNames, 7, clock.DayOfWeek, n == 3);
        break;
      }
      case 'M': {
        const size_t n = take(4);
        out +=
            n <= 2 ? Number(clock.Month, int(n)) : Name(kMonthNames, 12, clock.Month - 1, n == 3);
        break;
      }
      case 'y':
        if (run >= 4) {
          take(4);
          out += Number(clock.Year, 4);
        } else if (run >= 2) {
          i += 2;
          out += Number(clock.Year % 100, 2);
        } else {
          out += c, ++i;
        }
        break;
      case 'h':
        out += Number(ampm ? hour12 : clock.Hour, int(take(2)));
        break;
      case 'H':
        out += Number(clock.Hour, int(take(2)));
        break;
      case 'm':
        out += Number(clock.Minute, int(take(2)));
        break;
      case 's':
        out += Number(clock.Second, int(take(2)));
        break;
      case 'z':
        if (run >= 3) {
          i += 3;
          out += Number(clock.Millisecond, 3);
        } else {
          ++i;
          std::string ms = Number(clock.Millisecond, 3);
          while (ms.size() > 1 && ms.back() == '0') ms.pop_back();
          out += ms;
        }
        break;
      case 'A':
      case 'a': {
        const bool upper = c == 'A';
        i += (i + 1 < pattern.size() && pattern[i + 1] == (upper ? 'P' : 'p')) ? 2 : 1;
        const bool pm = clock.Hour >= 12;
        out += upper ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
        break;
      }
      case 't':
        ++i;
        out += clock.TimeZone;
        break;
      default:
        out += c;
        ++i;
        break;
    }
  }
  return out;
}
