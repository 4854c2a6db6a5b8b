#include "ImportFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Calculator.h"
#include "ClipboardEntries.h"
#include "Cp1252.h"
#include "ExportFile.h"
#include "IniFile.h"
#include "NumberFormat.h"
#include "PlatformErrors.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A host that counts $close, which an imported file must never reach.
class CountingHost : public NoHost {
 public:
  void Close() override { ++closes; }
  int closes = 0;
};

class ImportFileTest : public ::testing::Test {
 protected:
  // Runs edit texts as the window does, entries on top.
  void Type(TCalculator& c, const std::vector<std::string>& lines) {
    for (const auto& line : lines)
      if (auto parts = c.Calculate(line)) c.History.InsertTop(MakeEntry(*parts));
  }
  TImportResult Import(const std::string& file, TImportMode mode) {
    return ImportFile(file, calc, mode);
  }
  std::string Value(const std::string& expression) {
    const auto parts = calc.Calculate(expression);
    return parts ? parts->Result : "(nothing)";
  }
  // The calculator's state, to show that a refused import changed nothing.
  std::string State() const {
    std::string s;
    for (const auto& e : calc.History.Entries()) s += e + "|";
    for (const auto& v : calc.Vars) s += v.VarName + "=" + FormatNumber(v.VarValue, '.') + "|";
    return s;
  }

  const TempFolder folder;
  const std::string dir = folder.path();
  CountingHost host;
  TCalculator calc{host};
};

void ExpectSameVars(const TVarArray& got, const TVarArray& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].VarName, expected[i].VarName) << i;
    EXPECT_EQ(got[i].VarValue, expected[i].VarValue) << got[i].VarName;
  }
}

// Export, start afresh, import: the same history and variables, under both
// decimal separators and in both encodings the export writes.
TEST_F(ImportFileTest, RoundTrip) {
  struct Case {
    char separator;
    std::string extra;  // an expression that decides the encoding
    std::string_view bytesStart;
  };
  const Case cases[] = {
      {'.', "$title \xC3\xA4\xE2\x82\xAC", "EXPRESSIONS"},  // ä €: cp1252
      {',', "$title \xC3\xA4\xE2\x82\xAC", "EXPRESSIONS"},  // the same, German numbers
      {'.', "$title \xE6\x97\xA5",
       "\xEF\xBB\xBF"
       "EXPRESSIONS"},  // 日: UTF-8 with mark
      {',', "$title \xE6\x97\xA5",
       "\xEF\xBB\xBF"
       "EXPRESSIONS"},
  };
  for (const Case& c : cases) {
    const std::string sep(1, c.separator);
    NoHost sourceHost;
    TCalculator source(sourceHost);
    source.Regional.DecimalSeparator = c.separator;
    Type(source, {"1+2", "$def Rate 0" + sep + "25", "$def big 1" + sep + "5E300", "1/0", c.extra,
                  "MAX(1,5;2)", "$def neg -12" + sep + "5", "$def Rate 2" + sep + "5",
                  "$clearvar big", "$date"});
    // The clipboard lets any character into the list.
    source.History.InsertTop(MakeEntry("pasted\twith a tab", std::string("\x01\0\x1b", 3)));
    const std::string file = dir + "/round.txt";
    ExportToFile(file, source.History.Entries(), source.Vars, c.separator);
    ASSERT_TRUE(ReadFile(file).starts_with(c.bytesStart)) << c.extra;

    TCalculator fresh(host);
    fresh.Regional.DecimalSeparator = c.separator;
    Type(fresh, {"7*7", "$def old 1"});  // replaced by the import
    const TImportResult result = ImportFile(file, fresh, TImportMode::Replace);
    EXPECT_EQ(fresh.History.Entries(), source.History.Entries()) << c.separator << c.extra;
    ExpectSameVars(fresh.Vars, source.Vars);  // big too: the export lists it until a purge
    EXPECT_EQ(result.EntriesAdded, source.History.Count());
    EXPECT_EQ(result.VariablesSet, source.Vars.size());
    EXPECT_TRUE(result.Messages.empty());
    EXPECT_FALSE(result.HasErrors());
    EXPECT_EQ(fresh.Calculate("Rate*neg")->Result, "-31" + sep + "25");
    EXPECT_TRUE(fresh.Calculate("old")->IsError);  // replaced means gone from the engine too
  }
}

