// The window with a long history: a start that loads it from the settings
// file (against an empty start), the memory an entry costs, filling the list,
// one scroll step with its repaint (smooth scrolling needs this well under a
// frame, 16 ms), a key typed into the search line, the exit save and $export,
// and a million entries loaded, added to and saved. The list shows the
// calculator's history through its model in each of them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

std::vector<std::string> Entries(int count = kEntries) {
  std::vector<std::string> entries;
  entries.reserve(size_t(count));
  for (int i = 0; i < count; ++i)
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
void WriteLongHistory(const QTemporaryDir& dir, int count = kEntries) {
  auto form = NewForm(dir);
  Append(*form, Entries(count));
  if (!form->SaveQuietly()) std::abort();
}

// The heap in use: what a structure costs is the difference before and after.
// Large blocks come straight from the system (mmap) and count too.
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

size_t TextBytes(const std::vector<std::string>& entries) {
  size_t bytes = 0;
  for (const std::string& e : entries) bytes += e.size();
  return bytes;
}

// The window as the user sees it come up: read from the settings file, shown,
// and the list drawn once.
std::unique_ptr<TMainForm> StartShown(const QTemporaryDir& dir) {
  auto form = NewForm(dir);
  form->show();
  auto* list = form->findChild<QListView*>("lbList");
  QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  list->viewport()->render(&canvas);
  QCoreApplication::processEvents();
  return form;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The processor time of this process: on a machine shared with other work the
// wall clock measures the neighbours as well.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The resident memory of this process.
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The start with 100,000 entries against an empty start, one after the other
// in each iteration so that both see the same state of the machine. The
// time is the long start's processor time; "ratio" divides the sums.
void BM_HistoryStart100kVsEmpty(benchmark::State& state) {
  App();
  QTemporaryDir emptyDir, fullDir;
  WriteLongHistory(emptyDir, 0);
  WriteLongHistory(fullDir);
  StartShown(emptyDir);  // the first window loads fonts and styles for both
  double empty = 0, full = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    StartShown(emptyDir).reset();
    const double t1 = CpuSeconds();
    auto form = StartShown(fullDir);
    const double t2 = CpuSeconds();
    if (form->Calculator().History.Count() != size_t(kEntries))
      state.SkipWithError("the load lost entries");
    empty += t1 - t0;
    full += t2 - t1;
    state.SetIterationTime(t2 - t1);
    form.reset();
  }
  const double n = double(state.iterations());
  state.counters["empty_ms"] = empty / n * 1e3;
  state.counters["full_ms"] = full / n * 1e3;
  state.counters["ratio"] = empty > 0 ? full / empty : 0;
}
BENCHMARK(BM_HistoryStart100kVsEmpty)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Heap bytes per entry beyond the entry's own text: the history alone, and
// the whole window started from a settings file (history, model, filter,
// list) against an empty window.
void BM_HistoryBytesPerEntry(benchmark::State& state) {
  App();
  QTemporaryDir emptyDir, fullDir;
  WriteLongHistory(emptyDir, 0);
  WriteLongHistory(fullDir);
  StartShown(emptyDir);
  const std::vector<std::string> entries = Entries();
  const double text = double(TextBytes(entries));
  double store = 0, window = 0;
  for (auto _ : state) {
    {
      const size_t before = HeapInUse();
      THistory history;
      history.InsertBlock(0, entries);
      store = (double(HeapInUse() - before) - text) / kEntries;
    }
    size_t before = HeapInUse();
    auto empty = StartShown(emptyDir);
    const double emptyCost = double(HeapInUse() - before);
    empty.reset();
    malloc_trim(0);
    before = HeapInUse();
    const double rssBefore = ResidentBytes();
    auto full = StartShown(fullDir);
    window = (double(HeapInUse() - before) - emptyCost - text) / kEntries;
    // Also what the start leaves resident: parsing the file may grow the heap
    // beyond what stays in use.
    state.counters["window_rss_per_entry"] = (ResidentBytes() - rssBefore) / kEntries;
  }
  state.counters["store_bytes_per_entry"] = store;
  state.counters["window_bytes_per_entry"] = window;
  state.counters["text_bytes_per_entry"] = text / kEntries;
}
BENCHMARK(BM_HistoryBytesPerEntry)->Unit(benchmark::kMillisecond)->Iterations(1);

// One new entry on top of a history of range(0) entries: the store alone,
// and the window's history, whose model, filter and list hear of it.
void BM_HistoryInsertTop(benchmark::State& state) {
  THistory history;
  history.InsertBlock(0, Entries(int(state.range(0))));
  const std::string entry = MakeEntry("SIN(1)*2,5+X", "2.1036774620197414");
  for (auto _ : state) history.InsertTop(entry);
}
BENCHMARK(BM_HistoryInsertTop)->Arg(10)->Arg(1'000'000)->Iterations(20000);

void BM_HistoryInsertTopWindow(benchmark::State& state) {
  App();
  QTemporaryDir dir;
  auto form = NewForm(dir);
  Append(*form, Entries(int(state.range(0))));
  THistory& history = form->Calculator().History;
  const std::string entry = MakeEntry("SIN(1)*2,5+X", "2.1036774620197414");
  for (auto _ : state) history.InsertTop(entry);
}
BENCHMARK(BM_HistoryInsertTopWindow)->Arg(10)->Arg(1'000'000)->Iterations(200);

// A million entries: the window starts from their settings file, takes one
// calculation on top and saves all 1,000,001; the next start has them all.
// Also the time one calculation on top of a million takes.
void BM_HistoryMillion(benchmark::State& state) {
  constexpr int kMillion = 1'000'000;
  App();
  QTemporaryDir dir;
  WriteLongHistory(dir, kMillion);
  for (auto _ : state) {
    auto form = StartShown(dir);
    THistory& history = form->Calculator().History;
    if (history.Count() != size_t(kMillion)) state.SkipWithError("the load lost entries");
    auto* edit = form->findChild<QLineEdit*>("ebExpression");
    edit->setText("1+2");
    const auto t0 = std::chrono::steady_clock::now();
    form->findChild<QAction*>("aCalculate")->trigger();
    state.counters["enter_ms"] = Seconds(std::chrono::steady_clock::now() - t0) * 1e3;
    // What the user waits for: the list drawn again with the new entry.
    auto* list = form->findChild<QListView*>("lbList");
    QImage canvas(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    list->viewport()->render(&canvas);
    state.counters["enter_and_paint_ms"] = Seconds(std::chrono::steady_clock::now() - t0) * 1e3;
    if (history.Count() != size_t(kMillion) + 1 || EntryExpression(history[0]) != "1+2")
      state.SkipWithError("the calculation did not go on top");
    if (!form->SaveQuietly()) state.SkipWithError("the save failed");
    form.reset();
    if (NewForm(dir)->Calculator().History.Count() != size_t(kMillion) + 1)
      state.SkipWithError("the saved file lost entries");
    WriteLongHistory(dir, kMillion);  // the next iteration starts as this one did
  }
}
BENCHMARK(BM_HistoryMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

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
