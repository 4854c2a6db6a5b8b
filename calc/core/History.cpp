#include "History.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include "ClipboardEntries.h"
#include "ExportFile.h"

// ---------------------------------------------------------------- entries

namespace {
// Blocks grow from the first to the last size: a short history stays
// small, a long one needs few blocks.
constexpr size_t kFirstBlock = 4 * 1024;
constexpr size_t kLastBlock = size_t(2) << 20;

// A block of the last size that a bulk load fills lies in one huge page
// where the system offers them: a long history's text then costs a few page
// faults, not hundreds. One that fills entry by entry does not: its first
// entry would have the whole huge page cleared.
char* AllocateBlock(size_t size, bool bulk) {
#ifdef MADV_HUGEPAGE
  if (bulk && size == kLastBlock) {
    if (void* block = std::aligned_alloc(kLastBlock, kLastBlock)) {
      madvise(block, kLastBlock, MADV_HUGEPAGE);  // only a hint
      return static_cast<char*>(block);
    }
    throw std::bad_alloc();
  }
#endif
  if (void* block = std::malloc(size)) return static_cast<char*>(block);
  throw std::bad_alloc();
}
}  // namespace

void THistoryEntries::FreeBlock::operator()(char* block) const {
  std::free(block);
}

THistoryEntries::THistoryEntries(const THistoryEntries& other) {
  TakeTexts(other);
}

THistoryEntries::THistoryEntries(THistoryEntries&& other) noexcept
    : views_(std::move(other.views_)),
      blocks_(std::move(other.blocks_)),
      free_(std::exchange(other.free_, nullptr)),
      freeSize_(std::exchange(other.freeSize_, 0)),
      lastBlockSize_(std::exchange(other.lastBlockSize_, 0)),
      stored_(std::exchange(other.stored_, 0)),
      live_(std::exchange(other.live_, 0)) {
  other.views_.clear();
  other.blocks_.clear();
}

THistoryEntries& THistoryEntries::operator=(const THistoryEntries& other) {
  if (this != &other) *this = THistoryEntries(other);
  return *this;
}

THistoryEntries& THistoryEntries::operator=(THistoryEntries&& other) noexcept {
  if (this == &other) return *this;
  views_ = std::move(other.views_);
  blocks_ = std::move(other.blocks_);
  free_ = std::exchange(other.free_, nullptr);
  freeSize_ = std::exchange(other.freeSize_, 0);
  lastBlockSize_ = std::exchange(other.lastBlockSize_, 0);
  stored_ = std::exchange(other.stored_, 0);
  live_ = std::exchange(other.live_, 0);
  other.views_.clear();
  other.blocks_.clear();
  return *this;
}

THistoryEntries::~THistoryEntries() = default;

char* THistoryEntries::Reserve(size_t size, bool bulk) {
  if (size > freeSize_) {
    size_t blockSize = std::clamp(lastBlockSize_ * 2, kFirstBlock, kLastBlock);
    if (size > blockSize) blockSize = size;  // a very long entry has a block of its own
    blocks_.reserve(blocks_.size() + 1);
    blocks_.emplace_back(AllocateBlock(blockSize, bulk));
    // An oversized block is full at once: the next entry starts a new one.
    lastBlockSize_ = std::min(blockSize, kLastBlock);
    free_ = blocks_.back().get();
    freeSize_ = blockSize;
  }
  char* const at = free_;
  free_ += size;
  freeSize_ -= size;
  stored_ += size;
  return at;
}

std::string_view THistoryEntries::Store(std::initializer_list<std::string_view> parts, bool bulk) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if (size == 0) return {};
  char* const at = Reserve(size, bulk);
  char* out = at;
  for (std::string_view part : parts) out = std::copy(part.begin(), part.end(), out);
  live_ += size;
  return {at, size};
}

void THistoryEntries::push_front(std::string_view entry) {
  const std::string_view text = Store({entry}, false);
  try {
    views_.push_front(text);
  } catch (...) {
    live_ -= text.size();
    throw;
  }
}

