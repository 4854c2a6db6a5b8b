// What the settings file keeps of the main window, as plain values: the
// window reads it at start and hands out its current one to be saved.
#pragma once

#include <initializer_list>
#include <string>

// The save options; each value is its bit of a save selector.
enum class SaveOption { WinPos = 1, WinSize = 2, Vars = 4, Expr = 8, List = 16 };

inline constexpr SaveOption kSaveOptions[] = {SaveOption::WinPos, SaveOption::WinSize,
                                              SaveOption::Vars, SaveOption::Expr, SaveOption::List};

// The selector naming these parts.
constexpr int SaveSelectorOf(std::initializer_list<SaveOption> options) {
  int selector = 0;
  for (SaveOption option : options) selector |= int(option);
  return selector;
}

struct TWindowState {
  // Outer (frame) bounds of the normal state, also while maximized.
  int Left = 192;
  int Top = 107;
  int Width = 429;
  int Height = 355;
  bool Maximized = false;
  // The edit line.
  std::string Expression;
  // The check marks of the save options, as a selector (all five: 31).
  int CheckedOptions = 31;
  // The extended function set and angles in degrees (Main, not a save option).
  bool Extended = false;
  bool Degrees = false;
  // The result shown while typing (Main, kept only once switched off).
  bool Preview = true;

  bool OptionChecked(SaveOption option) const { return (CheckedOptions & int(option)) != 0; }
  void SetOptionChecked(SaveOption option, bool checked) {
    CheckedOptions = checked ? (CheckedOptions | int(option)) : (CheckedOptions & ~int(option));
  }
  bool operator==(const TWindowState&) const = default;
};
