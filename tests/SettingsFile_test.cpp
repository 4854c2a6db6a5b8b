#include "SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "HistoryEntry.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Only the given options checked.
void CheckOnly(TWindowState& window, std::initializer_list<SaveOption> checked) {
  window.CheckedOptions = 0;
  for (SaveOption option : checked) window.SetOptionChecked(option, true);
}
std::vector<SaveOption> Checked(const TWindowState& window) {
  std::vector<SaveOption> checked;
  for (SaveOption option : kSaveOptions)
    if (window.OptionChecked(option)) checked.push_back(option);
  return checked;
}

void SetHistory(TCalculator& calc, std::vector<std::string> entries) {
  calc.History.Clear();
  calc.History.InsertBlock(0, std::move(entries));
}

using enum SaveOption;
const std::vector<SaveOption> kAll = {WinPos, WinSize, Vars, Expr, List};

class Settings : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) const { WriteFile(file, bytes); }
  std::string Read() const { return ReadFile(file); }

  // A fresh start: a new window and calculator read the file.
  struct Start {
    NoHost host;
    TWindowState window;
    TCalculator calc{host};
  };
  std::unique_ptr<Start> Restart(char decimalSeparator = '.') const {
    auto start = std::make_unique<Start>();
    start->calc.Regional.DecimalSeparator = decimalSeparator;
    LoadSettings(file, start->window, start->calc);
    return start;
  }

  TempFolder dir;
  const std::string file = dir / "KVCalc.INI";
  NoHost host;
  TWindowState window;
  TCalculator calc{host};
};

std::vector<std::pair<std::string, long double>> VarList(const TCalculator& calc) {
  std::vector<std::pair<std::string, long double>> list;
  for (const TVar& var : calc.Vars) list.emplace_back(var.VarName, var.VarValue);
  return list;
}

TEST(SettingsFileName, ReplacesTheExtension) {
  const struct {
    const char *executable, *settings;
  } cases[] = {
      {"/opt/kv/KVCalc", "/opt/kv/KVCalc.INI"},
      {"/opt/kv/calc.exe", "/opt/kv/calc.INI"},
      {"/opt/k.v/KVCalc", "/opt/k.v/KVCalc.INI"},  // a dot in a folder is no extension
      {"/opt/kv/calc.tar.gz", "/opt/kv/calc.tar.INI"},
      {"/opt/kv/.calc", "/opt/kv/.calc.INI"},
      {"KVCalc", "KVCalc.INI"},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsFileName(c.executable), c.settings);
}

TEST_F(Settings, MissingFileGivesTheDesignState) {
  const auto start = Restart();
  EXPECT_EQ(Checked(start->window), kAll);
  EXPECT_EQ(start->window.Left, 192);
  EXPECT_EQ(start->window.Top, 107);
  EXPECT_EQ(start->window.Width, 429);
  EXPECT_EQ(start->window.Height, 355);
  EXPECT_FALSE(start->window.Maximized);
  EXPECT_TRUE(start->calc.Vars.empty());
  EXPECT_EQ(start->window.Expression, "");
  EXPECT_TRUE(start->calc.History.Entries().empty());
  EXPECT_FALSE(fs::exists(file));  // reading creates nothing
}

TEST_F(Settings, FirstSaveWritesThisFile) {
  calc.Regional.DecimalSeparator = ',';
  calc.SetVariable("r", 2.5L);
  window.Expression = "1+2";
  SetHistory(calc, {MakeEntry("PI*r^2", "19,6349540849362")});
  SaveSettingsAtExit(file, window, calc);
  EXPECT_EQ(Read(),
            "[Window]\r\nLeft=192\r\nTop=107\r\nWidth=429\r\nHeight=355\r\nMaximized=0\r\n"
            "Expression=1+2\r\n\r\n"
            "[Vars]\r\nCount=1\r\nName0=r\r\nValue0=2,5\r\n\r\n"
            "[HistoryList]\r\nCount=1\r\nExpression0=PI*r^2\r\nResult0=19,6349540849362\r\n\r\n"
            "[Main]\r\nSaveConf=2310\r\n");
}

TEST_F(Settings, EverythingComesBack) {
  window.Left = -20, window.Top = 30, window.Width = 800, window.Height = 600;
  window.Maximized = true;
  window.Expression = "$def  x   5";
  SetHistory(
      calc,
      {
          MakeEntry("$title  two   blanks ", "Done"),  // inner and trailing blanks stay
          MakeEntry("1/0", "ERROR: Division durch 0"),
          MakeEntry("\"quoted\"", "'x'"),
          MakeEntry("\xC3\xA4\xE2\x82\xAC", "\xE6\x97\xA5"),  // ä€ and 日 (the file turns UTF-8)
          MakeEntry("", ""),
      });
  calc.SetVariable("Rate", 0.125L);
  calc.SetVariable("big", 1e300L);
  calc.SetVariable("third", 1.0L / 3);
  calc.SetVariable("neg", -7);
  SaveSettingsAtExit(file, window, calc);

  const auto start = Restart();
  EXPECT_EQ(Checked(start->window), kAll);
  EXPECT_EQ(start->window.Left, -20);
  EXPECT_EQ(start->window.Top, 30);
  EXPECT_EQ(start->window.Width, 800);
  EXPECT_EQ(start->window.Height, 600);
  EXPECT_TRUE(start->window.Maximized);
  EXPECT_EQ(start->window.Expression, window.Expression);
  EXPECT_EQ(start->window, window);  // and nothing else of it changed
  EXPECT_EQ(start->calc.History.Entries(), calc.History.Entries());
  EXPECT_EQ(VarList(start->calc),
            (std::vector<std::pair<std::string, long double>>{
                {"Rate", 0.125L}, {"big", 1e300L}, {"third", 0.333333333333333L}, {"neg", -7}}));
  start->calc.pParser.SetExpression("RATE*8+NEG");
  EXPECT_EQ(start->calc.pParser.Value(), -6);
}