TEST_F(ImportFileTest, AddPutsTheEntriesOnTopAndTheFilesValuesWin) {
  Type(calc, {"2*2", "$def x 5", "$def a 1"});
  WriteFile(dir + "/e.txt",
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t2\r\nnew\t1\r\nolder\t2\r\n"
            "\r\n\r\nVARIABLES\r\n\r\nCount\t2\r\nX\t7\r\nb\t0,5\r\n");
  const TImportResult result = Import(dir + "/e.txt", TImportMode::Add);
  EXPECT_EQ(calc.History.Entries(),
            (std::vector<std::string>{MakeEntry("new", "1"), MakeEntry("older", "2"),
                                      MakeEntry("$def a 1", "Done"), MakeEntry("$def x 5", "Done"),
                                      MakeEntry("2*2", "4")}));
  // x keeps its place and takes the file's spelling and value; either separator reads.
  ExpectSameVars(calc.Vars, {{"X", 7}, {"a", 1}, {"b", 0.5L}});
  EXPECT_EQ(Value("x+a+b"), "8.5");
  EXPECT_EQ(result.EntriesAdded, 2u);
  EXPECT_EQ(result.VariablesSet, 2u);
}

TEST_F(ImportFileTest, VariablesTheCalculatorRefusesAreSkippedAndNamed) {
  WriteFile(dir + "/e.txt",
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t6\r\n"
            "1x\t1\r\nmyDIVa\t2\r\nhuge\t1E400\r\nword\tzwei\r\nok\t3\r\n\t4\r\n");
  const TImportResult result = Import(dir + "/e.txt", TImportMode::Replace);
  ExpectSameVars(calc.Vars, {{"ok", 3}});
  EXPECT_EQ(result.VariablesSet, 1u);
  EXPECT_TRUE(result.HasErrors());
  ASSERT_EQ(result.Messages.size(), 5u);
  EXPECT_TRUE(
      result.Messages[0].starts_with("Variable 1x \xC3\xBC"
                                     "bersprungen: "))
      << result.Messages[0];
  EXPECT_TRUE(result.Messages[1].starts_with("Variable myDIVa")) << result.Messages[1];
  EXPECT_EQ(result.Messages[2],
            "Variable huge \xC3\xBC"
            "bersprungen: Gleitkomma\xC3\xBC"
            "berlauf");
  EXPECT_EQ(result.Messages[3],
            "Variable word \xC3\xBC"
            "bersprungen: 'zwei' ist kein "
            "g\xC3\xBCltiger Gleitkommawert");
  EXPECT_FALSE(calc.pParser.HasVariable("huge"));
  EXPECT_EQ(Value("ok"), "3");
}

// A file that starts like an export file and then breaks its structure is
// refused as a whole, with the line that breaks it; nothing changes.
TEST_F(ImportFileTest, DamagedExportFilesChangeNothing) {
  const std::string head = "EXPRESSIONS (HISTORY)\r\n\r\n";
  const std::string vars = "\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n";
  const std::pair<std::string, int> cases[] = {
      {head + "Count\t2\r\na\t1\r\n" + vars, 5},      // one entry short
      {head + "Count\t1\r\nno tab\r\n" + vars, 4},    // an entry without its tab
      {head + "Count\tzwei\r\n" + vars, 3},           // no number
      {head + "Count\t\r\n" + vars, 3},               // no number at all
      {head + "Count\t4294967296000\r\n" + vars, 3},  // a count no file holds
      {head + "Count\t999999\r\n" + vars, 3},         // more than the lines left
      {head + "Count\t0\r\n\r\n\r\nVARIABLEN\r\n\r\nCount\t0\r\n", 6},
      {head + "Count\t0\r\n" + vars + "x\t1\r\n", 9},   // a line past the end
      {head + "Count\t0\r\n\r\n\r\nVARIABLES\r\n", 7},  // cut off
      {"EXPRESSIONS (HISTORY)", 2},
  };
  Type(calc, {"1+1", "$def keep 4"});
  const std::string before = State();
  for (const auto& [content, line] : cases) {
    WriteFile(dir + "/bad.txt", content);
    EXPECT_THROW_MSG(Import(dir + "/bad.txt", TImportMode::Replace), EImportError,
                     "Datei " + dir + "/bad.txt ist keine g\xC3\xBCltige Exportdatei (Zeile " +
                         std::to_string(line) + ")")
        << content;
    EXPECT_EQ(State(), before) << content;
  }
  EXPECT_EQ(Value("keep"), "4");
}

