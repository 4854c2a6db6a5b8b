#include "kv_calc_ManageVarsForm.h"

TManageVarsForm::TManageVarsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ManageVarsForm");
  setWindowTitle("Variablen verwalten");
}
