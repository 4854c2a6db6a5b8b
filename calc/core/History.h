// The history: the entries (expression, separator, result in one string),
// newest first, and what can be done to them without drawing them. The
// window shows it; the terminal calculator keeps it for $export.
#pragma once

#include <compare>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UserVariables.h"

// Told of every change of a history, before and after it, so that a view
// showing the entries stays in step whoever changes them. Rows are entry
// indices, first and last included.
class THistoryListener {
 public:
  virtual ~THistoryListener() = default;
  virtual void BeginInsertEntries(size_t first, size_t last) = 0;
  virtual void EndInsertEntries() = 0;
  virtual void BeginRemoveEntries(size_t first, size_t last) = 0;
  virtual void EndRemoveEntries() = 0;
  // Everything may have changed.
  virtual void BeginResetEntries() = 0;
  virtual void EndResetEntries() = 0;
};

// The entries, newest first. Their texts lie one after another in shared
// blocks and the list holds a view of each: a long history costs its text
// and 16 bytes an entry, not a heap string each, and loading it writes few
// fresh pages. The views are a deque, so that a new entry on top and a
// block at either end cost the same however long the history is. The text
// of deleted entries stays in its block until it outweighs the rest; then
// the live texts move to new blocks.
//
// Reads like the vector of strings it once was (an entry comes out as a
// copy; View gives it without one) and converts to one.
class THistoryEntries {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string;

    const_iterator() = default;
    const_iterator(const THistoryEntries* entries, size_t index) : entries_(entries), i_(index) {}
    std::string operator*() const { return std::string(entries_->View(i_)); }
    std::string operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return {entries_, i_++}; }
    const_iterator& operator--() { return --i_, *this; }
    const_iterator operator--(int) { return {entries_, i_--}; }
    const_iterator& operator+=(difference_type n) {
      return i_ = size_t(difference_type(i_) + n), *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.i_) - difference_type(b.i_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.i_ == b.i_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.i_ <=> b.i_;
    }

   private:
    const THistoryEntries* entries_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;
  using size_type = size_t;

  THistoryEntries() = default;
  THistoryEntries(std::initializer_list<std::string_view> entries) {
    for (std::string_view entry : entries) push_back(entry);
  }
  THistoryEntries(const THistoryEntries& other);
  THistoryEntries(THistoryEntries&& other) noexcept;
  THistoryEntries& operator=(const THistoryEntries& other);
  THistoryEntries& operator=(THistoryEntries&& other) noexcept;
  ~THistoryEntries();

  size_t size() const { return views_.size(); }
  bool empty() const { return views_.empty(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, views_.size()}; }
  // The entry's text, valid until the entry is removed or the entries change.
  std::string_view View(size_t i) const { return views_[i]; }
  std::string operator[](size_t i) const { return std::string(views_[i]); }
  std::string front() const { return std::string(views_.front()); }
  std::string back() const { return std::string(views_.back()); }

  void push_front(std::string_view entry);
  void push_back(std::string_view entry);
  // An entry made of these parts in turn, without a string of its own first.
  void PushBack(std::initializer_list<std::string_view> parts);
  // The texts in their order, from index on.
  void Insert(size_t index, const std::vector<std::string>& entries);
  // other below the last entry; an empty one takes it over whole.
  void Append(THistoryEntries&& other);
  // Removes the entries first to last - 1.
  void Erase(size_t first, size_t last);
  // Removes the entries at these indices (valid, ascending, each once) in one pass.
  void EraseSorted(const std::vector<int>& indices);
  void clear();

  operator std::vector<std::string>() const { return {begin(), end()}; }
  friend bool operator==(const THistoryEntries& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a.View(i) != b[i]) return false;
    return true;
  }
  friend bool operator==(const THistoryEntries& a, const THistoryEntries& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a.View(i) != b.View(i)) return false;
    return true;
  }

 private:
  struct FreeBlock {
    void operator()(char* block) const;
  };
  // Room for size bytes, kept until the entries go; bulk: more follow at once.
  char* Reserve(size_t size, bool bulk);
  std::string_view Store(std::initializer_list<std::string_view> parts, bool bulk);
  // After removals: the live texts into new blocks once the dead ones
  // outweigh them.
  void CompactIfWasteful();
  void TakeTexts(const THistoryEntries& other);

  std::deque<std::string_view> views_;
  std::vector<std::unique_ptr<char, FreeBlock>> blocks_;
  char* free_ = nullptr;  // the unused rest of the last block
  size_t freeSize_ = 0;
  size_t lastBlockSize_ = 0;
  size_t stored_ = 0;  // bytes of text written into the blocks
  size_t live_ = 0;    // bytes of text the views show
};

class THistory {
 public:
  THistory() = default;
  // Listeners belong to one history object; a copy starts without any.
  THistory(const THistory& other) : entries_(other.entries_) {}
  THistory& operator=(const THistory& other);

  const THistoryEntries& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  // The entry at index, as a copy; View gives it without one, valid until
  // the history changes.
  std::string operator[](size_t index) const { return std::string(View(index)); }
  std::string_view View(size_t index) const;

  // A new calculation goes on top.
  void InsertTop(std::string entry);
  // The block in its order from index on; an index past the end appends.
  void InsertBlock(size_t index, std::vector<std::string> entries);
  // The block below the last entry; an empty history takes it over whole,
  // without moving an entry (a long history loaded at start).
  void AppendBlock(THistoryEntries entries);
  void Clear();

  // Deletes the entries at indices (any order; repeats and indices past the
  // end are ignored). Returns the index to select afterwards: the entry now
  // at focused, else the last one; -1 when nothing is left, nothing was
  // deleted, or focused is -1.
  int Delete(std::vector<int> indices, int focused);

  // The clipboard texts (marker line, CR LF) of the entries at indices, top
  // to bottom, whatever order indices come in; indices past the end are ignored.
  std::string ClipboardText(const std::vector<int>& indices) const;
  std::string ClipboardHtml(const std::vector<int>& indices) const;
  // Inserts a clipboard text's entries at index (capped to the entry length);
  // false, and nothing changes, when the text is not one of ours.
  bool Paste(std::string_view clipboardText, size_t index);

  // The export file's text for these entries and Vars.
  std::string ExportText(const TVarArray& vars, char decimalSeparator) const;

  // The listener is told of changes until it is removed; it must be removed
  // before it is destroyed.
  void AddListener(THistoryListener* listener);
  void RemoveListener(THistoryListener* listener);

 private:
  std::vector<std::string> Selected(const std::vector<int>& indices) const;
  void RemoveRuns(const std::vector<int>& indices);
  template <class Event, class... Args>
  void Tell(Event event, Args... args) {
    for (THistoryListener* l : listeners_) (l->*event)(args...);
  }

  THistoryEntries entries_;
  std::vector<THistoryListener*> listeners_;
};
