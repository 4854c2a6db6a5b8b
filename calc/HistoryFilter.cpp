/*
 * Presents the history model through a row table that hides the entries not holding the search
 * text. SetText and the source's row signals end in the smallest removals and insertions, so views
 * keep selection and current row on the entries that stay. setSourceModel and source resets fall
 * back to full resets. rows_ and filtering_ are the shared state: while filtering_ is false every
 * source row maps to itself and rows_ is empty. While it is true, rows_ lists the shown source
 * rows in ascending order, which mapFromSource and the signal handlers search by bisection.
 */
#include "HistoryFilter.h"

#include <algorithm>

#include "HistoryModel.h"

namespace {
// Entries hold expressions with full stops, results with the locale's
// separator: a comma and a full stop find each other.
QString WithoutSeparatorKind(QString text) {
  // Used on both the needle and each entry's texts; the parameter is a copy, so the caller's
  // string is unchanged. "2,5" and "2.5" both become "2.5".
  return text.replace(',', '.');
}

// The runs of values in ascending, each as its first and last position.
template <class F>
void ForEachRun(size_t count, F inRun, std::vector<std::pair<size_t, size_t>>& runs) {
  runs.clear();
  for (size_t i = 0; i < count; ++i) {
    if (!inRun(i)) continue;
    // An index next to the last run extends it, else it starts a new one: true at 1, 2, 3 and 6
    // gives (1,3) and (6,6).
    if (!runs.empty() && runs.back().second + 1 == i)
      runs.back().second = i;
    else
      runs.emplace_back(i, i);
  }
}
}  // namespace

THistoryFilter::THistoryFilter(QObject* parent) : QAbstractProxyModel(parent) {}

void THistoryFilter::setSourceModel(QAbstractItemModel* source) {
  beginResetModel();
  // Connections to the previous source go first, so its changes no longer reach this table.
  for (const auto& connection : connections_) disconnect(connection);
  connections_.clear();
  QAbstractProxyModel::setSourceModel(source);
  if (source) {
    connections_ = {
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                &THistoryFilter::SourceRowsAboutToBeInserted),
        connect(source, &QAbstractItemModel::rowsInserted, this,
                &THistoryFilter::SourceRowsInserted),
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &THistoryFilter::SourceRowsAboutToBeRemoved),
        connect(source, &QAbstractItemModel::rowsRemoved, this, &THistoryFilter::SourceRowsRemoved),
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                &THistoryFilter::SourceAboutToBeReset),
        connect(source, &QAbstractItemModel::modelReset, this, &THistoryFilter::SourceReset),
    };
  }
  // A table is needed only with both a source and search text; this also applies text given to
  // SetText before there was a source.
  filtering_ = source && !text_.isEmpty();
  rows_ = filtering_ ? Matching(needle_) : std::vector<int>{};
  endResetModel();
}

bool THistoryFilter::Accepts(int sourceRow, const QString& needle) const {
  const QModelIndex index = sourceModel()->index(sourceRow, 0);
  const auto holds = [&](int role) {
    return WithoutSeparatorKind(index.data(role).toString()).contains(needle, Qt::CaseInsensitive);
  };
  return holds(THistoryModel::ExpressionRole) || holds(THistoryModel::ResultRole);
}

std::vector<int> THistoryFilter::Matching(const QString& needle) const {
  std::vector<int> rows;
  const int count = sourceModel() ? sourceModel()->rowCount() : 0;
  for (int row = 0; row < count; ++row)
    if (needle.isEmpty() || Accepts(row, needle)) rows.push_back(row);
  return rows;
}

void THistoryFilter::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  needle_ = WithoutSeparatorKind(text);
  // Without a source the text is only stored; setSourceModel filters by it later.
  if (!sourceModel()) return;
  const std::vector<int> shown = Matching(needle_);
  // An identity table lets ShowRows tell the hidden rows as removals from the full list: 5 rows
  // with 1 and 3 matching go from {0,1,2,3,4} by removing proxy rows 4, 2 and 0.
  if (!filtering_) {
    // From every row: the table starts as all of them.
    rows_.resize(size_t(sourceModel()->rowCount()));
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = int(i);
    filtering_ = true;
  }
  ShowRows(shown);
  // Empty text matches every row, so the table now lists all source rows and dropping it changes
  // no row number; no signal is due.
  if (text_.isEmpty()) {
    // Every row shows again: no table needed.
    filtering_ = false;
    rows_ = {};
  }
}

void THistoryFilter::ShowRows(const std::vector<int>& rows) {
  // rows must be ascending, as both passes search it and rows_ by bisection. Example: rows_
  // {0,2,3,5,7} going to {2,4,5} removes positions 4, 2 and 0, leaving {2,5}, then inserts 4 at
  // position 1.
  std::vector<std::pair<size_t, size_t>> runs;
  // The shown rows that go, from the bottom up so that the runs above keep their places.
  ForEachRun(
      rows_.size(),
      [&](size_t i) { return !std::binary_search(rows.begin(), rows.end(), rows_[i]); }, runs);
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    beginRemoveRows({}, int(run->first), int(run->second));
    rows_.erase(rows_.begin() + std::ptrdiff_t(run->first),
                rows_.begin() + std::ptrdiff_t(run->second + 1));
    endRemoveRows();
  }
  // Those that come, from the top down: each run lands where it belongs among those left.
  ForEachRun(
      rows.size(),
      [&](size_t i) { return !std::binary_search(rows_.begin(), rows_.end(), rows[i]); }, runs);
  for (const auto& [first, last] : runs) {
    // Runs are ascending, so each lower_bound already sees the runs inserted before it and finds
    // the proxy row where rows[first] belongs.
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), rows[first]);
    const int proxyRow = int(at - rows_.begin());
    beginInsertRows({}, proxyRow, proxyRow + int(last - first));
    rows_.insert(at, rows.begin() + std::ptrdiff_t(first), rows.begin() + std::ptrdiff_t(last + 1));
    endInsertRows();
  }
}

