/*
 * Tests the calculator's dollar commands through a TCalculator built on a FakeHost that records
 * every window request. The fixture fixes the clock and the short date and long time formats, so
 * $DATE and $TIME give exact strings. Tests run lines either through ExecuteCommand or through
 * Calculate, the road, and then check the result text, the error flag and the host's record.
 * Variables are checked in both places they live: the Vars list and the engine, reached by Calc.
 * Save and export tests write into temporary folders and read the files back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Calculator.h"
#include "IniFile.h"
#include "PlatformErrors.h"
#include "TestSupport.h"

namespace {

// Records what the commands ask of the window.
class FakeHost : public Host {
 public:
  // Each request is recorded in order, so tests compare whole sequences.
  void SetTitle(const std::string& text) override { titles.push_back(text); }
  void Minimize() override { ++minimized; }
  void Close() override {
    // closeFails makes Close throw, to show that host errors leave the command unhandled.
    if (closeFails) throw Exception("In KVCalc.INI kann nicht geschrieben werden");
    ++closed;
  }

  std::vector<std::string> titles;
  int minimized = 0, closed = 0;
  bool closeFails = false;
};

class Commands : public ::testing::Test {
 protected:
  Commands() {
    // A fixed clock makes the date and time commands repeatable.
    calc.Clock = [] {
      TClockValue t;
      t.Year = 2024, t.Month = 12, t.Day = 24, t.Hour = 18, t.Minute = 30, t.Second = 5;
      return t;
    };
    calc.Regional.ShortDateFormat = "dd.MM.yyyy";
    calc.Regional.LongTimeFormat = "HH:mm:ss";
  }
  std::string Result(const std::string& line) { return calc.ExecuteCommand(line).Result; }
  // What the road gives for an expression.
  std::string Calc(const std::string& text) { return calc.Calculate(text)->Result; }

  FakeHost host;
  TCalculator calc{host};
};

TEST_F(Commands, WordsIgnoreCaseOfLetters) {
  // Command words match without regard to case, and text after a blank is ignored. Anything else
  // that is not an exact word is unknown: a longer word, a blank right after $, or non-ASCII
  // bytes.
  for (const char* line : {"$DATE", "$Date", "$date", "$date ignored argument"})
    EXPECT_EQ(Result(line), "24.12.2024") << line;
  EXPECT_EQ(Result("$TIME"), "18:30:05");
  for (const char* line : {"$", "$dates", "$ date", "$foo bar", "$d\xC3\xA4te"})
    EXPECT_EQ(Result(line), "Unknown command") << line;
}

TEST_F(Commands, EntryPartsGoThroughTheRoad) {
  const auto parts = calc.Calculate("$Date");
  ASSERT_TRUE(parts);
  // The road keeps command lines verbatim instead of preparing them as expressions.
  EXPECT_EQ(parts->Expression, "$Date");  // command lines keep their blanks and case
  EXPECT_EQ(parts->Result, "24.12.2024");
  EXPECT_EQ(calc.Calculate("$title  a  b ")->Expression, "$title  a  b ");
}

// A command line pasted with line breaks or tabs: they count as blanks, both
// through the calculate road and when the command is run on its own.
TEST_F(Commands, LineBreaksAndTabsAreBlanks) {
  const auto parts = calc.Calculate("$title\tMein\r\nRechner\n");
  ASSERT_TRUE(parts);
  // Tab, CR and LF each become one blank, so a CRLF pair gives two.
  EXPECT_EQ(parts->Expression, "$title Mein  Rechner ");
  EXPECT_EQ(calc.ExecuteCommand("$def\tr\t2").Expression, "$def r 2");
  EXPECT_EQ(Calc("r"), "2");
  EXPECT_EQ(Result("$date\r\n"), "24.12.2024");
  // Only the $title line reaches the host: its argument keeps the doubled blank and the trailing
  // one.
  EXPECT_EQ(host.titles, (std::vector<std::string>{"Mein  Rechner "}));
}

TEST_F(Commands, WindowCommands) {
  // Blanks between the word and the argument are dropped but trailing ones are kept. A bare $title
  // sets an empty title.
  EXPECT_EQ(Result("$title    Mein Rechner  "), "Done");
  EXPECT_EQ(Result("$title"), "Done");
  EXPECT_EQ(host.titles, (std::vector<std::string>{"Mein Rechner  ", ""}));
  EXPECT_EQ(Result("$Minimize"), "Done");
  EXPECT_EQ(host.minimized, 1);
  EXPECT_EQ(Result("$close"), "Done");
  EXPECT_EQ(host.closed, 1);
}

TEST_F(Commands, CloseErrorsEscape) {
  host.closeFails = true;
  // The host's exception passes through Calculate instead of becoming an error result.
  EXPECT_THROW(calc.Calculate("$close"), Exception);
}

TEST_F(Commands, ReservedCharacterStopsTheCommand) {
  const TEntryParts parts = calc.ExecuteCommand("$def x\xC2\xA4 5\xC2\xA4");
  // Each reserved sequence shows as '_' in the expression and the command does not run: no
  // variable, no title.
  EXPECT_EQ(parts.Expression, "$def x_ 5_");
  EXPECT_EQ(parts.Result, "Error: You used a reserved character!");
  EXPECT_TRUE(parts.IsError);
  EXPECT_TRUE(calc.Vars.empty());
  EXPECT_EQ(Result("$title \xC2\xA4"), "Error: You used a reserved character!");
  EXPECT_TRUE(host.titles.empty());
}

TEST_F(Commands, DefDefinesInBothStores) {
  EXPECT_EQ(Result("$def x 5"), "Done");
  EXPECT_EQ(Calc("x*2"), "10");
  // Numbers must use the regional separator, a full stop by default, so "-2,5E1" is refused and
  // "-2.5E1" stores -25.
  EXPECT_EQ(Result("$Def   Foo_1    -2,5E1  "),
            "FEHLER: Speichern der Variable nicht m\xC3\xB6glich!");
  EXPECT_EQ(Result("$Def   Foo_1    -2.5E1  "), "Done");
  // Names are looked up without regard to case: "Foo_1" is found as foo_1.
  EXPECT_EQ(Calc("foo_1"), "-25");
  ASSERT_EQ(calc.Vars.size(), 2u);
  EXPECT_EQ(calc.Vars[1].VarName, "Foo_1");
  EXPECT_EQ(calc.Vars[1].VarValue, -25);

  // Same name in other letters: one entry, the newer spelling.
  EXPECT_EQ(Result("$def X 2"), "Done");
  ASSERT_EQ(calc.Vars.size(), 2u);
  // The entry keeps its slot but takes the newer spelling and value.
  EXPECT_EQ(calc.Vars[0].VarName, "X");
  EXPECT_EQ(calc.Vars[0].VarValue, 2);
  EXPECT_EQ(Calc("x"), "2");
}

TEST_F(Commands, DefKeepsFullPrecisionInVars) {
  EXPECT_EQ(Result("$def v 0.1"), "Done");
  EXPECT_EQ(calc.Vars[0].VarValue, 0.1L);  // 80-bit, while the engine holds a double
}

TEST_F(Commands, DefErrors) {
  const std::string badName = "ERROR: Unzul\xC3\xA4ssiger Variablenbezeichner!";
  const std::string noStore = "FEHLER: Speichern der Variable nicht m\xC3\xB6glich!";
  // Name errors and store errors give different texts, and every case is an error result.
  const std::pair<const char*, std::string> cases[] = {
      {"$def 1x 5", badName},       {"$def", badName},
      {"$def  ", badName},          {"$def x-y 1", badName},
      {"$def \xC3\xA4 1", badName}, {"$def x", noStore},
      {"$def x 2*3", noStore},      {"$def x 1 2", noStore},
      {"$def modx 1", noStore},     // the engine refuses names with MOD
      {"$def big 1E400", noStore},  // beyond the double range
  };
  for (const auto& [line, expected] : cases) {
    const TEntryParts parts = calc.ExecuteCommand(line);
    EXPECT_EQ(parts.Result, expected) << line;
    EXPECT_TRUE(parts.IsError) << line;
  }
  EXPECT_TRUE(calc.Vars.empty());
  // These two names pass the name check, so the engine is checked too, not only Vars.
  EXPECT_FALSE(calc.pParser.HasVariable("MODX"));
  EXPECT_FALSE(calc.pParser.HasVariable("BIG"));
}

TEST_F(Commands, DefUsesTheRegionalSeparator) {
  // With ',' as separator, $def takes "1,5" and refuses "1.5", and results print with a comma.
  calc.Regional.DecimalSeparator = ',';
  EXPECT_EQ(Result("$def x 1,5"), "Done");
  EXPECT_EQ(Result("$def y 1.5"), "FEHLER: Speichern der Variable nicht m\xC3\xB6glich!");
  EXPECT_EQ(Calc("x*2"), "3");
  EXPECT_EQ(Calc("1.5"), "1,5");
}

TEST_F(Commands, ClearingTouchesTheEngineOnly) {
  Result("$def a 1");
  Result("$def b 2");
  // Clearing an unknown name still answers Done.
  EXPECT_EQ(Result("$clearvar nosuch"), "Done");
  EXPECT_EQ(Result("$clearvar a"), "Done");
  EXPECT_EQ(Calc("a"), "ERROR: Syntax-Fehler");
  // $clearvar removes from the engine at once, but Vars keeps the entry until PurgeVars, which
  // then leaves only b.
  EXPECT_EQ(calc.Vars.size(), 2u);  // until the next purge
  calc.PurgeVars();
  ASSERT_EQ(calc.Vars.size(), 1u);
  EXPECT_EQ(calc.Vars[0].VarName, "b");

  EXPECT_EQ(Result("$ClearAllVars"), "Done");
  // $ClearAllVars also removes the predefined x, which otherwise evaluates to 0.
  EXPECT_EQ(Calc("x"), "ERROR: Syntax-Fehler");  // predefined ones too
  calc.PurgeVars();
  EXPECT_TRUE(calc.Vars.empty());
}

// The parts a save wrote: the bits of a selector, read back from the file.
int WrittenParts(const std::string& fileName) {
  const IniFile file(fileName);
  int parts = 0;
  // Each key present sets one bit: 1 position, 2 size, 4 variables, 8 expression, 16 history.
  if (file.ValueExists("Window", "Left")) parts |= 1;
  if (file.ValueExists("Window", "Width")) parts |= 2;
  if (file.ValueExists("Vars", "Count")) parts |= 4;
  if (file.ValueExists("Window", "Expression")) parts |= 8;
  if (file.ValueExists("HistoryList", "Count")) parts |= 16;
  return parts;
}

TEST_F(Commands, SaveSelectors) {
  const TempFolder dir;
  const std::string file = dir / "KVCalc.INI";
  int asked = 0;
  calc.SettingsFile = file;
  calc.WindowState = [&asked] {
    ++asked;
    TWindowState state;
    state.Expression = "1+1";
    return state;
  };
  // all is 23 = 1+2+4+16, without the expression bit 8; win is 1+2. Each save asks for the window
  // state exactly once.
  const std::pair<const char*, int> cases[] = {
      {"$save win", 3},   {"$save WinPos", 1}, {"$SAVE winsize", 2},
      {"$save list", 16}, {"$save vars", 4},   {"$save ALL", 23},
  };
  for (const auto& [line, selector] : cases) {
    std::filesystem::remove(file);
    asked = 0;
    EXPECT_EQ(Result(line), "Done") << line;
    EXPECT_EQ(asked, 1) << line;
    EXPECT_EQ(WrittenParts(file), selector) << line;
  }
  std::filesystem::remove(file);
  asked = 0;
  // Unknown selectors, including "all " with a trailing blank and a bare $save, still answer Done.
  // They neither ask for the window state nor create the file.
  for (const char* line : {"$save expr", "$save", "$save all ", "$save w\xC3\xAEn", "$save 23"})
    EXPECT_EQ(Result(line), "Done") << line;
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Commands, SaveWithoutWindowWritesNothing) {
  const TempFolder dir;
  calc.SettingsFile = dir / "KVCalc.INI";  // but no window state to save
  // With no WindowState callback, nothing is written although the command reports Done.
  EXPECT_EQ(Result("$save all"), "Done");
  EXPECT_FALSE(std::filesystem::exists(calc.SettingsFile));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Commands, ExportWritesHistoryAndUnpurgedVars) {
  const std::string dir = testing::TempDir() + "kvcalc-commands-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  // The name holds two blanks, to show the whole argument is taken as the file name.
  const std::string file = dir + "/out  name.txt";
  // After these three lines a is still in Vars but no longer in the engine, and export writes it
  // with its value.
  Result("$def a 0,5");  // fails: the separator is a full stop
  Result("$def a 0.5");
  Result("$clearvar a");
  calc.History.InsertBlock(0, {MakeEntry("2*3", "6"), MakeEntry("1/0", "ERROR: Division durch 0")});
  EXPECT_EQ(Result("$export " + file), "Done");
  // The export uses CRLF line ends, a tab between columns, a Count line per section and blank
  // lines between sections.
  EXPECT_EQ(ReadFile(file),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t2\r\n2*3\t6\r\n1/0\tERROR: Division durch 0\r\n"
            "\r\n\r\nVARIABLES\r\n\r\nCount\t1\r\na\t0.5\r\n");
  std::filesystem::remove_all(dir);
}

TEST_F(Commands, ExportWithoutNameFails) {
  // An empty argument reaches file creation with an empty name, hence two blanks in the message,
  // and the error escapes Calculate.
  EXPECT_THROW_MSG(calc.Calculate("$export"), EFCreateError, "Datei  kann nicht erstellt werden");
}

}  // namespace
