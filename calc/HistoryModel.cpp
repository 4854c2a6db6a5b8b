#include "HistoryModel.h"

#include <string_view>

#include "HistoryEntry.h"

namespace {
// The expression and result of an entry as EntryExpression and EntryResult
// read them, without copies: the result ends at a second separator. The
// delegate asks for both on each paint, so only the visible rows are split,
// and only when painted.
std::pair<std::string_view, std::string_view> SplitEntry(std::string_view entry) {
  const size_t first = entry.find(EntrySeparator);
  if (first == std::string_view::npos) return {};
  const std::string_view rest = entry.substr(first + EntrySeparator.size());
  return {entry.substr(0, first), rest.substr(0, rest.find(EntrySeparator))};
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

THistoryModel::THistoryModel(THistory& history, QObject* parent)
    : QAbstractListModel(parent), history_(history) {
  history_.AddListener(this);
}

THistoryModel::~THistoryModel() {
  history_.RemoveListener(this);
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(history_.Count());
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= history_.Count()) return {};
  const std::string_view entry = history_.View(size_t(index.row()));
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return FromUtf8(entry);
    case ExpressionRole:
      return FromUtf8(SplitEntry(entry).first);
    case ResultRole:
      return FromUtf8(SplitEntry(entry).second);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:  // the whole of what a narrow row shortens
      return AccessibleText(entry);
    default:
      return {};
  }
}

QString THistoryModel::AccessibleText(std::string_view entry) {
  const auto [expression, result] = SplitEntry(entry);
  return FromUtf8(expression) + " = " + FromUtf8(result);
}

QHash<int, QByteArray> THistoryModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names[ExpressionRole] = "expression";
  names[ResultRole] = "result";
  return names;
}

void THistoryModel::BeginInsertEntries(size_t first, size_t last) {
  beginInsertRows({}, int(first), int(last));
}
void THistoryModel::EndInsertEntries() {
  endInsertRows();
}
void THistoryModel::BeginRemoveEntries(size_t first, size_t last) {
  beginRemoveRows({}, int(first), int(last));
}
void THistoryModel::EndRemoveEntries() {
  endRemoveRows();
}
void THistoryModel::BeginResetEntries() {
  beginResetModel();
}
void THistoryModel::EndResetEntries() {
  endResetModel();
}