TEST_F(ImportFileTest, FilesThatAreNoTextChangeNothing) {
  Type(calc, {"1+1", "$def keep 4"});
  const std::string before = State();
  fs::create_directory(dir + "/folder");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);  // must not wait for a writer
  WriteFile(dir + "/nul.txt", std::string("1+2\n\0\n3", 7));
  WriteFile(dir + "/utf16.txt", std::string("\xFF\xFE"
                                            "1\0+\0"
                                            "2\0",
                                            8));
  WriteFile(dir + "/badutf8.txt",
            "\xEF\xBB\xBF"
            "1+\xC3");
  // A sparse file one byte over the cap costs no disk.
  const std::string large = dir + "/large.txt";
  WriteFile(large, "1+1\n");
  ASSERT_EQ(truncate(large.c_str(), MaxImportFileSize + 1), 0);

  const std::pair<std::string, std::string> refused[] = {
      {dir + "/nul.txt", "Datei " + dir + "/nul.txt ist keine Textdatei"},
      {dir + "/utf16.txt", "Datei " + dir + "/utf16.txt ist keine Textdatei"},
      {dir + "/badutf8.txt", "Datei " + dir + "/badutf8.txt ist kein g\xC3\xBCltiger UTF-8-Text"},
      {large, "Datei " + large + " ist zu gro\xC3\x9F zum Importieren (mehr als 16 MiB)"},
  };
  for (const auto& [file, message] : refused) {
    EXPECT_THROW_MSG(Import(file, TImportMode::Replace), EImportError, message);
    EXPECT_EQ(State(), before) << file;
  }
  for (const std::string& file :
       {dir + "/missing.txt", dir + "/folder", dir + "/fifo", std::string()}) {
    EXPECT_THROW_MSG(Import(file, TImportMode::Replace), EFOpenError,
                     "Datei " + file +
                         " kann nicht ge\xC3\xB6"
                         "ffnet werden");
    EXPECT_EQ(State(), before) << file;
  }
}

// Each line as if typed: commands run, errors become entries or (where the
// window shows its box) no entry, and the lines after go on. $close is refused.
TEST_F(ImportFileTest, TextLinesAreCalculatedAsTyped) {
  Type(calc, {"9"});
  WriteFile(dir + "/lines.txt",
            "1 + 2\r\n\r\n$def y 2\ny^3\r$CLOSE now\n5DIV0\n1/0\n   \n$close\ty\nMAX(1,5)\n"
            "$export " +
                dir + "/mid.txt\n7");
  // The mode is for export files only: the history is kept.
  std::vector<TImportLine> lines;
  const TImportResult result = ImportFile(dir + "/lines.txt", calc, TImportMode::Replace,
                                          [&](const TImportLine& line) { lines.push_back(line); });
  const std::string refused(ImportCloseRefused);
  struct Expected {
    size_t line;
    std::string output;
    bool error, entry;
  };
  const Expected expected[] = {
      {1, "3", false, true},
      {3, "Done", false, true},
      {4, "8", false, true},
      {5, refused, true, true},
      {6, "ERROR: Division durch Null", true, false},
      {7, "ERROR: Division durch 0", true, true},
      {8, "0", false, true},
      {9, refused, true, true},
      {10, "5", false, true},
      {11, "Done", false, true},
      {12, "7", false, true},
  };
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].LineNumber, expected[i].line) << i;
    EXPECT_EQ(lines[i].Output, expected[i].output) << i;
    EXPECT_EQ(lines[i].IsError, expected[i].error) << i;
    EXPECT_EQ(lines[i].EntryAdded, expected[i].entry) << i;
  }
  EXPECT_EQ(host.closes, 0);
  EXPECT_EQ(result.LinesCalculated, 11u);
  EXPECT_EQ(result.LineErrors, 4u);
  EXPECT_EQ(result.EntriesAdded, 10u);
  // Only the error the history does not show.
  EXPECT_EQ(result.Messages, std::vector<std::string>{"Zeile 6: Division durch Null"});
  const std::vector<std::string> before = {MakeEntry("MAX(1,5)", "5"),
                                           MakeEntry("$close y", refused),
                                           MakeEntry("", "0"),
                                           MakeEntry("1/0", "ERROR: Division durch 0"),
                                           MakeEntry("$CLOSE now", refused),
                                           MakeEntry("y^3", "8"),
                                           MakeEntry("$def y 2", "Done"),
                                           MakeEntry("1+2", "3"),
                                           MakeEntry("9", "9")};
  std::vector<std::string> all = before;
  all.insert(all.begin(), {MakeEntry("7", "7"), MakeEntry("$export " + dir + "/mid.txt", "Done")});
  EXPECT_EQ(calc.History.Entries(), all);
  // The command saw every line before it in the history.
  EXPECT_EQ(ReadFile(dir + "/mid.txt"), EncodeFileText(BuildExportText(before, calc.Vars, '.')));
}

