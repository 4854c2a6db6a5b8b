// Language packages: the stored one at the first showing, and the selection
// dialog (aLoadLngDLL). A package translates the main window, the variables
// dialog, the plot and help windows (not About, not the selection itself),
// and its messages go to the calculator's table.
#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionRegistry.h"
#include "LngPackHeader.h"
#include "LngPackTranslation.h"
#include "MainFormOptions.h"

class TLanguageActions : public QObject {
 public:
  // settingsFile keeps the chosen package; guard runs the selection at the
  // first showing as it runs an action.
  TLanguageActions(QWidget* window, const TMainFormOptions& options, TCalculator& calc,
                   TMainFormDialogs& dialogs, const std::string& settingsFile,
                   TActionRegistry& actions, TPlotForm* plot,
                   std::function<void(const QString&)> showInformation,
                   TActionRegistry::Guard guard);

  std::vector<TActionRow> ActionRows();

  // The first showing: the stored package without its splash, or the
  // selection when no choice was ever stored; nothing when the settings
  // file could not be read.
  void LoadAtFirstShowing(bool settingsUnreadable);

  // Translates part, built in the main window after a package was loaded
  // (the extended catalog switched on), as the package translated the rest.
  void TranslateAgain(QObject* part);

 private:
  void aLoadLngDLLExecute();
  // A dialog built after the first showing comes up in the package's language.
  void DialogBuilt(QWidget* dialog);
  void Load(const std::string& fileName, bool allowSplash);

  QWidget* window_;
  const TMainFormOptions& options_;
  TCalculator& calc_;
  TMainFormDialogs& dialogs_;
  const std::string& settingsFile_;
  TActionRegistry& actions_;
  TPlotForm* plotForm_;
  std::function<void(const QString&)> ShowInformation;
  TActionRegistry::Guard RunGuarded;

  // The windows a language package translates, and what it leaves alone.
  QList<QWidget*> FLngForms;
  QList<QObject*> FLngExclude;
  TLngPackInfo LngPackInfo;
  bool LngLoaded = false;
  bool shown_ = false;                           // LoadAtFirstShowing has run
  std::shared_ptr<const TLngFile> translation_;  // the last package's, for TranslateAgain
};