TEST_F(Settings, SaveConfAtExit) {
  const struct {
    std::initializer_list<SaveOption> checked;
    const char* saveConf;
    std::vector<std::string> sections;  // besides Main
  } cases[] = {
      {{WinPos, WinSize, Vars, Expr, List}, "2310", {"Window", "Vars", "HistoryList"}},
      {{}, "1", {}},
      {{WinPos, List}, "22", {"Window", "HistoryList"}},
      {{Expr}, "7", {"Window"}},
      {{WinSize, Vars}, "15", {"Window", "Vars"}},
  };
  SetHistory(calc, {MakeEntry("1", "1")});
  calc.SetVariable("v", 1);
  for (const auto& c : cases) {
    CheckOnly(window, c.checked);
    SaveSettingsAtExit(file, window, calc);
    const IniFile ini(file);
    EXPECT_EQ(ini.ReadString("Main", "SaveConf", ""), c.saveConf);
    std::vector<std::string> sections;
    for (const char* section : {"Window", "Vars", "HistoryList"})
      if (ini.SectionExists(section)) sections.push_back(section);
    EXPECT_EQ(sections, c.sections) << c.saveConf;
    // The next start checks exactly these options.
    EXPECT_EQ(Checked(Restart()->window), std::vector<SaveOption>(c.checked)) << c.saveConf;
  }
}

TEST_F(Settings, SaveConfAtStart) {
  const struct {
    const char* saveConf;
    std::vector<SaveOption> checked;
  } cases[] = {
      {"0", kAll},
      {"-2310", kAll},
      {"4620", kAll},
      {"0x906", kAll},
      {"abc", kAll},
      {"", kAll},
      {"1", {}},
      {"13", {}},
      {"22", {WinPos, List}},
      {"-22", {WinPos, List}},
      {"35", {Vars, Expr}},
      {"2147483647", {}},
  };
  for (const auto& c : cases) {
    Write(std::string("[Main]\r\nSaveConf=") + c.saveConf +
          "\r\n[Window]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\nMaximized=1\r\n"
          "Expression=e\r\n[Vars]\r\nCount=1\r\nName0=v\r\nValue0=1\r\n"
          "[HistoryList]\r\nCount=1\r\nExpression0=1\r\nResult0=1\r\n");
    const auto start = Restart();
    const TWindowState& w = start->window;
    const auto& history = start->calc.History.Entries();
    EXPECT_EQ(Checked(w), c.checked) << c.saveConf;
    auto on = [&](SaveOption option) {
      return std::find(c.checked.begin(), c.checked.end(), option) != c.checked.end();
    };
    // An option that is off leaves its part at the design state.
    EXPECT_EQ(w.Left, on(WinPos) ? 1 : 192) << c.saveConf;
    EXPECT_EQ(w.Maximized, on(WinPos)) << c.saveConf;
    EXPECT_EQ(w.Width, on(WinSize) ? 3 : 429) << c.saveConf;
    EXPECT_EQ(start->calc.Vars.size(), on(Vars) ? 1u : 0u) << c.saveConf;
    EXPECT_EQ(w.Expression, on(Expr) ? "e" : "") << c.saveConf;
    EXPECT_EQ(history.size(), on(List) ? 1u : 0u) << c.saveConf;
  }
}

TEST_F(Settings, SelectorOneErasesTheRest) {
  window.Maximized = true;
  window.Expression = "2*3";
  SetHistory(calc, {MakeEntry("1", "1")});
  calc.SetVariable("v", 1);
  SaveSettingsAtExit(file, window, calc);
  StoreLangPack(file, "/usr/share/kvcalc/deutsch.klp");

  window.Left = 10, window.Top = 20;
  SaveSettings(file, 1, window, calc);
  EXPECT_EQ(Read(),
            "[Main]\r\nSaveConf=2310\r\nLangPack=/usr/share/kvcalc/deutsch.klp\r\n\r\n"
            "[Window]\r\nLeft=10\r\nTop=20\r\n");

  // The next start: stored position, design size, normal state, no expression, variables or
  // history.
  const auto start = Restart();
  EXPECT_EQ(start->window.Left, 10);
  EXPECT_EQ(start->window.Width, 429);
  EXPECT_FALSE(start->window.Maximized);
  EXPECT_EQ(start->window.Expression, "");
  EXPECT_TRUE(start->calc.Vars.empty());
  EXPECT_TRUE(start->calc.History.Entries().empty());
}

