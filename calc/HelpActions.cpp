#include "HelpActions.h"

#include "kv_calc_AboutForm.h"

THelpActions::THelpActions(QObject* window, const TMainFormDialogs& dialogs)
    : QObject(window), dialogs_(dialogs) {}

// clang-format off
std::vector<TActionRow> THelpActions::ActionRows() {
  return {
      {"aHelp", "Hilfe", "Help", {QKeySequence(Qt::Key_F1)}, 10, [this] { aHelpExecute(); }},
      {"aHomepage", "Homepage", "Help", {}, -1, [this] { aHomepageExecute(); }},
      {"aEMail", "E-Mail", "Help", {}, -1, [this] { aEMailExecute(); }},
      {"aAbout", "Info...", "Help", {}, -1, [this] { aAboutExecute(); }},
  };
}
// clang-format on

void THelpActions::aHelpExecute() {
  if (dialogs_.About) dialogs_.About->OpenHelp();
}
void THelpActions::aHomepageExecute() {
  if (dialogs_.About) dialogs_.About->OpenHomepage();
}
void THelpActions::aEMailExecute() {
  if (dialogs_.About) dialogs_.About->OpenEMail();
}
void THelpActions::aAboutExecute() {
  if (dialogs_.About) dialogs_.About->Execute();
}
