#include "ClipboardEntries.h"

#include "HistoryEntry.h"

std::string BuildClipboardText(const std::vector<std::string>& entries) {
  std::string text(ClipboardMarker);
  text += "\r\n";
  for (const std::string& e : entries) text.append(e).append("\r\n");
  return text;
}

namespace {
std::string HtmlEscaped(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += c;
    }
  }
  return r;
}
}  // namespace

std::string BuildClipboardHtml(const std::vector<std::string>& entries) {
  // Declared, since some programs read undeclared clipboard HTML as Latin-1.
  std::string html = "<meta charset=\"utf-8\">\n<table>\n";
  for (const std::string& e : entries) {
    html += "<tr><td>" + HtmlEscaped(EntryExpression(e)) + "</td><td>" +
            HtmlEscaped(EntryResult(e)) + "</td></tr>\n";
  }
  return html + "</table>\n";
}

namespace {
bool Utf8Lead(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += Utf8Lead(c);
  return n;
}

// The bytes of the first n characters (all of s when it has fewer), never
// ending inside a character.
std::string_view Utf8Prefix(std::string_view s, size_t n) {
  for (size_t i = 0; i < s.size(); ++i)
    if (Utf8Lead(s[i]) && n-- == 0) return s.substr(0, i);
  return s;
}
}  // namespace

std::string CapEntryLength(std::string_view entry) {
  if (Utf8Length(entry) <= MaxEntryLength) return std::string(entry);
  const size_t separator = entry.find(EntrySeparator);
  if (separator == std::string_view::npos) return std::string(Utf8Prefix(entry, MaxEntryLength));
  const std::string_view result =
      Utf8Prefix(entry.substr(separator + EntrySeparator.size()), MaxCappedResultLength);
  const size_t room = MaxEntryLength - 1 - Utf8Length(result);
  return MakeEntry(Utf8Prefix(entry.substr(0, separator), room), result);
}

namespace {
// Lines end at CR, LF or CR LF; a final line end makes no empty last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  return lines;
}

bool Blank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}
}  // namespace

std::optional<std::vector<std::string>> ParseClipboardText(std::string_view text) {
  const std::vector<std::string_view> split = SplitLines(text);
  if (split.empty() || split.front() != ClipboardMarker) return std::nullopt;
  std::vector<std::string> lines;
  lines.reserve(split.size() - 1);
  // Lines beyond an entry's size are cut here, before the list holds them.
  for (size_t i = 1; i < split.size(); ++i) lines.push_back(CapEntryLength(split[i]));
  return lines;
}

std::vector<std::string> PastedLines(std::string_view text) {
  std::vector<std::string> lines;
  if (auto entries = ParseClipboardText(text)) {
    // Entered oldest first, so that the new entries stand in the order copied.
    for (auto e = entries->rbegin(); e != entries->rend(); ++e) {
      std::string expression = EntryExpression(*e);
      if (!Blank(expression)) lines.push_back(std::move(expression));
    }
    return lines;
  }
  for (std::string_view line : SplitLines(text))
    if (!Blank(line)) lines.emplace_back(line);
  return lines;
}

int SelectionAfterDelete(int focused, int newCount) {
  if (focused < 0 || newCount == 0) return -1;
  return focused < newCount ? focused : newCount - 1;
}