TEST_F(Settings, MaximizedIsWrittenWithTheSizeAndReadWithThePosition) {
  const struct {
    std::initializer_list<SaveOption> checked;
    bool maximizedAtExit;
    const char* stored;  // Maximized in the file, "-" for none
    bool maximizedAtStart;
  } cases[] = {
      {{WinPos, WinSize}, true, "1", true},
      {{WinPos, WinSize}, false, "0", false},
      {{WinSize}, true, "1", false},
      {{WinPos}, true, "-", false},
  };
  for (const auto& c : cases) {
    CheckOnly(window, c.checked);
    window.Maximized = c.maximizedAtExit;
    SaveSettingsAtExit(file, window, calc);
    EXPECT_EQ(IniFile(file).ReadString("Window", "Maximized", "-"), c.stored);
    EXPECT_EQ(Restart()->window.Maximized, c.maximizedAtStart);
  }
}

TEST_F(Settings, LongExpressionComesBackCut) {
  window.Expression = std::string(3000, '1');
  SaveSettingsAtExit(file, window, calc);
  EXPECT_EQ(Restart()->window.Expression, std::string(2047, '1'));
}

TEST_F(Settings, VariablesFollowTheLocale) {
  calc.Regional.DecimalSeparator = ',';
  calc.SetVariable("alpha", 0.1L);
  calc.SetVariable("beta", 2);
  SaveSettingsAtExit(file, window, calc);
  EXPECT_EQ(IniFile(file).ReadString("Vars", "Value0", ""), "0,1");

  const std::vector<std::pair<std::string, long double>> both = {{"alpha", 0.1L}, {"beta", 2}};
  EXPECT_EQ(VarList(Restart(',')->calc), both);
  // One run under a full stop loses nothing, and its save writes full stops.
  const auto dot = Restart('.');
  EXPECT_EQ(VarList(dot->calc), both);
  dot->calc.pParser.SetExpression("alpha*10");
  EXPECT_EQ(dot->calc.pParser.Value(), 1);
  SaveSettingsAtExit(file, dot->window, dot->calc);
  EXPECT_EQ(IniFile(file).ReadString("Vars", "Value0", ""), "0.1");
  EXPECT_EQ(VarList(Restart(',')->calc), both);
}

// A stored value never has a thousands separator, so either decimal
// separator reads back under either locale; anything else is still no number.
TEST_F(Settings, StoredValuesTakeEitherDecimalSeparator) {
  const struct {
    const char* value;
    std::optional<long double> expected;
  } cases[] = {
      {"0,1", 0.1L}, {"0.1", 0.1L},   {"-2,5E-3", -2.5E-3L}, {"-2.5E-3", -2.5E-3L}, {",5", 0.5L},
      {"7", 7},      {"1.000,5", {}}, {"1,000.5", {}},       {"1,2,3", {}},         {"1;5", {}},
  };
  for (char separator : {'.', ','})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.value) + " under '" + separator + "'");
      Write(std::string("[Vars]\r\nCount=1\r\nName0=v\r\nValue0=") + c.value + "\r\n");
      const auto start = Restart(separator);
      if (c.expected) {
        EXPECT_EQ(VarList(start->calc),
                  (std::vector<std::pair<std::string, long double>>{{"v", *c.expected}}));
      } else {
        EXPECT_TRUE(start->calc.Vars.empty());
      }
    }
}

TEST_F(Settings, SavedVariablesArePurgedFirst) {
  calc.SetVariable("a", 1);
  calc.SetVariable("b", 2);
  calc.pParser.RemoveVariable("a");  // $clearvar a
  SaveSettingsAtExit(file, window, calc);
  EXPECT_EQ(VarList(calc), (std::vector<std::pair<std::string, long double>>{{"b", 2}}));
  const IniFile ini(file);
  EXPECT_EQ(ini.ReadSection("Vars"), (std::vector<std::string>{"Count", "Name0", "Value0"}));
  EXPECT_EQ(ini.ReadString("Vars", "Name0", ""), "b");
}

TEST_F(Settings, StoredVariablesAsRead) {
  const struct {
    const char* vars;  // the Vars section's lines
    std::vector<std::pair<std::string, long double>> expected;
  } cases[] = {
      // A short Count: missing entries are x = 0, created once.
      {"Count=4\r\nName0=a\r\nValue0=1\r\n", {{"a", 1}, {"x", 0}}},
      // Later equal names overwrite; the array takes the later spelling.
      {"Count=2\r\nName0=ab\r\nValue0=1\r\nName1=AB\r\nValue1=2\r\n", {{"AB", 2}}},
      // A value that is no number is skipped, a name without value is 0, a value without name is x.
      {"Count=3\r\nName0=a\r\nValue0=abc\r\nName1=b\r\nValue2=5\r\n", {{"b", 0}, {"x", 5}}},
      // Each missing entry sets x to 0 again, also after a stored X in between.
      {"Count=3\r\nName1=X\r\nValue1=5\r\n", {{"x", 0}}},
      // Entries beyond Count are not read; a Count that is no integer is 0.
      {"Count=1\r\nName0=a\r\nValue0=1\r\nName1=b\r\nValue1=2\r\n", {{"a", 1}}},
      {"Count=two\r\nName0=a\r\nValue0=1\r\n", {}},
      {"Count=-5\r\nName0=a\r\nValue0=1\r\n", {}},
      // A damaged Count costs no time: x once.
      {"Count=2147483647\r\nName0=a\r\nValue0=1\r\nName9=b\r\nValue9=2\r\n",
       {{"a", 1}, {"x", 0}, {"b", 2}}},
      // Name01 is no entry 1.
      {"Count=2\r\nName01=a\r\nValue01=1\r\n", {{"x", 0}}},
  };
  for (const auto& c : cases) {
    Write(std::string("[Vars]\r\n") + c.vars);
    const auto start = Restart();
    EXPECT_EQ(VarList(start->calc), c.expected) << c.vars;
    for (const auto& [name, value] : c.expected) {
      start->calc.pParser.SetExpression(name);
      EXPECT_EQ(start->calc.pParser.Value(), value) << c.vars;
    }
  }
}