// cp1252 (what the export writes), UTF-8 with a mark, and UTF-8 without one.
TEST_F(ImportFileTest, BothEncodingsAndUtf8WithoutAMark) {
  const std::pair<std::string, std::string> files[] = {
      {"EXPRESSIONS "
       "(HISTORY)\r\n\r\nCount\t1\r\n\xE4\t\x80\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n",
       "cp1252"},
      {"\xEF\xBB\xBF"
       "EXPRESSIONS (HISTORY)\r\n\r\nCount\t1\r\n\xC3\xA4\t\xE2\x82\xAC\r\n"
       "\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n",
       "mark"},
      {"EXPRESSIONS (HISTORY)\r\n\r\nCount\t1\r\n\xC3\xA4\t\xE2\x82\xAC\r\n"
       "\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n",
       "no mark"},
  };
  for (const auto& [content, what] : files) {
    const TImportSource source = ParseImportText(content, "f");
    EXPECT_TRUE(source.IsExportFile) << what;
    EXPECT_EQ(source.Entries, std::vector<std::string>{MakeEntry("\xC3\xA4", "\xE2\x82\xAC")})
        << what;
  }
  // A text file in cp1252 whose bytes are no UTF-8.
  const TImportSource lines = ParseImportText(
      "$title Gr\xFC\xDF"
      "e\n",
      "f");
  EXPECT_FALSE(lines.IsExportFile);
  ASSERT_EQ(lines.Lines.size(), 1u);
  EXPECT_EQ(lines.Lines[0].second,
            "$title Gr\xC3\xBC\xC3\x9F"
            "e");
}

// The heading alone makes an export file; a text file merely mentioning it is calculated.
TEST_F(ImportFileTest, TextFileWithTheHeadingLaterIsCalculated) {
  const TImportSource source = ParseImportText("1\nEXPRESSIONS (HISTORY)\n", "f");
  EXPECT_FALSE(source.IsExportFile);
  EXPECT_EQ(source.Lines.size(), 2u);
}

TEST_F(ImportFileTest, ReportListsWhatWasLeftOutUpToALimit) {
  TImportResult result;
  EXPECT_EQ(ImportReport(result), "");  // nothing to say, no box
  result.Messages = {"Zeile 1: a", "Zeile 2: b", "Zeile 3: c", "Zeile 4: d"};
  EXPECT_EQ(ImportReport(result, 4),
            "Beim Importieren ausgelassen:\nZeile 1: a\nZeile 2: b\n"
            "Zeile 3: c\nZeile 4: d");
  EXPECT_EQ(ImportReport(result, 2),
            "Beim Importieren ausgelassen:\nZeile 1: a\nZeile 2: b\n... und 2 weitere");
}

// ---------------------------------------------------------------- the table exports

// The CSV and HTML exports come back as the text export does: the same
// entries (a formula-looking one, quotes, commas, markup, any character a
// paste lets in) and the same variables, under both decimal separators.
TEST_F(ImportFileTest, TableExportsComeBackAsTheTextExportDoes) {
  for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Html}) {
    for (const char separator : {'.', ','}) {
      const std::string sep(1, separator);
      SCOPED_TRACE(std::to_string(int(format)) + sep);
      NoHost sourceHost;
      TCalculator source(sourceHost);
      source.Regional.DecimalSeparator = separator;
      Type(source, {"1+2", "$def Rate 0" + sep + "25", "-2-3", "1/0", "=1+1", "$title a,\"b\" <i>&",
                    "$def neg -12" + sep + "5", "1/3"});
      source.History.InsertTop(MakeEntry("pasted\twith a tab", std::string("\x01\0\x1b", 3)));
      source.History.InsertTop(MakeEntry("+x", "@y"));
      const std::string file = dir + "/table";
      ExportToFile(format, file, source.History.Entries(), source.Vars, separator);

      TCalculator fresh(host);
      fresh.Regional.DecimalSeparator = separator;
      Type(fresh, {"7*7", "$def old 1"});
      const TImportResult result = ImportFile(file, fresh, TImportMode::Replace);
      EXPECT_EQ(fresh.History.Entries(), source.History.Entries());
      ExpectSameVars(fresh.Vars, source.Vars);
      EXPECT_EQ(result.EntriesAdded, source.History.Count());
      EXPECT_FALSE(result.HasErrors()) << ImportReport(result);
      EXPECT_EQ(fresh.Calculate("Rate*neg")->Result, "-3" + sep + "125");
    }
  }
}

