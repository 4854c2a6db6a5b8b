/*
 * Converts between cp1252 bytes and UTF-8 text and folds letter case on UTF-8 text. Each byte maps
 * to a code point through ByteToCodePoint, and the reverse goes through CodePointToByte. UTF-8 is
 * written by AppendUtf8 and strictly read by DecodeUtf8. DecodeFileText and EncodeFileText pick
 * the encoding from a leading byte-order mark. FoldText and SameText both build on FoldCaseUnit,
 * which works on raw bytes with no decoding, so invalid UTF-8 folds too.
 */
#include "Cp1252.h"

#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 80 to 9F.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Only 80 to 9F need the table; every other byte has the code point of its own number.
char32_t ByteToCodePoint(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? kHighControls[b - 0x80] : char32_t(b);
}

// -1 when the code point has no cp1252 byte.
int CodePointToByte(char32_t cp) {
  // Bytes below 80 and from A0 to FF are their own code point; anything else is found by a linear
  // search of the 32 table entries.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == cp) return int(0x80 + i);
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example, 20AC gives the three bytes E2 82 AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one character at pos and moves pos behind it; false (pos unchanged)
// for an invalid sequence: stray or missing continuation bytes, overlong
// forms, surrogates, code points above 10FFFF.
bool DecodeUtf8(std::string_view s, size_t& pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    ++pos;
    return true;
  }
  size_t len;
  char32_t min;
  // The lead byte's pattern fixes the sequence length and the smallest code point that length may
  // carry.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (pos + len > s.size()) return false;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 80, and fails.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  pos += len;
  return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Each byte takes one to three output bytes, so the reserve is only a guess.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp;
    // A single bad character fails the whole text rather than dropping it.
    if (!DecodeUtf8(text, pos, cp)) return std::nullopt;
    const int b = CodePointToByte(cp);
    if (b < 0) return std::nullopt;
    out += char(b);
  }
  return out;
}

std::string DecodeFileText(std::string_view bytes) {
  if (bytes.starts_with(Utf8Bom)) return std::string(bytes.substr(Utf8Bom.size()));
  return Cp1252ToUtf8(bytes);
}

std::string EncodeFileText(std::string_view text) {
  // Text that is not valid UTF-8 also takes this path and is stored behind the mark byte for byte.
  if (auto ansi = Utf8ToCp1252(text)) return std::move(*ansi);
  std::string out(Utf8Bom);
  out += text;
  return out;
}

size_t FoldCaseUnit(std::string_view s, size_t i, unsigned char out[2]) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return 1;
  }
  const auto d = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
  // Only the lead bytes C3 and C5 hold foldable letters. A C3 or C5 with no continuation byte
  // after it stays a one-byte unit.
  if ((c == 0xC3 || c == 0xC5) && (d & 0xC0) == 0x80) {
    out[0] = c, out[1] = d;
    // C3 80 to C3 9E move up by 20 in their second byte, so C3 89 becomes C3 A9. C3 97 is skipped
    // because it has no small form.
    if (c == 0xC3 && d <= 0x9E && d != 0x97) {
      out[1] = d + 0x20;  // À..Þ
    } else if (c == 0xC5) {
      if (d == 0xA0 || d == 0x92 || d == 0xBD)
        out[1] = d + 1;  // Š Œ Ž
      else if (d == 0xB8)
        out[0] = 0xC3, out[1] = 0xBF;  // Ÿ -> ÿ
    }
    return 2;
  }
  out[0] = c;  // any other byte stands for itself
  return 1;
}

std::string FoldText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  unsigned char unit[2] = {};
  for (size_t i = 0; i < s.size();) {
    const size_t n = FoldCaseUnit(s, i, unit);
    out.append(reinterpret_cast<const char*>(unit), n);
    i += n;
  }
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  // A fold keeps the length, and texts that fold alike have their pairs at
  // the same places, so both are folded in step.
  if (a.size() != b.size()) return false;
  unsigned char x[2] = {}, y[2] = {};
  for (size_t i = 0; i < a.size();) {
    const size_t n = FoldCaseUnit(a, i, x);
    // A unit of two bytes on one side and one byte on the other yields different lengths, so the
    // texts differ.
    if (FoldCaseUnit(b, i, y) != n || x[0] != y[0] || (n == 2 && x[1] != y[1])) return false;
    i += n;
  }
  return true;
}
