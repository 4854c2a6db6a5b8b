/*
 * Turns a clock reading into text by a letter pattern, and a C library strftime format into such a
 * pattern, so that a locale's own formats can drive the formatting. FormatDateTime walks the
 * pattern once, copying quoted text and taking each run of one letter as a field of the clock
 * value. PatternFromStrftime translates conversion by conversion, holding plain text back so it
 * can be quoted whole. LocaleDateTimePatterns feeds it a locale's D_FMT and T_FMT.
 */
#include "DateTimeFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <chrono>
#include <ctime>

TClockValue CurrentClockValue() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  TClockValue c;
  // tm counts years from 1900 and months from 0, while TClockValue holds calendar values.
  c.Year = tm.tm_year + 1900;
  c.Month = tm.tm_mon + 1;
  c.Day = tm.tm_mday;
  c.Hour = tm.tm_hour;
  c.Minute = tm.tm_min;
  c.Second = tm.tm_sec;
  c.Millisecond = int(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  c.DayOfWeek = tm.tm_wday;
  // A null zone name leaves TimeZone empty, and "t" then writes nothing.
  if (tm.tm_zone) c.TimeZone = tm.tm_zone;
  return c;
}

namespace {

const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// Pads with leading zeros to width but never cuts: Number(7, 2) is "07", and Number(2024, 2) stays
// "2024".
std::string Number(int value, int width) {
  std::string s = std::to_string(value);
  if (int(s.size()) < width) s.insert(0, size_t(width - int(s.size())), '0');
  return s;
}

// An index outside the table gives "?"; the short form is the first three letters, "Wed" for
// Wednesday.
std::string Name(const char* const* names, int count, int index, bool shortForm) {
  if (index < 0 || index >= count) return "?";
  std::string name = names[index];
  return shortForm ? name.substr(0, 3) : name;
}

// Each quote flips the quoted state, so quoted letters do not count: "h 'at' mm" gives false.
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
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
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
        // One or two letters give the day padded to that width, three the short weekday name, four
        // the full one; "ddddd" on Monday the 5th gives "Monday5".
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
        // For 2024, "yyy" gives "24y": two letters are used, and the lone "y" left over is copied.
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
      // The hour is twelve-hour only when an A or a stands unquoted anywhere in the pattern: "h:mm
      // AP" at 13:05 gives "1:05 PM".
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
        // One or two letters take one and drop trailing zeros: 250 ms with "z" is "25".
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
        // An A followed by P, or an a by p, is one marker; hours 12 to 23 are PM.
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

std::optional<std::string> PatternFromStrftime(std::string_view format) {
  std::string out;
  std::string literal;  // pending text, quoted when it holds a letter
  auto flush = [&] {
    if (literal.empty()) return;
    bool letters = false;
    // Quotes are doubled either way, which FormatDateTime reads back as one quote; "." stays bare,
    // while " de " becomes "' de '".
    for (char c : literal) letters |= std::isalpha(static_cast<unsigned char>(c)) != 0;
    std::string text;
    for (char c : literal) text += c == '\'' ? std::string("''") : std::string(1, c);
    out += letters ? "'" + text + "'" : text;
    literal.clear();
  };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      literal += format[i];
      continue;
    }
    // A lone % at the end has no conversion and gives nullopt.
    if (++i == format.size()) return std::nullopt;
    char c = format[i];
    // glibc's flags: "-" drops the leading zero (%-d is d); the others
    // (%_H, %0e, %^a) change only padding or case and are left to the pattern.
    bool unpadded = false;
    // A flag that is the last character reaches the switch as the conversion and gives nullopt.
    while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#') && i + 1 < format.size()) {
      unpadded |= c == '-';
      c = format[++i];
    }
    const char* pattern = nullptr;
    switch (c) {
      case 'd':
        pattern = "dd";
        break;
      // %e, %k and %l pad with a space in C; they map to the unpadded letter.
      case 'e':
        pattern = "d";
        break;
      case 'm':
        pattern = "MM";
        break;
      case 'y':
        pattern = "yy";
        break;
      case 'Y':
        pattern = "yyyy";
        break;
      case 'H':
        pattern = "HH";
        break;
      case 'k':
        pattern = "H";
        break;
      case 'I':
        pattern = "hh";
        break;
      case 'l':
        pattern = "h";
        break;
      case 'M':
        pattern = "mm";
        break;
      case 'S':
        pattern = "ss";
        break;
      case 'p':
        pattern = "AP";
        break;
      case 'P':
        pattern = "ap";
        break;
      case 'Z':
        pattern = "t";
        break;
      case 'a':
        pattern = "ddd";
        break;
      case 'A':
        pattern = "dddd";
        break;
      case 'b':
      case 'h':
        pattern = "MMM";
        break;
      case 'B':
        pattern = "MMMM";
        break;
      case 'D':
        pattern = "MM/dd/yy";
        break;
      case 'F':
        pattern = "yyyy-MM-dd";
        break;
      case 'T':
        pattern = "HH:mm:ss";
        break;
      case 'R':
        pattern = "HH:mm";
        break;
      case 'r':
        pattern = "hh:mm:ss AP";
        break;
      // These join the pending text, so they are quoted together with any letters around them.
      case '%':
        literal += '%';
        continue;
      case 'n':
        literal += '\n';
        continue;
      case 't':
        literal += '\t';
        continue;
      default:
        return std::nullopt;
    }
    flush();
    std::string letters = pattern;
    // "%-d" becomes "d" and "%-H" becomes "H"; "yy" is kept, since a lone "y" is no year, and
    // composite patterns such as "%-D" stay whole.
    if (unpadded && letters.size() == 2 && letters[0] == letters[1] && letters[0] != 'y')
      letters.pop_back();
    out += letters;
  }
  flush();
  return out;
}

std::optional<TDateTimePatterns> LocaleDateTimePatterns(const std::string& localeName) {
  const locale_t locale = newlocale(LC_TIME_MASK, localeName.c_str(), locale_t(0));
  if (!locale) return std::nullopt;
  const std::optional<std::string> date = PatternFromStrftime(nl_langinfo_l(D_FMT, locale));
  const std::optional<std::string> time = PatternFromStrftime(nl_langinfo_l(T_FMT, locale));
  // Freed only after both texts are copied into strings, since the texts that nl_langinfo_l
  // returns belong to the locale object.
  freelocale(locale);
  if (!date || !time || date->empty() || time->empty()) return std::nullopt;
  return TDateTimePatterns{*date, *time};
}
