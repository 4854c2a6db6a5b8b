#include "kv_calc_AboutForm.h"

TKVAboutForm::TKVAboutForm(QWidget* parent) : QDialog(parent) {
  setObjectName("KVAboutForm");
  setWindowTitle("Info");
}