TEST_F(Settings, RefusedVariableIsSkippedAndReportedAfterTheLoad) {
  Write(
      "[Window]\r\nLeft=5\r\nWidth=6\r\nExpression=abc\r\n"
      "[Vars]\r\nCount=4\r\nName0=first\r\nValue0=1\r\nName1=xDIVy\r\nValue1=2\r\n"
      "Name2=big\r\nValue2=1E400\r\nName3=last\r\nValue3=3\r\n"
      "[HistoryList]\r\nCount=1\r\nExpression0=1\r\nResult0=1\r\n");
  NoHost host;
  TWindowState w;
  TCalculator c(host);
  // The first refusal is the one reported.
  EXPECT_THROW_MSG(LoadSettings(file, w, c), EBadName, "XDIVY");
  // Everything else came in, so the next save keeps the stored history.
  EXPECT_EQ(w.Left, 5);
  EXPECT_EQ(w.Width, 6);
  EXPECT_EQ(VarList(c),
            (std::vector<std::pair<std::string, long double>>{{"first", 1}, {"last", 3}}));
  EXPECT_FALSE(c.pParser.HasVariable("big"));
  EXPECT_EQ(w.Expression, "abc");
  EXPECT_EQ(c.History.Count(), 1u);
  EXPECT_EQ(Checked(w).size(), 5u);
}

TEST_F(Settings, StoredHistoryAsRead) {
  const std::string e = MakeEntry("<Error>", "<Error>");
  const struct {
    const char* list;
    std::vector<std::string> expected;
  } cases[] = {
      {"Count=3\r\nExpression0=1+1\r\nResult0=2\r\nExpression1=2\r\n",
       {MakeEntry("1+1", "2"), MakeEntry("2", "<Error>"), e}},
      {"Count=0\r\nExpression0=1\r\nResult0=1\r\n", {}},
      {"Count=x\r\nExpression0=1\r\nResult0=1\r\n", {}},
      {"Expression0=1\r\nResult0=1\r\n", {}},
      {"Count=2\r\nExpression1=b\r\nResult1=2\r\nExpression0=a\r\nResult0=1\r\n",
       {MakeEntry("a", "1"), MakeEntry("b", "2")}},
  };
  for (const auto& c : cases) {
    Write(std::string("[HistoryList]\r\n") + c.list);
    EXPECT_EQ(Restart()->calc.History.Entries(), c.expected) << c.list;
  }
}

