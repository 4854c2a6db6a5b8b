// The windows' texts by message key: their German defaults, the numbers and
// lists filled in, a language package's texts taken over, and the English
// package naming every one of them.
#include "WindowTexts.h"

#include <gtest/gtest.h>

#include "Calculator.h"
#include "ImportFile.h"
#include "IniFile.h"
#include "TestSupport.h"

namespace {

TEST(WindowTexts, ArgumentsAreFilledInOnceAndTheGermanTextStandsIn) {
  TMessageTable table;  // a calculator's without the window's texts: German
  SetDefaultMessages(table);
  SetImportMessages(table);
  SetWindowTexts(table);
  table.ReplaceTexts({{"FindCount", "%1 found"},
                      {"PlotNotDrawable", "\"%1\": %2\\n%3"},
                      {"ImportLine", "Line %1: %2"}});
  const struct {
    const TMessageTable& table;
    const char* key;
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {TMessageTable(), "FindCount", {"3"}, "3 Treffer"},
      {TMessageTable(), "ExportTypeText", {}, "Textdatei, tabulatorgetrennt (*)"},
      {TMessageTable(), "ImportClose", {}, "$close wird beim Importieren nicht ausgef\xC3\xBChrt"},
      {table, "FindCount", {"3"}, "3 found"},
      // An argument is never read again: a typed "%2" stays as typed.
      {table, "PlotNotDrawable", {"X%2", "why"}, "\"X%2\": why\n%3"},
      {table, "ImportLine", {"7"}, "Line 7: %2"},  // an argument missing
      {table, "NoSuchKey", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowText(c.table, c.key, c.args), c.text) << c.key;
}

TEST(WindowTexts, TheEnglishPackageHasEveryOne) {
  const IniFile english(KV_TEST_DATA "/../../resources/lang/en/langfile.ini");
  for (const auto& [key, german] : WindowTexts)
    EXPECT_NE(english.ReadString("Consts", std::string(key), ""), "") << key;
  for (const auto& [key, german] : ImportMessages)
    EXPECT_NE(english.ReadString("Consts", std::string(key), ""), "") << key;
}

// A file refused before anything is imported is named in the package's
// language too; without one, in German.
TEST(WindowTexts, ARefusedImportFileIsExplainedInThePackagesLanguage) {
  const TempFolder folder;
  const IniFile english(KV_TEST_DATA "/../../resources/lang/en/langfile.ini");
  TMessageTable table;
  for (const auto& [key, german] : ImportMessages)
    table.SetMessageText(key, english.ReadString("Consts", std::string(key), ""));
  const struct {
    const char* name;
    std::string content;
    std::string english, german;
  } cases[] = {
      {"bin", std::string("1+1\0\x01\x02", 6), "is not a text file", "ist keine Textdatei"},
      {"bom", "\xEF\xBB\xBF\xFF", "is not valid UTF-8 text", "ist kein g\xC3\xBCltiger UTF-8-Text"},
      {"damaged", "EXPRESSIONS (HISTORY)\r\nwhat\r\n", "is not a valid export file (line 2)",
       "ist keine g\xC3\xBCltige Exportdatei (Zeile 2)"},
  };
  for (const auto& c : cases) {
    const std::string file = folder.path() + "/" + c.name;
    WriteFile(file, c.content);
    for (const bool inEnglish : {true, false}) {
      try {
        inEnglish ? ReadImportFile(file, table) : ReadImportFile(file);
        ADD_FAILURE() << c.name << " was not refused";
      } catch (const EImportError& e) {
        const std::string expected =
            inEnglish ? "File " + file + " " + c.english : "Datei " + file + " " + c.german;
        EXPECT_EQ(e.Message(), expected);
      }
    }
  }
}

// What an import writes into the history and its warning speaks the
// package's language; without one, the German texts as before.
TEST(WindowTexts, AnImportSpeaksThePackagesLanguage) {
  const TempFolder folder;
  const std::string file = folder.path() + "/lines.txt";
  WriteFile(file, "$close\n$clearallvars\n");
  NoHost host;
  TCalculator calc{host};
  SetImportMessages(calc.MessageTable);
  calc.MessageTable.ReplaceTexts({{"ImportClose", "$close is not run in an import"},
                                  {"ImportNotRun", "Line %1: not run: %2"},
                                  {"ImportLeftOut", "Left out of the import:"}});
  const TImportResult result = ApplyImport(ReadImportFile(file), calc, TImportMode::Add, nullptr,
                                           {.RunGuardedCommands = false});
  ASSERT_EQ(calc.History.Count(), 1u);
  EXPECT_EQ(calc.History[0],
            "$close\xC2\xA4"
            "ERROR: $close is not run in an import");
  EXPECT_EQ(ImportReport(result, calc.MessageTable),
            "Left out of the import:\nLine 2: not run: $clearallvars");
  EXPECT_EQ(ImportReport(result), "Beim Importieren ausgelassen:\nLine 2: not run: $clearallvars");
}

}  // namespace
