// The settings file and the export with a long history: 100,000 entries and
// 50 variables. Save and load go through a real file in a temporary folder
// (the save includes its fsync); they should stay well under a second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExportFile.h"
#include "HistoryEntry.h"
#include "SettingsFile.h"
#include "TestSupport.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kVariables = 50;

// The window as the settings file keeps it: all five options checked.
TWindowState BenchWindow() {
  TWindowState window;
  window.Expression = "SIN(PI/4)*2";
  return window;
}

// Typical entries: expressions of 10 to 40 characters, results of 15 digits, some errors and
// commands.
std::vector<std::string> LongHistory() {
  std::vector<std::string> history;
  history.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const std::string n = std::to_string(i);
    if (i % 50 == 0)
      history.push_back(MakeEntry("$def v" + n + " " + n, "Done"));
    else if (i % 20 == 0)
      history.push_back(MakeEntry(n + "/0", "ERROR: Division durch 0"));
    else
      history.push_back(MakeEntry("SQRT(" + n + ")*PI+LN(" + n + ",5)^2", "1234,56789012345"));
  }
  return history;
}

void Fill(TCalculator& calc) {
  calc.Regional.DecimalSeparator = ',';
  for (int i = 0; i < kVariables; ++i) calc.SetVariable("var" + std::to_string(i), i / 7.0L);
}

void BM_SaveSettings(benchmark::State& state) {
  TempFolder folder;
  NoHost host;
  TCalculator calc(host);
  Fill(calc);
  const TWindowState window = BenchWindow();
  calc.History.InsertBlock(0, LongHistory());
  const std::string file = folder / "KVCalc.INI";
  SaveSettingsAtExit(file, window, calc);  // the usual case replaces a file of this size
  for (auto _ : state) SaveSettingsAtExit(file, window, calc);
  state.counters["bytes"] = double(std::filesystem::file_size(file));
}

void BM_LoadSettings(benchmark::State& state) {
  TempFolder folder;
  const std::string file = folder / "KVCalc.INI";
  {
    NoHost host;
    TCalculator calc(host);
    Fill(calc);
    calc.History.InsertBlock(0, LongHistory());
    SaveSettingsAtExit(file, BenchWindow(), calc);
  }
  for (auto _ : state) {
    // A fresh window and calculator each time, as at program start.
    NoHost host;
    TCalculator calc(host);
    calc.Regional.DecimalSeparator = ',';
    TWindowState window;
    LoadSettings(file, window, calc);
    if (calc.History.Count() != size_t(kEntries) || calc.Vars.size() != size_t(kVariables))
      state.SkipWithError("the load lost entries");
  }
}

void BM_ExportToFile(benchmark::State& state) {
  TempFolder folder;
  NoHost host;
  TCalculator calc(host);
  Fill(calc);
  const std::vector<std::string> history = LongHistory();
  const std::string file = folder / "export.txt";
  for (auto _ : state) ExportToFile(file, history, calc.Vars, calc.Regional.DecimalSeparator);
}

}  // namespace

BENCHMARK(BM_SaveSettings)
    ->Name("Settings/Save/100000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LoadSettings)
    ->Name("Settings/Load/100000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExportToFile)->Name("Export/100000")->Unit(benchmark::kMillisecond)->UseRealTime();
