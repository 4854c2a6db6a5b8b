/*
 * These tests drive TPreviewer on top of a TCalculator and check how each typed text is classed,
 * as empty, value, error, hint, random, command or skipped. They also check the shown text and the
 * byte span marked in the input. The fixture builds a counting host, a calculator on it and a
 * previewer on that calculator, and uses German texts with a comma as decimal separator. One test
 * takes snapshots of the history, variables, compiled expression, random seed and host calls
 * around many previews and expects all of them unchanged. A last table tests BracketPair.
 */
#include "Preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Calculator.h"
#include "IniFile.h"
#include "TestSupport.h"

namespace {

// Counts the window effects a command would ask for.
class CountingHost : public Host {
 public:
  // Every window effect bumps calls, so any nonzero count means a preview reached the host.
  void SetTitle(const std::string&) override { ++calls; }
  void Minimize() override { ++calls; }
  void Close() override { ++calls; }
  int calls = 0;
};

// One expected preview; markStart and markLength are byte offsets into text and default to 0 and 0
// for rows that mark nothing.
struct PreviewCase {
  std::string text;
  TPreviewKind kind;
  std::string shown;
  size_t markStart = 0, markLength = 0;
};

class PreviewTest : public ::testing::Test {
 protected:
  PreviewTest() {
    // With ',' as separator, "1,5" reads as one and a half and results print as "2,5".
    calc.Regional.DecimalSeparator = ',';
    SetPreviewMessages(calc.MessageTable);
  }
  // Each failure names its input text, so a failing row in a long table can be found.
  void Check(const std::vector<PreviewCase>& cases) {
    for (const auto& c : cases) {
      const TPreview p = preview.Preview(c.text);
      EXPECT_EQ(p.Kind, c.kind) << c.text;
      EXPECT_EQ(p.Text, c.shown) << c.text;
      EXPECT_EQ(p.ErrorStart, c.markStart) << c.text;
      EXPECT_EQ(p.ErrorLength, c.markLength) << c.text;
    }
  }
  // Declaration order is construction order: host must exist before calc takes it, and calc before
  // preview takes it.
  CountingHost host;
  TCalculator calc{host};
  TPreviewer preview{calc};
};

using K = TPreviewKind;

// Stray ")" in "1+2)" is marked at byte 3 for one byte; unclosed brackets give a Hint with the
// count instead of an error.
TEST_F(PreviewTest, ValuesAndTheReasonsThereAreNone) {
  Check({
      {"", K::Empty, ""},
      {"6*7", K::Value, "= 42"},
      {"1,5 + 1", K::Value, "= 2,5"},
      {"MAX(1,2)", K::Value, "= 2"},
      {"7DIV2", K::Value, "= 3"},
      {"   ", K::Value, "= 0"},
      {"20*PI/3,2", K::Value, "= 19,6349540849362"},
      {"1/0", K::Error, "Division durch 0"},
      {"1+", K::Error, "Syntax-Fehler"},
      {"1+2)", K::Error, "Klammer(n) falsch gesetzt", 3, 1},
      {"(1+2", K::Hint, "1 Klammer offen"},
      {"SIN((1+(2", K::Hint, "3 Klammern offen"},
      // Enter shows these in the error box; the preview says why beforehand.
      {"SQRT(-1)", K::Error, EvalErrorMessage(kInvalidOp)},
      {"1E999", K::Error, "Gleitkommaüberlauf"},
  });
}

// "Stelle" counts characters from 1, while the mark counts bytes from 0. In "1+FOO*2" the unknown
// FOO is character 3, marked from byte 2 for 3 bytes.
TEST_F(PreviewTest, PointsAtWhatTheEngineCannotRead) {
  Check({
      {"2#3", K::Error, "Syntax-Fehler an Stelle 2", 1, 1},
      {"1+FOO*2", K::Error, "Syntax-Fehler an Stelle 3", 2, 3},
      {"1 + f o o", K::Error, "Syntax-Fehler an Stelle 5", 4, 5},
      {"XMODQ", K::Error, "Syntax-Fehler an Stelle 5", 4, 1},
      {"SINUS(1)", K::Error, "Syntax-Fehler an Stelle 1", 0, 5},
      // A character of two bytes counts as one; the mark spans both bytes.
      {"1+ä", K::Error, "Syntax-Fehler an Stelle 3", 2, 2},
      // Known names, literals and keywords are never marked.
      {"2E5*", K::Error, "Syntax-Fehler"},
      {"PI*X+", K::Error, "Syntax-Fehler"},
  });
}

TEST_F(PreviewTest, ExtendedFunctionGetsAHintWhileOff) {
  // While extended functions are off, the preview names the function and marks it, for example
  // HYPOT at bytes 2 to 6 in "1+hypot(3;4)".
  Check({{"ARCSIN(0,5)", K::Hint,
          "ARCSIN ist eine erweiterte Funktion: Optionen → Erweiterte Funktionen", 0, 6},
         {"1+hypot(3;4)", K::Hint,
          "HYPOT ist eine erweiterte Funktion: Optionen → Erweiterte Funktionen", 2, 5}});
  // Enter still gives the plain syntax error.
  EXPECT_EQ(calc.Calculate("ARCSIN(0,5)")->Result, "ERROR: Syntax-Fehler");

  // With both options on, ARCSIN(0,5) is 30 degrees and SIN(30) is 0,5.
  calc.SetExtendedFunctions(true);
  calc.SetAngleInDegrees(true);
  Check({{"ARCSIN(0,5)", K::Value, "= 30"}, {"SIN(30)", K::Value, "= 0,5"}});
}

TEST_F(PreviewTest, RandomFunctionsDrawNothing) {
  // Anything that calls RND or RANDOM shows "Zufallszahl" rather than a drawn number; an unclosed
  // call still gets the bracket hint.
  Check({{"RND(6)", K::Random, "Zufallszahl"},
         {"1+random(2)*3", K::Random, "Zufallszahl"},
         {"RND(", K::Hint, "1 Klammer offen"}});
}

TEST_F(PreviewTest, CommandsAreDescribedWithTheirAnswers) {
  // A $def value must be a single literal within range, and the name must be allowed. "2*3", a
  // missing value, "modx" and "1E999" are refused.
  Check({
      {"$def r 2", K::Command, "Befehl: Variable r definieren"},
      {"$DEF r 1,5", K::Command, "Befehl: Variable r definieren"},
      {"$def 1r 2", K::Error, "ERROR: Unzulässiger Variablenbezeichner!"},
      {"$def r 2*3", K::Error, "FEHLER: Speichern der Variable nicht möglich!"},
      {"$def r", K::Error, "FEHLER: Speichern der Variable nicht möglich!"},
      {"$def modx 1", K::Error, "FEHLER: Speichern der Variable nicht möglich!"},
      {"$def r 1E999", K::Error, "FEHLER: Speichern der Variable nicht möglich!"},
      {"$close", K::Command, "Befehl: Programm beenden"},
      {"$minimize", K::Command, "Befehl: Fenster minimieren"},
      {"$title  Mein Rechner", K::Command, "Befehl: Fenstertitel „Mein Rechner“ setzen"},
      {"$clearvar r", K::Command, "Befehl: Variable r löschen"},
      {"$clearallvars", K::Command, "Befehl: alle Variablen löschen"},
      {"$save all", K::Command, "Befehl: Einstellungen speichern (all)"},
      {"$save expr", K::Command, "Befehl: speichert nichts"},
      {"$export /tmp/x.txt", K::Command,
       "Befehl: Verlauf und Variablen nach „/tmp/x.txt“ exportieren"},
      {"$date", K::Command, "Befehl: das Datum"},
      {"$time", K::Command, "Befehl: die Uhrzeit"},
      {"$", K::Error, "Unknown command"},
      {"$def r¤ 2", K::Error, "Error: You used a reserved character!"},
  });
}

TEST_F(PreviewTest, TooLongTextIsSkipped) {
  std::string text = "1";
  while (text.size() <= kPreviewMaxLength) text += "+1";
  Check({{text, K::Skipped, "…"}});
  // Cut back to exactly the limit, the text is previewed and refused as too complex.
  text.resize(kPreviewMaxLength);
  EXPECT_EQ(preview.Preview(text).Kind, K::Error);  // too complex, and says so
}

// The preview runs beside the calculator: whatever is typed, the history,
// the variables, the compiled expression and the random sequence stay.
TEST_F(PreviewTest, ChangesNothing) {
  calc.Calculate("$def r 2");
  calc.History.InsertTop("1+1¤2");
  calc.Calculate("RND(10)");
  calc.Calculate("r*3");
  // Snapshot before the previews: history entries, variables, expression text, operation list
  // pointer and random seed.
  const std::vector<std::string> history(calc.History.Entries().begin(),
                                         calc.History.Entries().end());
  const TVarArray vars = calc.Vars;
  const std::string expression = calc.pParser.Expression();
  const OperationRecord* list = calc.pParser.OperationList();
  const uint32_t seed = RandomSeed;

  // These texts would define, clear, close, minimize, save, export and draw random numbers if
  // calculated.
  for (const char* text : {"RND(10)", "RANDOM(1)+1", "$def r 5", "$def q 1", "$close",
                           "$clearvar r", "$clearallvars", "$title x", "$minimize", "$save all",
                           "$export /nonexistent/x", "r*4", "1/0", "ARCSIN(1)", "(((", "2#"})
    preview.Preview(text);

  EXPECT_EQ(std::vector<std::string>(calc.History.Entries().begin(), calc.History.Entries().end()),
            history);
  EXPECT_EQ(calc.Vars.size(), vars.size());
  for (size_t i = 0; i < vars.size(); ++i) {
    EXPECT_EQ(calc.Vars[i].VarName, vars[i].VarName);
    EXPECT_EQ(calc.Vars[i].VarValue, vars[i].VarValue);
  }
  EXPECT_TRUE(calc.pParser.HasVariable("r"));
  EXPECT_FALSE(calc.pParser.HasVariable("q"));
  EXPECT_EQ(calc.pParser.Expression(), expression);
  // Same pointer: the compiled expression was never rebuilt.
  EXPECT_EQ(calc.pParser.OperationList(), list);
  // 6 is the value of the last calculated "r*3" with r = 2.
  EXPECT_EQ(calc.pParser.Value(), 6);
  EXPECT_EQ(RandomSeed, seed);
  EXPECT_EQ(host.calls, 0);
}

TEST_F(PreviewTest, FollowsTheCalculatorsVariablesAndOptions) {
  // Before r is defined it is an unknown name at character 1.
  Check({{"r*2", K::Error, "Syntax-Fehler an Stelle 1", 0, 1}});
  calc.Calculate("$def r 3");
  Check({{"r*2", K::Value, "= 6"}});
  calc.SetVariable("r", 4);
  Check({{"r*2", K::Value, "= 8"}});
  // X set on the parser directly is seen by the next preview.
  calc.pParser.X = 5;
  Check({{"X", K::Value, "= 5"}});
  calc.Calculate("$clearvar r");
  Check({{"r*2", K::Error, "Syntax-Fehler an Stelle 1", 0, 1}, {"X", K::Value, "= 5"}});
  calc.Calculate("$clearallvars");
  // After $clearallvars, even X is unknown.
  Check({{"X", K::Error, "Syntax-Fehler an Stelle 1", 0, 1}});
}

TEST_F(PreviewTest, SpeaksTheLanguagePackagesTexts) {
  // Replaced texts feed the preview: %1 and %2 are filled in, so "PreviewAt" gives "Syntax error
  // at 2".
  calc.MessageTable.ReplaceTexts({{"EZeroDiv", "Division by 0"},
                                  {"PreviewOpenBrackets", "%1 brackets open"},
                                  {"PreviewAt", "%1 at %2"},
                                  {"ESyntax", "Syntax error"}});
  Check({{"1/0", K::Error, "Division by 0"},
         {"((1", K::Hint, "2 brackets open"},
         {"2#", K::Error, "Syntax error at 2", 1, 1}});
  // A table the window did not fill still gives the German texts.
  TMessageTable bare;
  // An empty table falls back to the German default of each key.
  EXPECT_EQ(PreviewMessage(bare, "PreviewRandom"), "Zufallszahl");
  EXPECT_EQ(PreviewMessage(bare, "PreviewDef", {"r"}), "Befehl: Variable r definieren");
  // The English package has every one of them, with the same placeholders.
  const IniFile english(KV_TEST_DATA "/../../resources/lang/en/langfile.ini");
  // Each preview key must have non-empty English text, and it must use %1 and %2 exactly where the
  // German one does.
  for (const auto& [key, german] : PreviewMessages) {
    const std::string text = english.ReadString("Consts", std::string(key), "");
    EXPECT_NE(text, "") << key;
    for (const char* placeholder : {"%1", "%2"})
      EXPECT_EQ(text.find(placeholder) == std::string::npos,
                german.find(placeholder) == std::string::npos)
          << key << " " << placeholder;
  }
}

// BracketPair gives the bracket at the caret and its partner. When brackets lie on both sides, the
// one before the caret wins. At the end of "(1+(2))", caret 7, the ")" at 6 pairs with 0. A caret
// between non-brackets, an unmatched bracket or a caret past the end gives nullopt.
TEST(BracketPair, FindsThePartnerOfTheBracketAtTheCaret) {
  using Pair = std::optional<std::pair<size_t, size_t>>;
  const struct {
    const char* text;
    size_t caret;
    Pair pair;
  } rows[] = {
      {"(1+(2))", 0, Pair{{0, 6}}},  // before the first: the one behind the caret
      {"(1+(2))", 1, Pair{{0, 6}}},  // behind it: the one before the caret wins
      {"(1+(2))", 4, Pair{{3, 5}}}, {"(1+(2))", 7, Pair{{6, 0}}},  // at the end: backwards
      {"(1+(2))", 2, std::nullopt},                                // no bracket at the caret
      {"SIN((1)", 4, std::nullopt},  // an open bracket without partner
      {"1)", 2, std::nullopt},      {"", 0, std::nullopt},
      {"(", 5, std::nullopt},  // a caret past the end
  };
  for (const auto& row : rows)
    EXPECT_EQ(BracketPair(row.text, row.caret), row.pair) << row.text << " at " << row.caret;
}

}  // namespace