// The load reads the history section in one pass; each entry must still be
// what reading its two keys one by one gives, whatever shape the file has.
TEST_F(Settings, HistoryIsWhatReadingKeyByKeyGives) {
  const std::string longValue(3000, 'q');
  const std::string sections[] = {
      // As saved, with what a hand may add: comments, other keys, a later
      // Count, keys in other case, quotes and blanks.
      "[HistoryList]\r\nCount=3\r\nexpression0=a\r\n; note\r\nRESULT0=\"1\"\r\nOther=x\r\n"
      "Expression1=b\r\nResult1=2\r\nCount=9\r\nExpression2= c \r\nResult2=\r\n",
      // As saved until the end, or until a repeat, a gap or a swapped pair.
      "[HistoryList]\r\nCount=2\r\nExpression0=a\r\nResult0=1\r\nExpression1=b\r\n",
      "[HistoryList]\r\nCount=3\r\nExpression0=a\r\nResult0=1\r\n",
      "[HistoryList]\r\nCount=2\r\nExpression0=a\r\nResult0=1\r\nexpression0=z\r\n"
      "Expression1=b\r\nResult1=2\r\n",
      "[HistoryList]\r\nCount=3\r\nExpression0=a\r\nResult0=1\r\nExpression2=c\r\nResult2=3\r\n",
      "[HistoryList]\r\nCount=2\r\nExpression0=a\r\nResult0=1\r\nResult1=2\r\nExpression1=b\r\n",
      "[HistoryList]\r\nExpression0=a\r\nResult0=1\r\nCount=1\r\n",
      // Repeated keys (the first counts, in any letter case), keys in other
      // case, a leading zero, a sign, a blank inside a key.
      "[HistoryList]\r\nCount=4\r\nExpression0=a\r\nexpression0=b\r\nRESULT0=1\r\nResult0=2\r\n"
      "Expression01=c\r\nResult+1=3\r\nExpression 1=d\r\nexpression2=e\r\nResult2=5\r\n",
      // Out of order, gaps, Count last and repeated, entries beyond it.
      "[HistoryList]\r\nResult3=r3\r\nExpression1=e1\r\nExpression3=e3\r\nResult1=r1\r\n"
      "Expression9=past\r\nCOUNT=0x5\r\nCount=1\r\n",
      // Quotes, blanks, comments, garbage, empty values, a value cut to 2047.
      "[HistoryList]\r\n; Expression0=comment\r\nCount = 3\r\n  Expression0 =  \"  x  \"  \r\n"
      "garbage line\r\nResult0='q'\r\nExpression1=\r\nResult1=\"\r\n=Result2\r\nExpression2=" +
          longValue + "\r\nResult2=\xE4\xF6\r\n",
      // A second section of the same name counts for nothing.
      "[HistoryList]\r\nCount=2\r\nExpression0=first\r\n[Other]\r\nA=1\r\n"
      "[historylist]\r\nExpression1=second\r\nResult1=2\r\n",
      // No Count, a negative one, one that is no integer.
      "[HistoryList]\r\nExpression0=1\r\nResult0=1\r\n",
      "[HistoryList]\r\nCount=-3\r\nExpression0=1\r\nResult0=1\r\n",
      "[HistoryList]\r\nCount=2x\r\nExpression0=1\r\nResult0=1\r\n",
  };
  for (const std::string& section : sections) {
    Write(section);
    const IniFile ini(file);
    std::vector<std::string> expected;
    const int count = ini.ReadInteger("HistoryList", "Count", 0);
    for (int i = 0; i < count; ++i)
      expected.push_back(
          MakeEntry(ini.ReadString("HistoryList", "Expression" + std::to_string(i), "<Error>"),
                    ini.ReadString("HistoryList", "Result" + std::to_string(i), "<Error>")));
    EXPECT_EQ(Restart()->calc.History.Entries(), expected) << section;
  }
}

TEST_F(Settings, DamagedHistoryCountFillsInAThousandAtMost) {
  Write(
      "[HistoryList]\r\nCount=2147483647\r\nExpression0=1\r\nResult0=1\r\n"
      "Expression5=5\r\nResult5=5\r\n");
  const auto history = Restart()->calc.History.Entries();
  ASSERT_EQ(history.size(), 2u + 1000u);
  EXPECT_EQ(history[0], MakeEntry("1", "1"));
  EXPECT_EQ(history[1], MakeEntry("<Error>", "<Error>"));
  EXPECT_EQ(history[5], MakeEntry("5", "5"));
  EXPECT_EQ(history.back(), MakeEntry("<Error>", "<Error>"));
}

TEST_F(Settings, BadBoundsKeepTheCurrentValues) {
  Write("[Window]\r\nLeft=abc\r\nTop=0x10\r\nWidth=\r\nHeight=1e3\r\nMaximized=yes\r\n");
  const auto start = Restart();
  EXPECT_EQ(start->window.Left, 192);
  EXPECT_EQ(start->window.Top, 16);
  EXPECT_EQ(start->window.Width, 429);
  EXPECT_EQ(start->window.Height, 355);
  EXPECT_FALSE(start->window.Maximized);
}

TEST_F(Settings, RefusedSaveChangesNothing) {
  SaveSettingsAtExit(file, window, calc);
  const std::string before = Read();
  chmod(file.c_str(), 0444);
  chmod(dir.path().c_str(), 0555);
  FileModesEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
  SetHistory(calc, {MakeEntry("1", "1")});
  for (int selector : {31, 16, 0}) {
    EXPECT_THROW_MSG(SaveSettings(file, selector, window, calc), EIniFileException,
                     "In " + file + " kann nicht geschrieben werden");
  }
  EXPECT_THROW(SaveSettingsAtExit(file, window, calc), EIniFileException);
  EXPECT_THROW(StoreLangPack(file, "/x.klp"), EIniFileException);
  EXPECT_EQ(Read(), before);
}

TEST_F(Settings, UnreadableFileIsToldApartFromAMissingOne) {
  EXPECT_FALSE(SettingsFileUnreadable(file)) << "missing";
  EXPECT_FALSE(SettingsFileUnreadable(dir / "no folder/KVCalc.INI")) << "missing folder";
  Write("[Main]\r\n");
  EXPECT_FALSE(SettingsFileUnreadable(file));
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_TRUE(SettingsFileUnreadable(file)) << "a folder in its place";
  EXPECT_EQ(UnreadableSettingsMessage(file),
            "Datei " + file +
                " kann nicht gelesen werden. Die Einstellungen werden nicht geladen, und nichts "
                "von dieser Datei wird \xC3\xBC"
                "berschrieben.");
  fs::remove(file);
  Write("[Main]\r\n");
  chmod(file.c_str(), 0);
  FileModesEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
  EXPECT_TRUE(SettingsFileUnreadable(file)) << "mode 000";
}

