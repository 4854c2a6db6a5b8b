// What only the program around the calculator can do for a command: the
// window (or the terminal session of kvcalc-eval) implements it.
#pragma once

#include <string>

class Host {
 public:
  virtual ~Host() = default;

  // $title: the window caption and the application title become text.
  virtual void SetTitle(const std::string& text) = 0;
  // $minimize: minimises the application.
  virtual void Minimize() = 0;
  // $close: runs the exit routine (saves the settings the options select)
  // and ends the program once the current action has added its entry. May throw.
  virtual void Close() = 0;
};