// The entry's expression part ends at its first separator: one in the
// expression field would have made the rest of the field the result.
TEST_F(ImportFileTest, ASeparatorInAnExportFieldKeepsTheResult) {
  const std::string cp1252Export =
      "EXPRESSIONS (HISTORY)\r\n\r\nCount\t2\r\nPreis \xA4 5\t5\r\nx\t1\xA4"
      "2\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n";
  const std::string csv =
      "\xEF\xBB\xBF"
      "Art,Ausdruck,Resultat,Resultat (lokal)\r\nVerlauf,Preis \xC2\xA4 5,5,5\r\n"
      "Verlauf,x,1\xC2\xA4"
      "2,1\xC2\xA4"
      "2\r\n";
  for (const std::string& content : {cp1252Export, csv}) {
    const TImportSource source = ParseImportText(content, "f");
    ASSERT_EQ(source.Entries.size(), 2u);
    EXPECT_EQ(EntryExpression(source.Entries[0]), "Preis _ 5");
    EXPECT_EQ(EntryResult(source.Entries[0]), "5");
    // A result keeps its separator byte for byte.
    EXPECT_EQ(source.Entries[1],
              "x\xC2\xA4"
              "1\xC2\xA4"
              "2");
  }
}

TEST_F(ImportFileTest, DamagedTableExportsAreRefusedNamingTheLine) {
  const std::string csv = "Art,Ausdruck,Resultat,Resultat (lokal)\r\n";
  const std::string page =
      "<!DOCTYPE html>\n<html>\n<body>\n<table>\n<thead>\n"
      "<tr><th>Art</th><th>Ausdruck</th><th>Resultat</th><th>Resultat (lokal)</th></tr>\n"
      "</thead>\n<tbody>\n";
  const struct {
    std::string content;
    std::string line;
  } cases[] = {
      {csv + "Verlauf,1+1,2\r\n", "Zeile 2"},                  // a field short
      {csv + "Verlauf,1,1,1\r\nGeheim,1,1,1\r\n", "Zeile 3"},  // no kind of ours
      {csv + "Verlauf,\"1+1,2,2\r\n", "Zeile 2"},              // the quote never closes
      {csv + "Verlauf,1\"2,1,1\r\n", "Zeile 2"},               // a quote inside a field
      {page + "<tr><td>Verlauf</td><td>1</td><td>1</td></tr>\n", "Zeile 9"},
      {page + "<tr><td>Verlauf</td><td><b>1</b></td><td>1</td><td>1</td></tr>\n", "Zeile 9"},
      {page + "<tr><td>Verlauf</td><td>1</td><td>1</td><td>1</td></tr>\n", "Zeile 10"},  // cut off
  };
  for (const auto& c : cases) {
    try {
      ParseImportText(c.content, "t.csv");
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const EImportError& e) {
      EXPECT_NE(e.Message().find(c.line), std::string::npos) << e.Message() << "\n" << c.content;
    }
  }
  // Only our own header makes a table export; other CSV is text.
  EXPECT_EQ(ParseImportText("Art;Ausdruck\r\n1;2\r\n", "f").Format, TImportFormat::Text);
  // Empty lines an editor left at the end are forgiven.
  EXPECT_EQ(ParseImportText(csv + "Verlauf,1,1,1\r\n\r\n\r\n", "f").Entries.size(), 1u);
}

// ---------------------------------------------------------------- text files

