#include "kv_calc_ManageVarsForm.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cfloat>
#include <cmath>

#include "Calculator.h"
#include "LanguageFollower.h"
#include "NumberFormat.h"
#include "Parser10Errors.h"

namespace {

constexpr int kRowHeight = 24;

// A value list editor: names in a read-only key column, values edited in
// place. A changed value is handed to Validate when its cell is left (another
// cell, Tab, Enter, the dialog closing); a refused value keeps its editor
// open with the typed text.
class TValueListEditor : public QTableWidget {
 public:
  // Row counted from the first variable row; false when refused.
  std::function<bool(int row, const QString& key, const QString& value)> Validate;

  explicit TValueListEditor(QWidget* parent);

  // Leaves the cell being edited; false when its value was refused.
  bool LeaveEditedCell() {
    if (!editor_) return true;
    QWidget* editor = editor_;
    commitData(editor);
    if (refused_ == editor) {
      refused_ = nullptr;
      editor->setFocus();
      return false;
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
  }

  void EditorOpened(QWidget* editor, const QModelIndex& index) {
    editor_ = editor;
    editIndex_ = index;
  }
  bool Validating() const { return validating_; }

 protected:
  void commitData(QWidget* editor) override {
    if (validating_) return;
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || editor != editor_ || !editIndex_.isValid()) {
      QTableWidget::commitData(editor);
      return;
    }
    const int row = editIndex_.row();
    const QTableWidgetItem* valueCell = item(row, 1);
    if (valueCell && line->text() == valueCell->text()) return;  // unchanged
    const QTableWidgetItem* keyCell = item(row, 0);
    validating_ = true;
    const bool accepted =
        !Validate || Validate(row, keyCell ? keyCell->text() : QString(), line->text());
    validating_ = false;
    if (accepted)
      QTableWidget::commitData(editor);
    else
      refused_ = editor;
  }

  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    if (validating_) return;  // the error box took the focus
    if (editor == refused_) {
      refused_ = nullptr;
      editor->setFocus();
      return;
    }
    if (editor == editor_) {
      editor_ = nullptr;
      editIndex_ = QPersistentModelIndex();
    }
    QTableWidget::closeEditor(editor, hint);
  }

  // Moving to another cell leaves the edited one first; a refused value
  // brings the current cell back to it.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    if (editor_ && previous == editIndex_ && current != editIndex_ && !LeaveEditedCell()) {
      selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
      return;
    }
    QTableWidget::currentChanged(current, previous);
  }

  // The key column takes no selection: the cursor stays in the value column.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    if (!next.isValid() || next.column() != 0) return next;
    const QModelIndex now = currentIndex();
    int row = next.row();
    if (action == MovePrevious && now.isValid() && now.row() == row) row = qMax(0, row - 1);
    return model()->index(row, 1);
  }

  void mousePressEvent(QMouseEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.column() == 0) {
      event->accept();
      return;
    }
    if (at.isValid() && at != editIndex_ && !LeaveEditedCell()) {
      event->accept();
      return;
    }
    QTableWidget::mousePressEvent(event);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.column() == 0) {
      event->accept();
      return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
  }

 private:
  QPointer<QWidget> editor_;
  QPersistentModelIndex editIndex_;
  QWidget* refused_ = nullptr;
  bool validating_ = false;
};

// Tells the table which editor is open, and keeps an edit open while another
// window (the error box, another program) has the focus.
class TValueCellDelegate : public QStyledItemDelegate {
 public:
  explicit TValueCellDelegate(TValueListEditor* table)
      : QStyledItemDelegate(table), table_(table) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    table_->EditorOpened(editor, index);
    return editor;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusOut) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // A click into the table moves the focus before the table sees the
      // click; the table leaves the cell itself when the click hits another.
      const QWidget* now = QApplication::focusWidget();
      if (table_->Validating() || reason == Qt::ActiveWindowFocusReason ||
          reason == Qt::PopupFocusReason || now == table_ || now == table_->viewport())
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TValueListEditor* table_;
};

TValueListEditor::TValueListEditor(QWidget* parent) : QTableWidget(0, 2, parent) {
  setItemDelegate(new TValueCellDelegate(this));
  setHorizontalHeaderLabels({"Name", "Wert"});
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setFixedHeight(kRowHeight);  // the title row
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setColumnWidth(0, 150);
  setColumnWidth(1, 147);
}