TEST_F(Settings, ExtendedAndDegreesAreWrittenOnlyOnceTurnedOn) {
  // A file of someone who never turned them on, as the exit writes it.
  const std::string plain =
      "[Main]\r\nSaveConf=2\r\nLangPack=\r\n\r\n"
      "[Window]\r\nLeft=5\r\nTop=6\r\n";
  Write(plain);
  auto start = Restart();
  EXPECT_FALSE(start->window.Extended);
  EXPECT_FALSE(start->window.Degrees);
  SaveSettingsAtExit(file, start->window, start->calc);
  EXPECT_EQ(Read(), plain);

  // Read whatever the save options say; written after SaveConf.
  start->window.Degrees = true;
  SaveSettingsAtExit(file, start->window, start->calc);
  EXPECT_EQ(Read(),
            "[Main]\r\nSaveConf=2\r\nLangPack=\r\nDegrees=1\r\n\r\n"
            "[Window]\r\nLeft=5\r\nTop=6\r\n");
  start = Restart();
  EXPECT_FALSE(start->window.Extended);
  EXPECT_TRUE(start->window.Degrees);

  // Turned off, a written key stays and says so; the other stays away.
  start->window.Degrees = false;
  SaveSettingsAtExit(file, start->window, start->calc);
  EXPECT_EQ(IniFile(file).ReadString("Main", "Degrees", "<none>"), "0");
  EXPECT_FALSE(IniFile(file).ValueExists("Main", "Extended"));
  start = Restart();
  EXPECT_FALSE(start->window.Degrees);

  // $save leaves Main alone.
  start->window.Extended = true;
  SaveSettings(file, 31, start->window, start->calc);
  EXPECT_FALSE(IniFile(file).ValueExists("Main", "Extended"));
}

TEST_F(Settings, LangPack) {
  EXPECT_EQ(ReadLangPack(file), std::nullopt);
  StoreLangPack(file, "");
  EXPECT_EQ(ReadLangPack(file), "");  // stored as none: present, and empty
  StoreLangPack(file, " /home/user/my packs/deutsch.klp");
  EXPECT_EQ(ReadLangPack(file), " /home/user/my packs/deutsch.klp");
  // Saves never erase Main.
  SaveSettingsAtExit(file, window, calc);
  SaveSettings(file, 0, window, calc);
  EXPECT_EQ(ReadLangPack(file), " /home/user/my packs/deutsch.klp");
}

// ---------------------------------------------------------------- two running copies

// A copy of the program in a process of its own: it loads the settings file
// at once, and runs one step of its own each time it is told to go (its last
// step is mostly the save at exit).
class CopyProcess {
 public:
  struct State {
    std::string file;
    NoHost host;
    TWindowState window;
    TCalculator calc{host};
  };
  using Action = std::function<void(State&)>;

