// The rows the history list shows: every entry while the search text is
// empty, else the entries whose expression or result holds it (any letter
// case, a decimal comma or full stop either way), in their order.
//
// Without search text the rows are the entries themselves: no row table,
// and the history's changes pass straight through, so that a long history
// costs the list nothing here. With it, a table of the shown entries'
// rows; changes of the text or of the history reach a view as the rows
// that leave and come, so that selection and current row stay on the
// entries that remain.
#pragma once

#include <QAbstractProxyModel>
#include <QList>
#include <QString>
#include <vector>

class THistoryFilter : public QAbstractProxyModel {
 public:
  explicit THistoryFilter(QObject* parent = nullptr);

  // source: a flat list model (rows of one level, told by row signals and
  // resets).
  void setSourceModel(QAbstractItemModel* source) override;
  void SetText(const QString& text);
  const QString& Text() const { return text_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

 private:
  bool Accepts(int sourceRow, const QString& needle) const;
  // The source rows that hold needle, ascending.
  std::vector<int> Matching(const QString& needle) const;
  // Turns the shown rows into rows (ascending), told as removals, then insertions.
  void ShowRows(const std::vector<int>& rows);

  void SourceRowsAboutToBeInserted(const QModelIndex& parent, int first, int last);
  void SourceRowsInserted(const QModelIndex& parent, int first, int last);
  void SourceRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void SourceRowsRemoved(const QModelIndex& parent, int first, int last);
  void SourceAboutToBeReset();
  void SourceReset();

  QString text_;
  QString needle_;  // text_ as compared
  // Whether rows_ holds the shown rows; else every source row shows.
  bool filtering_ = false;
  std::vector<int> rows_;  // the source rows shown, ascending
  QList<QMetaObject::Connection> connections_;
};
