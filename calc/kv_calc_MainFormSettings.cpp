// The main window and the settings file: the window's state as values, the
// load at start, the save at exit.
#include <QAction>
#include <QLineEdit>
#include <cstdio>

#include "KVXUtils.h"
#include "OptionActions.h"
#include "kv_calc_MainForm.h"

// ---------------------------------------------------------------- settings

void TMainForm::LoadSettings() {
  if (SettingsFileUnreadable(settingsFile_)) {
    // Its content is unknown: an empty start that saved at exit would
    // replace whatever the user had there.
    settingsUnreadable_ = true;
    ShowError(QString::fromStdString(UnreadableSettingsMessage(settingsFile_)));
    // $save refuses with the same words rather than a write error.
    calc_.WindowState = [this]() -> TWindowState {
      throw Exception(UnreadableSettingsMessage(settingsFile_));
    };
    return;
  }
  // A refused variable name stops the load: the error is shown and the
  // window opens with what was read until then.
  TWindowState state = WindowState();
  bool applied = false;
  RunGuarded([&] {
    try {
      ::LoadSettings(settingsFile_, state, calc_);
    } catch (...) {
      // All but the refused variable was read: the window shows it before
      // the error box does.
      ApplyWindowState(state);
      applied = true;
      throw;
    }
  });
  if (!applied) ApplyWindowState(state);
  placement_.OffsetForCopy(RunningCopyIndex(settingsFile_));
  placement_.PlaceOnScreens();
}

TWindowState TMainForm::WindowState() const {
  TWindowState state;
  placement_.Read(state);
  state.Expression = ebExpression->text().toStdString();
  state.CheckedOptions = 0;
  for (SaveOption option : kSaveOptions)
    state.SetOptionChecked(option, optionActions_->OptionAction(option)->isChecked());
  state.Extended = Action("aExtended")->isChecked();
  state.Degrees = Action("aDegrees")->isChecked();
  state.Preview = Action("aPreview")->isChecked();
  return state;
}

void TMainForm::ApplyWindowState(const TWindowState& state) {
  for (SaveOption option : kSaveOptions)
    optionActions_->OptionAction(option)->setChecked(state.OptionChecked(option));
  optionActions_->ApplyExtendedOptions(state.Extended, state.Degrees);
  Action("aPreview")->setChecked(state.Preview);
  placement_.Apply(state);
  ebExpression->setText(QString::fromStdString(state.Expression));
}

void TMainForm::SaveOnExit() {
  if (settingsUnreadable_) return;  // left untouched, as said at start
  SaveSettingsAtExit(settingsFile_, WindowState(), calc_);
}

void TMainForm::EndSession() {
  SaveQuietly();
  exitConfirmed_ = true;
  close();
}

bool TMainForm::SaveQuietly() {
  // Nobody may be there to answer a question: a failure is one line on
  // standard error, and the session ends anyway.
  try {
    SaveOnExit();
    return true;
  } catch (const Exception& e) {
    std::fprintf(stderr, "KVCalc: %s\n", e.Message().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KVCalc: %s\n", e.what());
  }
  return false;
}