// A file from someone else may hold commands that write files or remove
// variables; with RunGuardedCommands off they are listed, not run.
TEST_F(ImportFileTest, GuardedCommandsAreSkippedAndListed) {
  Type(calc, {"$def a 5"});
  const std::string target = dir + "/victim";
  WriteFile(target, "mine");
  const std::string settings = dir + "/KVCalc.INI";
  calc.SettingsFile = settings;
  calc.WindowState = [] { return TWindowState(); };
  WriteFile(dir + "/lines.txt",
            "$export " + target + "\n$save all\n$clearallvars\n$CLEARVAR a\n" + "$def b 2\na*b\n");
  const TImportSource source = ReadImportFile(dir + "/lines.txt");
  EXPECT_EQ(GuardedLines(source), (std::vector<size_t>{0, 1, 2, 3}));

  const TImportResult skipped =
      ApplyImport(source, calc, TImportMode::Add, nullptr, {.RunGuardedCommands = false});
  EXPECT_EQ(ReadFile(target), "mine");
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_EQ(Value("a"), "5");
  EXPECT_EQ(calc.History[0],
            "a*b\xC2\xA4"
            "10");
  EXPECT_EQ(skipped.LinesSkipped, 4u);
  EXPECT_EQ(skipped.EntriesAdded, 2u);
  ASSERT_EQ(skipped.Messages.size(), 4u);
  EXPECT_EQ(skipped.Messages[0], "Zeile 1: nicht ausgef\xC3\xBChrt: $export " + target);
  EXPECT_EQ(skipped.Messages[3], "Zeile 4: nicht ausgef\xC3\xBChrt: $CLEARVAR a");

  // The user's own script (kvcalc-eval) runs them.
  ApplyImport(source, calc, TImportMode::Add);
  EXPECT_TRUE(ReadFile(target).starts_with("EXPRESSIONS (HISTORY)"));
  EXPECT_TRUE(fs::exists(settings));
  EXPECT_TRUE(calc.Calculate("a")->IsError);
}

// A line longer than the edit line takes is refused like a failing line,
// and listed; one of exactly that length is calculated.
TEST_F(ImportFileTest, ALineLongerThanAnEntryIsRefusedAndListed) {
  const std::string longest = "1" + std::string(MaxEntryLength - 1, ' ');
  const std::string tooLong = longest + " ";
  WriteFile(dir + "/long.txt", longest + "\n" + tooLong + "\n2+2\n");
  std::vector<TImportLine> heard;
  const TImportResult result = ImportFile(dir + "/long.txt", calc, TImportMode::Add,
                                          [&](const TImportLine& line) { heard.push_back(line); });
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].Output, "1");
  EXPECT_TRUE(heard[1].IsError);
  EXPECT_FALSE(heard[1].EntryAdded);
  EXPECT_EQ(heard[1].Output, "ERROR: Zeile l\xC3\xA4nger als 32767 Zeichen");
  EXPECT_EQ(result.Messages,
            std::vector<std::string>{"Zeile 2: Zeile l\xC3\xA4nger als 32767 Zeichen"});
  EXPECT_EQ(calc.History.Count(), 2u);
  EXPECT_EQ(calc.History[0],
            "2+2\xC2\xA4"
            "4");
}

TEST_F(ImportFileTest, AnEntryCapLeavesTheRestOut) {
  WriteFile(dir + "/lines.txt", "1\n2\n3\n4\n5\n");
  const TImportResult lines = ApplyImport(ReadImportFile(dir + "/lines.txt"), calc,
                                          TImportMode::Add, nullptr, {.MaxEntries = 3});
  EXPECT_EQ(lines.EntriesAdded, 3u);
  EXPECT_EQ(lines.LeftOut, 2u);
  EXPECT_EQ(calc.History.Entries(), (std::vector<std::string>{"3\xC2\xA4"
                                                              "3",
                                                              "2\xC2\xA4"
                                                              "2",
                                                              "1\xC2\xA4"
                                                              "1"}));
  EXPECT_EQ(ImportEntryCount(ReadImportFile(dir + "/lines.txt")), 5u);

  ExportToFile(dir + "/export.txt", calc.History.Entries(), calc.Vars, '.');
  TCalculator fresh(host);
  const TImportResult entries = ApplyImport(ReadImportFile(dir + "/export.txt"), fresh,
                                            TImportMode::Add, nullptr, {.MaxEntries = 2});
  EXPECT_EQ(entries.LeftOut, 1u);
  EXPECT_EQ(fresh.History.Entries(),
            (std::vector<std::string>(calc.History.Entries().begin(),
                                      calc.History.Entries().begin() + 2)));  // the newest
}

