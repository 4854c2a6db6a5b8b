/*
 * Converts between long double and text with a caller-chosen decimal separator. FormatNumber
 * rounds to 15 significant digits through to_chars, writes plain notation for exponents -4..14 and
 * a mantissa with "E" otherwise. TryParseNumber checks the syntax by hand, rebuilds the number
 * with a full stop and leaves the rounding to strtold_l in the C locale. ParseNumber turns a
 * failed parse into EConvertError.
 */
#include "NumberFormat.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "PlatformErrors.h"

std::string FormatNumber(long double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Negative zero also compares equal to 0, so it is written as "0" with no sign.
  if (value == 0) return "0";

  // "d.dddddddddddddde±x": the value correctly rounded to 15 significant digits.
  char buffer[64];
  // Precision 14 after the point gives 15 significant digits. fabs keeps the sign out, and it is
  // added at the front below.
  const auto converted = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                       std::chars_format::scientific, 14);
  const std::string_view text(buffer, converted.ptr - buffer);
  const size_t e = text.find('e');
  // For "1.23450000000000e+02" the digits become "123450000000000", then trimmed to "12345".
  std::string digits(1, text[0]);
  digits.append(text.data() + 2, text.data() + e);
  int exponent = 0;
  // A '+' is skipped because from_chars does not accept one; a '-' stays.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = value < 0 ? "-" : "";
  // 123.45 gives exponent 2 and "123" sep "45". 0.00012 (exponent -4) gives "0" sep "000" "12".
  if (exponent >= -4 && exponent < 15) {
    if (exponent < 0) {
      out += '0';
      out += decimalSeparator;
      out.append(size_t(-exponent - 1), '0');
      out += digits;
    } else {
      const size_t intDigits = size_t(exponent) + 1;
      // 1200: digits "12", four integer digits, so it is padded to "1200".
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits);
        out += decimalSeparator;
        out += digits.substr(intDigits);
      }
    }
  } else {
    // 1.5e-5 gives "1" sep "5" "E-5".
    out += digits[0];
    if (digits.size() > 1) {
      out += decimalSeparator;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
  }
  return out;
}

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// strtold in the C locale: the process locale (set by the GUI library) must
// not decide which separator it reads.
long double StrToLongDoubleC(const std::string& s) {
  // Static, so the locale is created only on the first call and then reused.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtold_l(s.c_str(), nullptr, cLocale);
}

}  // namespace

bool TryParseNumber(std::string_view text, char decimalSeparator, long double& value) {
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  skipBlanks();

  // Rebuilt with a full stop, so the C conversion does the rounding.
  std::string normal;
  if (i < n && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  bool mantissa = false;
  while (i < n && IsDigit(text[i])) normal += text[i++], mantissa = true;
  // A separator counts as mantissa even without digits, so "5," and ",5" pass.
  if (i < n && text[i] == decimalSeparator) {
    normal += '.';
    ++i, mantissa = true;
    while (i < n && IsDigit(text[i])) normal += text[i++];
  }
  if (!mantissa) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    normal += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) normal += text[i++];
    // "1E" or "1E+" is rejected because the exponent needs a digit.
    if (i >= n || !IsDigit(text[i])) return false;
    while (i < n && IsDigit(text[i])) normal += text[i++];
  }
  skipBlanks();
  // Anything other than blanks left over, such as a tab or a second separator, is rejected.
  if (i != n) return false;

  // A lone separator (with or without sign) has no digits for strtold.
  if (normal.find_first_of("0123456789") == std::string::npos) {
    value = 0;
    return true;
  }
  const long double v = StrToLongDoubleC(normal);
  // Overflow is refused, and value is left unchanged on every failure.
  if (std::isinf(v)) return false;
  value = v;
  return true;
}

long double ParseNumber(std::string_view text, char decimalSeparator) {
  long double value;
  if (!TryParseNumber(text, decimalSeparator, value))
    throw EConvertError("'" + std::string(text) + "' ist kein gültiger Gleitkommawert");
  return value;
}