void THistoryEntries::push_back(std::string_view entry) {
  PushBack({entry});
}

void THistoryEntries::PushBack(std::initializer_list<std::string_view> parts) {
  const std::string_view text = Store(parts, true);
  try {
    views_.push_back(text);
  } catch (...) {
    live_ -= text.size();
    throw;
  }
}

void THistoryEntries::Insert(size_t index, const std::vector<std::string>& entries) {
  index = std::min(index, views_.size());
  std::vector<std::string_view> texts;
  texts.reserve(entries.size());
  for (const std::string& entry : entries) texts.push_back(Store({entry}, true));
  views_.insert(views_.begin() + std::ptrdiff_t(index), texts.begin(), texts.end());
}

void THistoryEntries::Append(THistoryEntries&& other) {
  if (empty()) {
    *this = std::move(other);
    return;
  }
  for (std::string_view text : other.views_) push_back(text);
  other.clear();
}

void THistoryEntries::Erase(size_t first, size_t last) {
  for (size_t i = first; i < last; ++i) live_ -= views_[i].size();
  views_.erase(views_.begin() + std::ptrdiff_t(first), views_.begin() + std::ptrdiff_t(last));
  CompactIfWasteful();
}

void THistoryEntries::EraseSorted(const std::vector<int>& indices) {
  size_t next = 0, kept = 0;
  for (size_t i = 0; i < views_.size(); ++i) {
    if (next < indices.size() && static_cast<size_t>(indices[next]) == i) {
      ++next;
      live_ -= views_[i].size();
      continue;
    }
    views_[kept++] = views_[i];
  }
  views_.resize(kept);
  CompactIfWasteful();
}

void THistoryEntries::clear() {
  views_.clear();
  blocks_.clear();
  free_ = nullptr;
  freeSize_ = lastBlockSize_ = stored_ = live_ = 0;
}

void THistoryEntries::CompactIfWasteful() {
  if (stored_ - live_ <= live_ + kLastBlock) return;
  THistoryEntries compact(*this);
  *this = std::move(compact);
}

void THistoryEntries::TakeTexts(const THistoryEntries& other) {
  // One block for all of them where they fit in one, so that a copy is no
  // larger than it has to be.
  if (other.live_ > 0 && other.live_ <= kLastBlock) {
    blocks_.emplace_back(AllocateBlock(other.live_, true));
    free_ = blocks_.back().get();
    freeSize_ = other.live_;
    lastBlockSize_ = std::clamp(other.live_, kFirstBlock, kLastBlock);
  }
  for (std::string_view text : other.views_) push_back(text);
}

// ---------------------------------------------------------------- history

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

std::string_view THistory::View(size_t index) const {
  if (index >= entries_.size()) throw std::out_of_range("history entry");
  return entries_.View(index);
}

void THistory::InsertTop(std::string entry) {
  Tell(&THistoryListener::BeginInsertEntries, size_t{0}, size_t{0});
  entries_.push_front(entry);
  Tell(&THistoryListener::EndInsertEntries);
}

void THistory::InsertBlock(size_t index, std::vector<std::string> entries) {
  if (entries.empty()) return;
  index = std::min(index, entries_.size());
  Tell(&THistoryListener::BeginInsertEntries, index, index + entries.size() - 1);
  entries_.Insert(index, entries);
  Tell(&THistoryListener::EndInsertEntries);
}

void THistory::AppendBlock(THistoryEntries entries) {
  if (entries.empty()) return;
  const size_t first = entries_.size();
  Tell(&THistoryListener::BeginInsertEntries, first, first + entries.size() - 1);
  entries_.Append(std::move(entries));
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
      entries_.Erase(run->first, run->second + 1);
      Tell(&THistoryListener::EndRemoveEntries);
    }
    return;
  }
  Tell(&THistoryListener::BeginResetEntries);
  // One pass: keep what no index names, in order (a large selection stays linear).
  entries_.EraseSorted(indices);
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
