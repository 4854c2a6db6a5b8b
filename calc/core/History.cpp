#include "History.h"

#include <algorithm>

#include "ClipboardEntries.h"
#include "ExportFile.h"

// More separate runs than this are deleted at once and reported as a reset:
// one removal each would move the entries behind every run again.
constexpr size_t kMaxReportedRuns = 64;

THistory& THistory::operator=(const THistory& other) {
  if (this == &other) return *this;
  Tell(&THistoryListener::BeginResetEntries);
  entries_ = other.entries_;
  Tell(&THistoryListener::EndResetEntries);
  return *this;
}

void THistory::AddListener(THistoryListener* listener) {
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
    listeners_.push_back(listener);
}

void THistory::RemoveListener(THistoryListener* listener) {
  std::erase(listeners_, listener);
}

void THistory::InsertTop(std::string entry) {
  Tell(&THistoryListener::BeginInsertEntries, size_t{0}, size_t{0});
  entries_.push_front(std::move(entry));
  Tell(&THistoryListener::EndInsertEntries);
}

void THistory::InsertBlock(size_t index, std::vector<std::string> entries) {
  if (entries.empty()) return;
  index = std::min(index, entries_.size());
  Tell(&THistoryListener::BeginInsertEntries, index, index + entries.size() - 1);
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index),
                  std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  Tell(&THistoryListener::EndInsertEntries);
}

void THistory::AppendBlock(THistoryEntries entries) {
  if (entries.empty()) return;
  const size_t first = entries_.size();
  Tell(&THistoryListener::BeginInsertEntries, first, first + entries.size() - 1);
  if (entries_.empty())
    entries_ = std::move(entries);
  else
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
  Tell(&THistoryListener::EndInsertEntries);
}

void THistory::Clear() {
  if (entries_.empty()) return;
  Tell(&THistoryListener::BeginResetEntries);
  entries_.clear();
  Tell(&THistoryListener::EndResetEntries);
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
  RemoveRuns(indices);
  return SelectionAfterDelete(focused, static_cast<int>(entries_.size()));
}

// indices: valid, ascending, each once.
void THistory::RemoveRuns(const std::vector<int>& indices) {
  std::vector<std::pair<size_t, size_t>> runs;  // first, last
  for (int i : indices) {
    if (!runs.empty() && runs.back().second + 1 == size_t(i))
      runs.back().second = size_t(i);
    else
      runs.emplace_back(size_t(i), size_t(i));
  }
  if (runs.size() <= kMaxReportedRuns) {
    // From the bottom up, so the rows of the runs above stay where they were.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      Tell(&THistoryListener::BeginRemoveEntries, run->first, run->second);
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(run->first),
                     entries_.begin() + static_cast<std::ptrdiff_t>(run->second + 1));
      Tell(&THistoryListener::EndRemoveEntries);
    }
    return;
  }
  Tell(&THistoryListener::BeginResetEntries);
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
  Tell(&THistoryListener::EndResetEntries);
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