QModelIndex THistoryFilter::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
    return {};
  return createIndex(row, column);
}

QModelIndex THistoryFilter::parent(const QModelIndex&) const {
  return {};
}

QModelIndex THistoryFilter::sibling(int row, int column, const QModelIndex& index) const {
  return index.isValid() ? this->index(row, column) : QModelIndex();
}

int THistoryFilter::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !sourceModel()) return 0;
  return filtering_ ? int(rows_.size()) : sourceModel()->rowCount();
}

int THistoryFilter::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !sourceModel()) return 0;
  return sourceModel()->columnCount();
}

bool THistoryFilter::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && rowCount() > 0;
}

QModelIndex THistoryFilter::mapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this) return {};
  const int row = proxyIndex.row();
  if (!filtering_) return sourceModel()->index(row, proxyIndex.column());
  if (size_t(row) >= rows_.size()) return {};
  return sourceModel()->index(rows_[size_t(row)], proxyIndex.column());
}

QModelIndex THistoryFilter::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid() || sourceIndex.model() != sourceModel()) return {};
  if (!filtering_) return index(sourceIndex.row(), sourceIndex.column());
  // The row is found by bisection; a source row missing from the table is hidden and maps to an
  // invalid index.
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), sourceIndex.row());
  if (at == rows_.end() || *at != sourceIndex.row()) return {};
  return index(int(at - rows_.begin()), sourceIndex.column());
}

// Without search text the source's changes are the view's, told at the
// same moments. With it, rows are told once the source has changed (or
// before it changes, for removals), and the table follows.

void THistoryFilter::SourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last) {
  // Paired with the endInsertRows in SourceRowsInserted. While filtering, nothing is told yet, as
  // Accepts can read the new rows only once they exist.
  if (!parent.isValid() && !filtering_) beginInsertRows({}, first, last);
}

void THistoryFilter::SourceRowsInserted(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  if (!filtering_) {
    endInsertRows();
    return;
  }
  const int count = last - first + 1;
  // Example: rows_ {1,4}, source rows 2 to 3 inserted: 4 becomes 6, and if only row 3 matches it
  // goes to proxy row 1, giving {1,3,6}.
  const auto at = std::lower_bound(rows_.begin(), rows_.end(), first);
  // The shown rows behind the new ones move down with their entries.
  for (auto it = at; it != rows_.end(); ++it) *it += count;
  std::vector<int> added;
  for (int row = first; row <= last; ++row)
    if (Accepts(row, needle_)) added.push_back(row);
  // No new row matches: the shifted numbers move no proxy row, so nothing is told.
  if (added.empty()) return;
  const int proxyRow = int(at - rows_.begin());
  beginInsertRows({}, proxyRow, proxyRow + int(added.size()) - 1);
  rows_.insert(rows_.begin() + proxyRow, added.begin(), added.end());
  endInsertRows();
}

void THistoryFilter::SourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  if (!filtering_) {
    // Paired with the endRemoveRows in SourceRowsRemoved.
    beginRemoveRows({}, first, last);
    return;
  }
  // While filtering, the shown rows within first to last leave the proxy before the source drops
  // them, while views can still reach their data. Example: rows_ {1,3,6}, rows 2 to 4 removed:
  // proxy row 1 goes, leaving {1,6}.
  const auto from = std::lower_bound(rows_.begin(), rows_.end(), first);
  const auto to = std::upper_bound(from, rows_.end(), last);
  if (from == to) return;
  beginRemoveRows({}, int(from - rows_.begin()), int(to - rows_.begin()) - 1);
  rows_.erase(from, to);
  endRemoveRows();
}

void THistoryFilter::SourceRowsRemoved(const QModelIndex& parent, int first, int last) {
  if (parent.isValid()) return;
  if (!filtering_) {
    endRemoveRows();
    return;
  }
  // The shown rows behind the removed ones move up with their entries.
  const int count = last - first + 1;
  // The removed rows are already gone from rows_, so the first value above last is the first to
  // move: {1,6} with 3 rows removed becomes {1,3}.
  for (auto it = std::upper_bound(rows_.begin(), rows_.end(), last); it != rows_.end(); ++it)
    *it -= count;
}

void THistoryFilter::SourceAboutToBeReset() {
  beginResetModel();
}

void THistoryFilter::SourceReset() {
  // The table is rebuilt from the reset source; without search text there is no table to rebuild.
  if (filtering_) rows_ = Matching(needle_);
  endResetModel();
}
