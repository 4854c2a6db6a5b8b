// The history: the entries (expression, separator, result in one string),
// newest first, and what can be done to them without drawing them. The
// window shows it; the terminal calculator keeps it for $export.
#pragma once

#include <algorithm>
#include <deque>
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

// The entries, newest first. A deque: a new entry on top and a block at either
// end cost the same however long the history is, where a vector would move
// every entry below. Reads like the vector it once was, and converts to one
// for callers that want a copy.
class THistoryEntries : public std::deque<std::string> {
 public:
  using std::deque<std::string>::deque;
  operator std::vector<std::string>() const { return {begin(), end()}; }
  friend bool operator==(const THistoryEntries& a, const std::vector<std::string>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const THistoryEntries& a, const THistoryEntries& b) {
    return static_cast<const std::deque<std::string>&>(a) == b;
  }
};

class THistory {
 public:
  THistory() = default;
  // Listeners belong to one history object; a copy starts without any.
  THistory(const THistory& other) : entries_(other.entries_) {}
  THistory& operator=(const THistory& other);

  const THistoryEntries& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  const std::string& operator[](size_t index) const { return entries_.at(index); }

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
