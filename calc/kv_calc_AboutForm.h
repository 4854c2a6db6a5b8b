// The About window.
#pragma once

#include <QDialog>

class TKVAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKVAboutForm(QWidget* parent = nullptr);
};
