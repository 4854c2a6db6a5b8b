// The system's font configuration loaded on a worker thread while Qt
// connects to the display: the first text the window lays out (the edit
// line's) would otherwise wait for it on the main thread, 10 to 15 ms of a
// start. Only where Qt itself uses the font configuration library; elsewhere
// (Windows, a Qt without it) nothing happens.
#pragma once

#include <thread>

class TFontWarmUp {
 public:
  // Starts the worker; without a thread to be had, Qt loads the
  // configuration itself, as without this.
  TFontWarmUp();
  // Waits for the worker, so that it never runs into the program's end.
  ~TFontWarmUp();
  TFontWarmUp(const TFontWarmUp&) = delete;
  TFontWarmUp& operator=(const TFontWarmUp&) = delete;

  // Returns once the configuration is loaded (or the worker has given up).
  // Called before the first text is laid out, so that Qt takes the loaded
  // configuration instead of loading a second one beside the worker.
  void Wait();

 private:
  std::thread worker_;
};
