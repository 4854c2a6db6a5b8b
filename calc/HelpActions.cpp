/*
 * Turns the Help menu's four actions into rows for the action registry; each row's handler asks
 * the dialogs for the About window and hands the work to it.
 */
#include "HelpActions.h"

#include "kv_calc_AboutForm.h"

THelpActions::THelpActions(QObject* window, TMainFormDialogs& dialogs)
    : QObject(window), dialogs_(dialogs) {}

// clang-format off
std::vector<TActionRow> THelpActions::ActionRows() {
  // The handlers capture this, so they must not run after this object, a child of the window, is
  // gone.
  return {
      {"aHelp", "Hilfe", "Help", {QKeySequence(Qt::Key_F1)}, 10, [this] { aHelpExecute(); }},
      {"aHomepage", "Homepage", "Help", {}, -1, [this] { aHomepageExecute(); }},
      {"aEMail", "E-Mail", "Help", {}, -1, [this] { aEMailExecute(); }},
      {"aAbout", "Info...", "Help", {}, -1, [this] { aAboutExecute(); }},
  };
}
// clang-format on

void THelpActions::aHelpExecute() {
  // When About() gives null, the action does nothing.
  if (TKVAboutForm* about = dialogs_.About()) about->OpenHelp();
}
void THelpActions::aHomepageExecute() {
  if (TKVAboutForm* about = dialogs_.About()) about->OpenHomepage();
}
void THelpActions::aEMailExecute() {
  if (TKVAboutForm* about = dialogs_.About()) about->OpenEMail();
}
void THelpActions::aAboutExecute() {
  if (TKVAboutForm* about = dialogs_.About()) about->Execute();
}
