// What the main window takes from its surroundings, and the dialogs it
// opens, which are created after it.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "Calculator.h"
#include "ImportFile.h"
#include "kv_calc_PlotForm.h"
#include "kv_lng_utilities.h"

class QWidget;
class TKVAboutForm;
class TManageVarsForm;
class TSelLngDlg;

// The save dialog's answer: the file name (empty when cancelled) and the
// type chosen in its list (empty or unknown: the text file).
struct TExportChoice {
  QString Name;
  QString Filter;
};

// What the window takes from its surroundings; tests replace the dialogs.
struct TMainFormOptions {
  std::string SettingsFile;                   // empty: beside the executable
  std::optional<TRegionalSettings> Regional;  // empty: the system locale's
  // Asks for an export file name and type; an empty name when cancelled.
  std::function<TExportChoice(QWidget* parent, const QString& lastName)> AskExportFile;
  // Asks for a file to import; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& lastName)> AskImportFile;
  // Asks whether an export file replaces the history and variables or adds
  // to them; nothing when cancelled.
  std::function<std::optional<TImportMode>(QWidget* parent)> AskImportMode;
  // Asks before an import goes on (many errors, commands that write files,
  // many entries); true for Ja. The careful answer is No.
  std::function<bool(QWidget* parent, const QString& question)> AskImportQuestion;
  // How long an import runs before its progress dialog shows.
  int ImportProgressDelayMs = 500;
  // Shows an error in the "Fehler" box.
  std::function<void(QWidget* parent, const QString& message)> ShowError;
  // After the settings could not be written at exit: true to quit anyway.
  std::function<bool(QWidget* parent)> AskQuitWithoutSaving;
  // Shows a notice in the "Information" box.
  std::function<void(QWidget* parent, const QString& message)> ShowInformation;
  // Shows a notice in the "Warnung" box.
  std::function<void(QWidget* parent, const QString& message)> ShowWarning;
  TLngLoadOptions LngLoad;
  // The plot window's file question and message boxes.
  TPlotFormOptions Plot;
};

// The dialogs the window opens; the features ask for them when an action
// runs. One given (SetDialogs) is used as it is; one not given but with a
// builder is built at its first use: most sessions never open it, and
// building them all made a good part of the start.
class TMainFormDialogs {
 public:
  void Set(TManageVarsForm* manageVars, TKVAboutForm* about, TSelLngDlg* selLng);

  // Built now if need be; null when neither given nor buildable.
  TManageVarsForm* ManageVars();
  TKVAboutForm* About();
  TSelLngDlg* SelLng();
  // As far as they exist; never builds.
  TManageVarsForm* BuiltManageVars() const { return manageVars_; }
  TKVAboutForm* BuiltAbout() const { return about_; }

  std::function<TManageVarsForm*()> BuildManageVars;
  std::function<TKVAboutForm*()> BuildAbout;
  std::function<TSelLngDlg*()> BuildSelLng;
  // Hears each dialog a builder made, before it is used (the language
  // package translates it).
  std::function<void(QWidget* dialog)> Built;

 private:
  template <class Dialog>
  Dialog* Use(Dialog*& dialog, const std::function<Dialog*()>& build);

  TManageVarsForm* manageVars_ = nullptr;
  TKVAboutForm* about_ = nullptr;
  TSelLngDlg* selLng_ = nullptr;
};