  CopyProcess(const std::string& file, std::vector<Action> steps, const std::string& temp = {}) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) {
      close(ready_[1]);
      close(go_[0]);
      Ready();
      return;
    }
    close(ready_[0]);
    close(go_[1]);
    if (!temp.empty()) setenv("TEMP", temp.c_str(), 1);
    int status = 0;
    try {
      State state;
      state.file = file;
      state.calc.SettingsFile = file;
      state.calc.WindowState = [&state] { return state.window; };
      LoadSettings(file, state.window, state.calc);
      Signal();
      for (const Action& step : steps) {
        char c;
        if (read(go_[0], &c, 1) != 1) _exit(4);
        step(state);
        Signal();
      }
    } catch (...) {
      status = 3;
    }
    _exit(status);
  }
  ~CopyProcess() {
    if (pid_ > 0) Finish();
  }
  CopyProcess(const CopyProcess&) = delete;
  CopyProcess& operator=(const CopyProcess&) = delete;

  // Runs the next step and waits until it is done.
  void Step() {
    Go();
    Ready();
  }
  // Lets the next step start without waiting (to run at once with another).
  void Go() { ASSERT_EQ(write(go_[1], "g", 1), 1); }
  void Ready() {
    char c;
    ASSERT_EQ(read(ready_[0], &c, 1), 1) << "the copy failed";
  }
  // Waits for the process to end; true when every step went well.
  bool Finish() {
    close(go_[1]);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(ready_[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  void Signal() {
    if (write(ready_[1], "r", 1) != 1) _exit(5);
  }
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

void Calculate(CopyProcess::State& copy, std::initializer_list<const char*> lines) {
  for (const char* line : lines)
    if (const auto parts = copy.calc.Calculate(line))
      copy.calc.History.InsertTop(MakeEntry(parts->Expression, parts->Result));
}
void DeleteEntry(CopyProcess::State& copy, const std::string& expression) {
  const std::vector<std::string>& entries = copy.calc.History.Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (EntryExpression(entries[i]) == expression) {
      copy.calc.History.Delete({int(i)}, 0);
      return;
    }
}
void Quit(CopyProcess::State& copy) {
  SaveSettingsAtExit(copy.file, copy.window, copy.calc);
}

std::vector<std::string> Expressions(const TCalculator& calc) {
  std::vector<std::string> expressions;
  for (const std::string& entry : calc.History.Entries())
    expressions.push_back(EntryExpression(entry));
  return expressions;
}
std::map<std::string, long double> VarMap(const TCalculator& calc) {
  std::map<std::string, long double> vars;
  for (const TVar& var : calc.Vars) vars[var.VarName] = var.VarValue;
  return vars;
}

// What both copies start from.
constexpr char kShared[] =
    "[Main]\r\nLangPack=\r\n"
    "[Vars]\r\nCount=4\r\nName0=x\r\nValue0=1\r\nName1=y\r\nValue1=2\r\nName2=z\r\nValue2=3\r\n"
    "Name3=w\r\nValue3=4\r\n"
    "[HistoryList]\r\nCount=3\r\nExpression0=b1\r\nResult0=1\r\nExpression1=b2\r\nResult1=2\r\n"
    "Expression2=b3\r\nResult2=3\r\n";

TEST_F(Settings, TwoCopiesQuittingInEitherOrderKeepEachOthersWork) {
  // Each calculates, deletes an entry both had and changes variables; z is
  // changed by both, w removed by the first copy only.
  const CopyProcess::Action first = [](CopyProcess::State& copy) {
    Calculate(copy, {"a1", "$def x 10", "$def z 30", "$clearvar w"});
    DeleteEntry(copy, "b2");
  };
  const CopyProcess::Action second = [](CopyProcess::State& copy) {
    Calculate(copy, {"t1", "$def y 20", "$def z 31", "$def v 5"});
    DeleteEntry(copy, "b3");
  };
  for (const bool firstQuitsFirst : {true, false}) {
    SCOPED_TRACE(firstQuitsFirst ? "the first copy quits first" : "the second copy quits first");
    Write(kShared);
    CopyProcess a(file, {first, Quit}), b(file, {second, Quit});
    a.Step();
    b.Step();
    CopyProcess& early = firstQuitsFirst ? a : b;
    CopyProcess& late = firstQuitsFirst ? b : a;
    early.Step();
    late.Step();
    ASSERT_TRUE(a.Finish());
    ASSERT_TRUE(b.Finish());

    const auto start = Restart();
    // The last to quit has its new entries on top.
    const std::vector<std::string> mine = {"$clearvar w", "$def z 30", "$def x 10", "a1"};
    const std::vector<std::string> theirs = {"$def v 5", "$def z 31", "$def y 20", "t1"};
    std::vector<std::string> expected = firstQuitsFirst ? theirs : mine;
    const std::vector<std::string>& below = firstQuitsFirst ? mine : theirs;
    expected.insert(expected.end(), below.begin(), below.end());
    expected.push_back("b1");
    EXPECT_EQ(Expressions(start->calc), expected);
    const std::map<std::string, long double> vars = {
        {"x", 10}, {"y", 20}, {"z", firstQuitsFirst ? 31 : 30}, {"v", 5}};
    EXPECT_EQ(VarMap(start->calc), vars);
  }
}

TEST_F(Settings, ACopyThatMergedKeepsTheOthersEntriesAtItsNextSave) {
  Write(kShared);
  CopyProcess a(file, {[](CopyProcess::State& copy) { Calculate(copy, {"a1"}); }, Quit});
  CopyProcess b(file, {[](CopyProcess::State& copy) {
                         Calculate(copy, {"t1", "$save all"});
                       },
                       [](CopyProcess::State& copy) { Calculate(copy, {"t2"}); }, Quit});
  a.Step();
  a.Step();  // a quits: a1 is in the file
  b.Step();  // $save merges a1 in
  b.Step();
  b.Step();  // quits: a1 must still be there, below t1 and t2
  ASSERT_TRUE(a.Finish());
  ASSERT_TRUE(b.Finish());
  EXPECT_EQ(Expressions(Restart()->calc),
            (std::vector<std::string>{"t2", "$save all", "t1", "a1", "b1", "b2", "b3"}));
}

// A copy alone reads the file at start and never again: the save goes
// through with a file that can be written but no longer read. Once
// someone else changed the file, it is read to merge, and a file that
// cannot be read is then not written over.
TEST_F(Settings, AnUnchangedFileIsNotReadAgainToSave) {
  Write(kShared);
  auto start = Restart();
  start->calc.History.InsertTop(MakeEntry("a1", "1"));
  chmod(file.c_str(), 0200);
  {
    const FileModesEnforced enforced;
    if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
    EXPECT_NO_THROW(SaveSettingsAtExit(file, start->window, start->calc));
    EXPECT_NO_THROW(SaveSettings(file, 31, start->window, start->calc));
  }
  chmod(file.c_str(), 0600);
  const std::string saved = Read();
  EXPECT_NE(saved.find("Expression0=a1"), std::string::npos);

  // Another copy's save in between.
  Write(saved + "\r\n[Other]\r\nKey=1\r\n");
  chmod(file.c_str(), 0200);
  {
    const FileModesEnforced enforced;
    EXPECT_THROW(SaveSettingsAtExit(file, start->window, start->calc), EIniFileException);
  }
  chmod(file.c_str(), 0600);
  EXPECT_EQ(Read(), saved + "\r\n[Other]\r\nKey=1\r\n");
}

// The read begun on a worker at program start stands in for the start's own
// read: the same state, and the session knows the file as it does after a
// read (a save needs no second one); a file changed since is read again.
TEST_F(Settings, PreloadedReadIsTheStartsRead) {
  Write(kShared);
  const auto plain = Restart();
  ForgetSettingsSession(file);

  PreloadSettings(file);
  EXPECT_FALSE(SettingsFileUnreadable(file));
  auto start = Restart();
  EXPECT_EQ(start->calc.History.Entries(), plain->calc.History.Entries());
  EXPECT_EQ(VarMap(start->calc), VarMap(plain->calc));
  start->calc.History.InsertTop(MakeEntry("a1", "1"));
  chmod(file.c_str(), 0200);
  {
    const FileModesEnforced enforced;
    if (enforced.Effective()) {
      EXPECT_NO_THROW(SaveSettingsAtExit(file, start->window, start->calc));
    }
  }
  chmod(file.c_str(), 0600);
  ForgetSettingsSession(file);

  // Changed after the worker read it: a longer history.
  Write(kShared);
  PreloadSettings(file);
  std::string longer = kShared;
  longer.replace(longer.find("Count=3\r\nExpression0"), 7, "Count=4");
  Write(longer + "Expression3=b4\r\nResult3=4\r\n");
  EXPECT_EQ(Expressions(Restart()->calc), (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
  ForgetSettingsSession(file);

  // A preload of another file is not taken for this one.
  const std::string other = dir / "Other.INI";
  WriteFile(other, "[HistoryList]\r\nCount=1\r\nExpression0=o\r\nResult0=1\r\n");
  PreloadSettings(other);
  EXPECT_EQ(Expressions(Restart()->calc), (std::vector<std::string>{"b1", "b2", "b3", "b4"}));
}

TEST_F(Settings, ASingleCopysSaveIsWhatWritingKeyByKeyGives) {
  // A file with a comment, an unknown section and Main last, loaded and
  // saved by one copy: byte for byte what erasing the parts and writing
  // each key in turn into the file as read gives.
  Write(
      "; mine\r\n[Extra]\r\nA = 1\r\n\r\n[HistoryList]\r\nCount=1\r\nExpression0=1+1\r\n"
      "Result0=2\r\n[Main]\r\nSaveConf=2310\r\nLangPack=\r\n");
  auto start = Restart();
  start->calc.History.InsertTop(MakeEntry(" x ", "\"q\""));
  start->window.Expression = "a\nb";
  IniFile expected(file);
  for (const char* section : {"Window", "Vars", "HistoryList"}) expected.EraseSection(section);
  expected.WriteInteger("Window", "Left", 192);
  expected.WriteInteger("Window", "Top", 107);
  expected.WriteInteger("Window", "Width", 429);
  expected.WriteInteger("Window", "Height", 355);
  expected.WriteBool("Window", "Maximized", false);
  expected.WriteString("Window", "Expression", "a\nb");
  expected.WriteInteger("Vars", "Count", 0);
  expected.WriteInteger("HistoryList", "Count", 2);
  expected.WriteString("HistoryList", "Expression0", " x ");
  expected.WriteString("HistoryList", "Result0", "\"q\"");
  expected.WriteString("HistoryList", "Expression1", "1+1");
  expected.WriteString("HistoryList", "Result1", "2");
  expected.WriteInteger("Main", "SaveConf", 2310);
  const std::string bytes = expected.Bytes();
  SaveSettingsAtExit(file, start->window, start->calc);
  EXPECT_EQ(Read(), bytes);
  SaveSettingsAtExit(file, start->window, start->calc);  // from what it wrote
  EXPECT_EQ(Read(), bytes);
}

// Where the folder refuses new files both copies write in place; saving at
// the same moment, round after round, they never tear the file, and each
// round keeps both copies' entries.
TEST_F(Settings, TwoCopiesSavingInPlaceAtOnceNeverTearTheFile) {
  if (!FileModesEnforced().Effective()) GTEST_SKIP() << "permission checks do not apply";
  const TempFolder temp;
  auto calculate = [](const std::string& tag) {
    return [tag](CopyProcess::State& copy) {
      std::vector<std::string> entries;
      for (int i = 0; i < 3000; ++i)
        entries.push_back(MakeEntry(tag + std::to_string(i), std::string(40, 'r')));
      copy.calc.History.InsertBlock(0, std::move(entries));
    };
  };
  const CopyProcess::Action quitInPlace = [](CopyProcess::State& copy) {
    const FileModesEnforced enforced;
    Quit(copy);
  };
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    chmod(dir.path().c_str(), 0755);
    Write(kShared);
    chmod(dir.path().c_str(), 0555);
    CopyProcess a(file, {calculate("a"), quitInPlace}, temp.path());
    CopyProcess b(file, {calculate("b"), quitInPlace}, temp.path());
    a.Step();
    b.Step();
    a.Go();
    b.Go();
    a.Ready();
    b.Ready();
    ASSERT_TRUE(a.Finish());
    ASSERT_TRUE(b.Finish());

    const std::string bytes = Read();
    ASSERT_EQ(bytes.find('\0'), std::string::npos) << "padded with zeros";
    const auto start = Restart();
    ASSERT_EQ(start->calc.History.Count(), 6003u) << "entries lost or torn";
    for (const std::string& entry : start->calc.History.Entries())
      ASSERT_NE(EntryResult(entry), "<Error>");
    EXPECT_TRUE(FolderNames(temp.path()).empty()) << "a recovery copy stayed";
  }
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"KVCalc.INI"});
}

}  // namespace
