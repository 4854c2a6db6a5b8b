#include "History.h"

#include <algorithm>

#include "ClipboardEntries.h"
#include "ExportFile.h"

void THistory::InsertTop(std::string entry) {
  entries_.insert(entries_.begin(), std::move(entry));
}

void THistory::InsertBlock(size_t index, std::vector<std::string> entries) {
  const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, entries_.size()));
  entries_.insert(at, std::make_move_iterator(entries.begin()),
                  std::make_move_iterator(entries.end()));
}

// Valid indices in ascending order, each once.
static std::vector<int> Normalized(std::vector<int> indices, size_t count) {
  std::erase_if(indices, [count](int i) { return i < 0 || static_cast<size_t>(i) >= count; });
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  return indices;
}

int THistory::Delete(std::vector<int> indices, int focused) {
  indices = Normalized(std::move(indices), entries_.size());
  if (indices.empty()) return -1;
  // One pass: keep what no index names, in order (a large selection stays linear).
  size_t next = 0, kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (next < indices.size() && static_cast<size_t>(indices[next]) == i) {
      ++next;
      continue;
    }
    if (kept != i) entries_[kept] = std::move(entries_[i]);
    ++kept;
  }
  entries_.resize(kept);
  return SelectionAfterDelete(focused, static_cast<int>(entries_.size()));
}

std::vector<std::string> THistory::Selected(const std::vector<int>& indices) const {
  std::vector<std::string> selected;
  for (int i : Normalized(indices, entries_.size())) selected.push_back(entries_[i]);
  return selected;
}

std::string THistory::ClipboardText(const std::vector<int>& indices) const {
  return BuildClipboardText(Selected(indices));
}

std::string THistory::ClipboardHtml(const std::vector<int>& indices) const {
  return BuildClipboardHtml(Selected(indices));
}

bool THistory::Paste(std::string_view clipboardText, size_t index) {
  auto entries = ParseClipboardText(clipboardText);
  if (!entries) return false;
  InsertBlock(index, std::move(*entries));
  return true;
}

std::string THistory::ExportText(const TVarArray& vars, char decimalSeparator) const {
  return BuildExportText(entries_, vars, decimalSeparator);
}
