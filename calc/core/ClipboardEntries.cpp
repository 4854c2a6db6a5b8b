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
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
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

std::optional<std::vector<std::string>> ParseClipboardText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  if (lines.empty() || lines.front() != ClipboardMarker) return std::nullopt;
  lines.erase(lines.begin());
  return lines;
}

int SelectionAfterDelete(int focused, int newCount) {
  if (focused < 0 || newCount == 0) return -1;
  return focused < newCount ? focused : newCount - 1;
}
