// The history: the entries (expression, separator, result in one string),
// newest first, and what can be done to them without drawing them. The
// window shows it; the terminal calculator keeps it for $export.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "UserVariables.h"

class THistory {
 public:
  const std::vector<std::string>& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  const std::string& operator[](size_t index) const { return entries_.at(index); }

  // A new calculation goes on top.
  void InsertTop(std::string entry);
  // The block in its order from index on; an index past the end appends.
  void InsertBlock(size_t index, std::vector<std::string> entries);
  void Clear() { entries_.clear(); }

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

 private:
  std::vector<std::string> Selected(const std::vector<int>& indices) const;
  std::vector<std::string> entries_;
};
