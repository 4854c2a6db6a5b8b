// The variables dialog: a table of the user's variables, values editable.
#pragma once

#include <QDialog>

class TManageVarsForm : public QDialog {
  Q_OBJECT

 public:
  explicit TManageVarsForm(QWidget* parent = nullptr);
};
