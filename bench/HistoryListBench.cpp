// The window with a long history: a start that loads it from the settings
// file, filling the list, one scroll step with its repaint (smooth scrolling
// needs this well under a frame, 16 ms), a key typed into the search line,
// the exit save and $export. The list
// shows the calculator's history through its model in each of them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdlib>

#include "ClipboardEntries.h"
#include "HistoryEntry.h"
#include "KVXUtils.h"
#include "WholeFile.h"
#include "kv_calc_MainForm.h"

namespace {

constexpr int kEntries = 100000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "kv_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: at exit, Qt's own globals may be gone before a static
  // application object, and its clean-up would then touch them.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::vector<std::string> Entries() {
  std::vector<std::string> entries;
  entries.reserve(kEntries);
  for (int i = 0; i < kEntries; ++i)
    entries.push_back(MakeEntry("SIN(" + std::to_string(i) + ")*2,5+X", std::to_string(i * 0.5)));
  return entries;
}

std::unique_ptr<TMainForm> NewForm(const QTemporaryDir& dir) {
  TMainFormOptions options;
  options.SettingsFile = QDir(dir.path()).filePath("KVCalc.INI").toStdString();
  options.Regional = TRegionalSettings{};
  options.ShowError = [](QWidget*, const QString&) {};
  options.AskQuitWithoutSaving = [](QWidget*) { return true; };
  return std::make_unique<TMainForm>(options);
}

void Append(TMainForm& form, std::vector<std::string> entries) {
  THistory& history = form.Calculator().History;
  history.InsertBlock(history.Count(), std::move(entries));
}

// A settings file holding the long history, written by a window that has it.
void WriteLongHistory(const QTemporaryDir& dir) {
  auto form = NewForm(dir);
  Append(*form, Entries());
  if (!form->SaveQuietly()) std::abort();
}

void BM_HistoryLoad100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  WriteLongHistory(dir);
  for (auto _ : state) {
    auto form = NewForm(dir);  // reads the file as at program start
    if (form->Calculator().History.Count() != size_t(kEntries))
      state.SkipWithError("the load lost entries");
  }
}
BENCHMARK(BM_HistoryLoad100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistorySave100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  Append(*form, Entries());
  for (auto _ : state)
    if (!form->SaveQuietly()) state.SkipWithError("the save failed");
}
BENCHMARK(BM_HistorySave100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least BM_HistorySave100k can cost: the bytes of that save written as
// it writes them (a new file, synced, renamed over the old one).
void BM_HistorySaveBytes100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  Append(*form, Entries());
  if (!form->SaveQuietly()) std::abort();
  const std::string file = form->SettingsFileName();
  std::string bytes;
  if (ReadWholeFile(file, bytes) != ReadResult::Ok) std::abort();
  const WriteOptions options{.tempPrefix = ".KVCalc.INI.", .recoveryFolder = GetTempFolder()};
  for (auto _ : state)
    if (WriteWholeFile(file, bytes, options) != WriteResult::Written)
      state.SkipWithError("the write failed");
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_HistorySaveBytes100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryExport100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  Append(*form, Entries());
  const std::string command = "$export " + QDir(dir.path()).filePath("export.txt").toStdString();
  for (auto _ : state) {
    const auto parts = form->Calculator().Calculate(command);
    if (!parts || parts->Result != "Done") state.SkipWithError("the export failed");
  }
}
BENCHMARK(BM_HistoryExport100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryFill100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  const std::vector<std::string> entries = Entries();
  for (auto _ : state) {
    auto form = NewForm(dir);
    Append(*form, entries);
    benchmark::DoNotOptimize(form.get());
  }
}
BENCHMARK(BM_HistoryFill100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryScrollStep100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  Append(*form, Entries());
  form->show();
  auto* list = form->findChild<QListView*>("lbList");
  QScrollBar* bar = list->verticalScrollBar();
  // Rendering into an image paints every visible entry, whether or not the
  // platform shows the window.
  QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  int value = 0;
  for (auto _ : state) {
    value = (value + bar->pageStep()) % std::max(1, bar->maximum());
    bar->setValue(value);
    list->viewport()->render(&canvas);
  }
  form->hide();
}
BENCHMARK(BM_HistoryScrollStep100k)->Unit(benchmark::kMicrosecond);

// One key typed into the search line over a long history: the filter runs
// over every entry and the list repaints what it shows.
void BM_HistoryFindKey100k(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  Append(*form, Entries());
  form->show();
  auto* find = form->findChild<QLineEdit*>("ebFind");
  auto* list = form->findChild<QListView*>("lbList");
  QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  // Half the keys narrow to about a tenth of the entries, half widen again.
  const QString texts[] = {"(9", "(", "sin(12", "sin("};
  size_t i = 0;
  for (auto _ : state) {
    find->setText(texts[i++ % std::size(texts)]);
    list->viewport()->render(&canvas);
  }
  form->hide();
}
BENCHMARK(BM_HistoryFindKey100k)->Unit(benchmark::kMillisecond);

// One repaint of the list holding a single line of three million characters:
// pasted (cut to an entry's length on the way in), and put into the list
// whole, as the delegate alone has to cope with.
void HistoryPaintHugeEntry(benchmark::State& state, bool pasted) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  const std::string line = MakeEntry(std::string(3'000'000, '7') + "+1", "8");
  if (pasted) {
    const auto entries = ParseClipboardText(std::string(ClipboardMarker) + "\r\n" + line + "\r\n");
    Append(*form, *entries);
  } else {
    Append(*form, {line});
  }
  form->show();
  auto* list = form->findChild<QListView*>("lbList");
  QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) list->viewport()->render(&canvas);
  form->hide();
}
void BM_HistoryPaintPasted3MB(benchmark::State& state) {
  HistoryPaintHugeEntry(state, true);
}
void BM_HistoryPaintWhole3MB(benchmark::State& state) {
  HistoryPaintHugeEntry(state, false);
}
BENCHMARK(BM_HistoryPaintPasted3MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPaintWhole3MB)->Unit(benchmark::kMicrosecond);

}  // namespace