TValueListEditor* Editor(QTableWidget* table) {
  return static_cast<TValueListEditor*>(table);
}

}  // namespace

TManageVarsForm::TManageVarsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ManageVarsForm");
  setWindowTitle("Variablen verwalten");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  QFont font("MS Sans Serif");
  font.setPixelSize(16);
  setFont(font);
  // The client area of an outer frame of 327 × 255 (4-pixel sizing borders,
  // a 19-pixel caption).
  resize(319, 228);

  auto* table = new TValueListEditor(this);
  table->setObjectName("vleVars");
  table->Validate = [this](int row, const QString& key, const QString& value) {
    return vleVarsValidate(row + 1, key, value);
  };
  vleVars = table;
  vleVars->viewport()->installEventFilter(this);
  lblVars = new QLabel("Variablen", this);
  lblVars->setObjectName("lblVars");
  lblVars->hide();
  // The table's name follows the label a language package translates.
  FollowLanguage(vleVars, [this] { vleVars->setAccessibleName(lblVars->text()); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(vleVars);
}

void TManageVarsForm::Execute(TCalculator& calc) {
  SetCalculator(&calc);
  calc.PurgeVars();
  FillVarList();
  // Centred over the main window at every opening, wherever it was moved.
  setAttribute(Qt::WA_Moved, false);
  exec();
}

void TManageVarsForm::FillVarList() {
  // A package loaded since the last opening may have renamed it.
  vleVars->setAccessibleName(lblVars->text());
  vleVars->setRowCount(0);
  auto cell = [](const QString& text, Qt::ItemFlags flags) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(flags);
    return item;
  };
  if (!calc_ || calc_->Vars.empty()) {
    // The editor keeps one row; it belongs to no variable and takes no input.
    vleVars->setRowCount(1);
    vleVars->setItem(0, 0, cell(QString(), Qt::ItemIsEnabled));
    vleVars->setItem(0, 1, cell(QString(), Qt::ItemIsEnabled));
    return;
  }
  const char separator = calc_->Regional.DecimalSeparator;
  vleVars->setRowCount(static_cast<int>(calc_->Vars.size()));
  int row = 0;
  for (const TVar& var : calc_->Vars) {
    vleVars->setItem(row, 0, cell(QString::fromStdString(var.VarName), Qt::ItemIsEnabled));
    vleVars->setItem(row, 1,
                     cell(QString::fromStdString(FormatNumber(var.VarValue, separator)),
                          Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
    ++row;
  }
  vleVars->setCurrentCell(0, 1);
}

// The row's key is the name Vars holds for it; the value goes by the row.
bool TManageVarsForm::vleVarsValidate(int arow, const QString& /*keyName*/,
                                      const QString& keyValue) {
  const size_t entry = static_cast<size_t>(arow - 1);
  if (!calc_ || arow < 1 || entry >= calc_->Vars.size()) return false;  // a row of no variable
  try {
    calc_->ChangeVarValue(entry,
                          ParseNumber(keyValue.toStdString(), calc_->Regional.DecimalSeparator));
    return true;
  } catch (const Exception& e) {
    ReportError(QString::fromStdString(e.Message()));
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()));
  }
  return false;
}

void TManageVarsForm::done(int result) {
  if (!Editor(vleVars)->LeaveEditedCell()) return;
  QDialog::done(result);
}

void TManageVarsForm::FormResize() {
  const int width = vleVars->viewport()->width();
  vleVars->setColumnWidth(0, width / 2);
  vleVars->setColumnWidth(1, width - width / 2 - 2);
}

void TManageVarsForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

bool TManageVarsForm::eventFilter(QObject* watched, QEvent* event) {
  // The client width also changes when the vertical scroll bar comes or goes.
  if (watched == vleVars->viewport() && event->type() == QEvent::Resize) FormResize();
  return QDialog::eventFilter(watched, event);
}

void TManageVarsForm::ReportError(const QString& message) {
  if (ShowError) {
    ShowError(this, message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, "Fehler", message, QMessageBox::Ok, this);
  box.exec();
}
