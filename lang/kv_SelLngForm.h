// The language selection dialog.
#pragma once

#include <QDialog>

class TSelLngDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TSelLngDlg(QWidget* parent = nullptr);
};
