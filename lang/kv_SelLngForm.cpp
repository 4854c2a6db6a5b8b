#include "kv_SelLngForm.h"

TSelLngDlg::TSelLngDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("SelLngDlg");
  setWindowTitle("Sprache wählen");
}