// The estimate calculates on a scratch calculator: the file's own variables
// count, the calculator's too, and nothing of the calculator changes, the
// random generator included; file-writing commands are not run.
TEST_F(ImportFileTest, TheErrorEstimateTriesTheFirstLinesAndChangesNothing) {
  Type(calc, {"$def mine 3", "RND(1)"});
  const std::string before = State();
  const std::string target = dir + "/never";
  const struct {
    std::string content;
    size_t lines, errors;
  } cases[] = {
      {"$def k 2\nk*mine\nRND(1)\n$export " + target + "\n$title x\n", 5, 0},
      {"Liebe Leute\naus Berlin\n1+1\n$close\n", 4, 3},
      {"Hallo\n1\n", 2, 1},  // half is not more than half
      {std::string(MaxEntryLength + 1, '1') + "\n", 1, 1},
  };
  for (const auto& c : cases) {
    const uint32_t seed = RandomSeed;
    const TErrorEstimate estimate = EstimateLineErrors(ParseImportText(c.content, "f"), calc);
    EXPECT_EQ(estimate.Lines, c.lines) << c.content;
    EXPECT_EQ(estimate.Errors, c.errors) << c.content;
    EXPECT_EQ(estimate.MostlyErrors(), c.errors * 2 > c.lines);
    EXPECT_EQ(RandomSeed, seed);
  }
  std::string prose;
  for (int i = 0; i < 80; ++i) prose += "Zeile ohne Rechnung\n";
  const TErrorEstimate many = EstimateLineErrors(ParseImportText(prose, "f"), calc);
  EXPECT_EQ(many.Lines, ImportPreviewLines);
  EXPECT_EQ(many.Errors, ImportPreviewLines);
  EXPECT_EQ(State(), before);
  EXPECT_FALSE(calc.pParser.HasVariable("k"));
  EXPECT_FALSE(fs::exists(target));
}

// In steps, the history holds every finished line after a flush; the
// snapshot puts history, Vars and the engine's values back.
TEST_F(ImportFileTest, StepsShowTheLinesDoneAndASnapshotUndoesThem) {
  Type(calc, {"$def a 1", "$def gone 4", "10"});
  const std::string before = State();
  const TCalculatorSnapshot snapshot(calc);
  WriteFile(dir + "/lines.txt", "$def a 2\n$def fresh 3\n$clearvar gone\n$def x 9\na+fresh\n");
  const TImportSource source = ReadImportFile(dir + "/lines.txt");
  TImportRun run(source, calc, TImportMode::Add);
  EXPECT_EQ(run.Total(), 5u);
  EXPECT_FALSE(run.Step(2));
  EXPECT_EQ(calc.History.Count(), 3u) << "entries wait for the flush";
  run.Flush();
  EXPECT_EQ(run.Done(), 2u);
  EXPECT_EQ(calc.History.Count(), 5u);
  EXPECT_EQ(EntryExpression(calc.History[0]), "$def fresh 3");
  EXPECT_TRUE(run.Step(10));
  run.Flush();
  EXPECT_EQ(calc.History[0],
            "a+fresh\xC2\xA4"
            "5");

  snapshot.Restore(calc);
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Value("a"), "1");
  EXPECT_EQ(Value("gone"), "4");
  EXPECT_EQ(Value("x"), "0");
  EXPECT_TRUE(calc.Calculate("fresh")->IsError);
}

TEST_F(ImportFileTest, MessagesFillInTheirNumbersAndFollowTheTable) {
  TMessageTable table;
  EXPECT_EQ(ImportMessage(table, "ImportErrors", {"30", "50"}),
            "30 von 50 Zeilen ergeben Fehler. Trotzdem importieren?");
  SetImportMessages(table);
  table.ReplaceTexts({{"ImportDone", "%1 entries imported"}, {"ImportCommands", "Run?\\n%1"}});
  EXPECT_EQ(ImportMessage(table, "ImportDone", {"7"}), "7 entries imported");
  EXPECT_EQ(ImportMessage(table, "ImportCommands", {"$save"}), "Run?\n$save");
  // The English package has every one of them.
  const IniFile english(KV_TEST_DATA "/../../resources/lang/en/langfile.ini");
  for (const auto& [key, german] : ImportMessages)
    EXPECT_NE(english.ReadString("Consts", std::string(key), ""), "") << key;
}

}  // namespace
