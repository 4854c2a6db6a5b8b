// The Help menu: help, homepage, e-mail and the About window, all opened
// through the About window, which knows the addresses.
#pragma once

#include <QObject>
#include <vector>

#include "ActionRegistry.h"
#include "MainFormOptions.h"

class THelpActions : public QObject {
 public:
  THelpActions(QObject* window, TMainFormDialogs& dialogs);

  std::vector<TActionRow> ActionRows();

 private:
  void aHelpExecute();
  void aHomepageExecute();
  void aEMailExecute();
  void aAboutExecute();

  TMainFormDialogs& dialogs_;
};
