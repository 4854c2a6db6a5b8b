// The history as a list model: one row per entry, newest first. It follows
// every change of the THistory it shows, whoever makes it (a calculation,
// a paste, a load), so the list view never holds a copy of its own.
#pragma once

#include <QAbstractListModel>
#include <string_view>

#include "History.h"

class THistoryModel : public QAbstractListModel, private THistoryListener {
 public:
  enum Role {
    ExpressionRole = Qt::UserRole + 1,  // the part before the separator
    ResultRole,                         // the part after it (an error text, too)
  };

  explicit THistoryModel(THistory& history, QObject* parent = nullptr);
  ~THistoryModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // DisplayRole: the whole entry; AccessibleTextRole and ToolTipRole:
  // "expression = result", as a screen reader says it; ExpressionRole and
  // ResultRole.
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  THistory& History() const { return history_; }

  // "expression = result" of an entry, as a screen reader says it: its
  // error text is its result part.
  static QString AccessibleText(std::string_view entry);

 private:
  void BeginInsertEntries(size_t first, size_t last) override;
  void EndInsertEntries() override;
  void BeginRemoveEntries(size_t first, size_t last) override;
  void EndRemoveEntries() override;
  void BeginResetEntries() override;
  void EndResetEntries() override;

  THistory& history_;
};
