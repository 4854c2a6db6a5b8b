// kvcalc-eval end to end: the built program with its input, output, exit status and environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "Cp1252.h"
#include "ExportFile.h"
#include "GermanLocale.h"
#include "Parser10Routines.h"
#include "TestSupport.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct EvalRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal when killed
};

class KvcalcEval : public ::testing::Test {
 protected:
  KvcalcEval() { fs::create_directory(dir + "/work"); }

  // Runs the program in dir/work with args, standard input from a file, and
  // an environment without locale variables but those in env.
  EvalRun Eval(const std::vector<std::string>& args, const std::string& input = "",
               const std::vector<std::string>& env = {}) {
    const char* program = std::getenv("KVCALC_EVAL");
    if (!program) {
      ADD_FAILURE() << "KVCALC_EVAL is not set";
      return {};
    }
    WriteFile(dir + "/in", input);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      if (!var.starts_with("LC_") && !var.starts_with("LANG=") && !var.starts_with("LANGUAGE="))
        envStrings.push_back(var);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp, argv{const_cast<char*>(program)};
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = args;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir + "/in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir + "/err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, (dir + "/work").c_str());
    pid_t pid;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << program;
      return {};
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EvalRun run;
    run.out = ReadFile(dir + "/out");
    run.err = ReadFile(dir + "/err");
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
  }

  const TempFolder folder;
  const std::string dir = folder.path();
};

TEST_F(KvcalcEval, ArgumentsInOneSession) {
  const EvalRun run = Eval({"1 + 2", "$def x 5", "x*2", "", "   ", "MAX(1,5;2)"});
  EXPECT_EQ(run.out, "3\nDone\n10\n0\n2\n");
  EXPECT_EQ(run.status, 0);
}

TEST_F(KvcalcEval, StandardInputLines) {
  const EvalRun run = Eval({}, "1+2\n\n$def y 2\r\ny^3\r\n\n1,5*2");  // no line end after the last
  EXPECT_EQ(run.out, "3\nDone\n8\n3\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");  // no prompt when the input is no terminal
}

TEST_F(KvcalcEval, EveryErrorHasItsLineAndStatusOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"1/0", "ERROR: Division durch 0"},
      {"(1+2", "ERROR: Klammer(n) falsch gesetzt"},
      {"5DIV0", "ERROR: Division durch Null"},  // the window's error box
      {"0/0", "ERROR: Ung\xC3\xBCltige Gleitkommaoperation"},
      {"EXP(1000)",
       "ERROR: Gleitkomma\xC3\xBC"
       "berlauf"},
      {"$export /nonexistent/dir/x.txt",
       "ERROR: Datei /nonexistent/dir/x.txt kann nicht erstellt werden"},
      {"$def 1x 1", "ERROR: Unzul\xC3\xA4ssiger Variablenbezeichner!"},
      {"$def x 2*3", "FEHLER: Speichern der Variable nicht m\xC3\xB6glich!"},
      {"$title \xC2\xA4", "Error: You used a reserved character!"},
  };
  for (const auto& [line, expected] : cases) {
    const EvalRun run = Eval({line, "2*3"});
    EXPECT_EQ(run.out, expected + "\n6\n") << line;
    EXPECT_EQ(run.status, 1) << line;
  }
}

TEST_F(KvcalcEval, CommandAnswersAreNoErrors) {
  const EvalRun run = Eval({}, "$foo\n$title Hallo\n$minimize\n$save all\n$clearvar q\n");
  EXPECT_EQ(run.out, "Unknown command\nDone\nDone\nDone\nDone\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fs::is_empty(dir + "/work"));  // $save writes no settings file
}

TEST_F(KvcalcEval, CloseEndsTheSession) {
  EXPECT_EQ(Eval({"1", "$CLOSE", "2"}).out, "1\nDone\n");
  const EvalRun run = Eval({}, "1/0\n$close\n3\n");
  EXPECT_EQ(run.out, "ERROR: Division durch 0\nDone\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(KvcalcEval, LocaleFromTheEnvironment) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "0.25"},
      {{"LC_ALL=de_DE.UTF-8"}, "0,25"},
      {{"LANG=fr_FR.UTF-8"}, "0,25"},
      {{"LC_ALL=", "LANG=sv_SE"}, "0,25"},
      {{"LANG=de_DE.UTF-8", "LC_NUMERIC=en_US.UTF-8"}, "0.25"},
      {{"LC_NUMERIC=de_AT@euro"}, "0,25"},
      {{"LC_ALL=C", "LC_NUMERIC=de_DE.UTF-8"}, "0.25"},
      {{"LANG=de_CH.UTF-8"}, "0.25"},
      {{"LANG=ja_JP.UTF-8"}, "0.25"},
  };
  for (const auto& [env, expected] : cases) {
    const EvalRun run = Eval({"1/4"}, "", env);
    EXPECT_EQ(run.out, expected + "\n") << (env.empty() ? "(none)" : env.back());
  }
}

// Where de_DE is not installed (LOCPATH names an empty folder, so none is
// found), the formats come from the program's own table.
TEST_F(KvcalcEval, GermanSession) {
  fs::create_directory(dir + "/no-locales");
  const std::vector<std::string> de = {"LC_ALL=de_DE.UTF-8", "LOCPATH=" + dir + "/no-locales"};
  const EvalRun run = Eval({"$def x 1,5", "$def y 1.5", "x*2", "1.5", "$date", "$time"}, "", de);
  const std::regex expected(
      "Done\nFEHLER: Speichern der Variable nicht m\xC3\xB6glich!\n3\n1,5\n"
      "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}\n[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
  EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;
  EXPECT_EQ(run.status, 1);
}

// With the locale installed, its own formats: four-digit years, no time zone.
TEST_F(KvcalcEval, GermanDateAndTimeFollowTheInstalledLocale) {
  const GermanLocale german;
  if (!german.Available())
    GTEST_SKIP() << "no de_DE locale here, and localedef (package locales) cannot build one";
  std::vector<std::string> de = {"LC_ALL=de_DE.UTF-8"};
  if (!german.LocPath().empty()) {
    de.push_back("LOCPATH=" + german.LocPath());
    WriteFile(dir + "/lsan.supp", kLocPathLeak);
    de.push_back("LSAN_OPTIONS=suppressions=" + dir + "/lsan.supp");
  }
  const EvalRun run = Eval({"$date", "$time", "1/4"}, "", de);
  const std::regex expected(
      "[0-3][0-9]\\.[01][0-9]\\.20[0-9]{2}\n[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n0,25\n");
  EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;
  EXPECT_EQ(run.status, 0);
}

TEST_F(KvcalcEval, ExportWritesTheSessionHistory) {
  const EvalRun run =
      Eval({}, "$def v 1,5\n2*3\n$clearvar v\n$export out.txt\n", {"LC_ALL=de_DE.UTF-8"});
  EXPECT_EQ(run.out, "Done\n6\nDone\nDone\n");
  EXPECT_EQ(ReadFile(dir + "/work/out.txt"),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t3\r\n"
            "$clearvar v\tDone\r\n2*3\t6\r\n$def v 1,5\tDone\r\n"
            "\r\n\r\nVARIABLES\r\n\r\nCount\t1\r\nv\t1,5\r\n");
}

TEST_F(KvcalcEval, RandomNumbersStartAlikeAndCarryOver) {
  const EvalRun first = Eval({"RANDOM(0)", "RANDOM(0)"});
  const EvalRun second = Eval({}, "RANDOM(0)\nRANDOM(0)\n");
  EXPECT_EQ(first.out, second.out);
  EXPECT_TRUE(first.out.starts_with("2.3283064365387E-10\n")) << first.out;
  const auto newline = first.out.find('\n');
  EXPECT_NE(first.out.substr(0, newline), first.out.substr(newline + 1, newline));
}

TEST_F(KvcalcEval, Options) {
  EvalRun run = Eval({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Usage: kvcalc-eval"), std::string::npos);

  // The version alone, calculating nothing, even with expressions around it.
  run = Eval({"1", "--version", "2"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "kvcalc-eval 1.0.0\n");

  run = Eval({"1", "--foo"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");  // nothing is calculated
  EXPECT_NE(run.err.find("--foo"), std::string::npos);

  // A single dash is an expression; "--" ends the options.
  run = Eval({"-x", "--", "--help"});
  EXPECT_EQ(run.out, "0\nERROR: Syntax-Fehler\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(KvcalcEval, HugeLinesDoNotCrash) {
  std::string sum = "1";
  for (int i = 0; i < 350000; ++i) sum += "+1";  // about 1 MB
  const std::string inputs[] = {
      sum,
      std::string(1 << 20, '('),
      std::string(1 << 19, '(') + "1" + std::string(1 << 19, ')'),
      "$def x " + std::string(1 << 20, '1'),
      std::string(1 << 20, ','),
  };
  for (const auto& input : inputs) {
    const EvalRun run = Eval({}, input + "\n7\n");
    EXPECT_TRUE(run.status == 0 || run.status == 1)
        << input.substr(0, 20) << " status " << run.status;
    EXPECT_TRUE(run.out.ends_with("\n7\n")) << input.substr(0, 20);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << input.substr(0, 20);
  }
}

// The extended functions and degrees only on request; without the flags the
// names stay unknown and angles stay radians.
TEST_F(KvcalcEval, ExtendedAndDegreesFlags) {
  const std::string lines = "HYPOT(3,4)\nSIN(30)\nFACT(5)\n";
  EvalRun run = Eval({"--extended", "--degrees"}, lines);
  EXPECT_EQ(run.out, "5\n0.5\n120\n");
  EXPECT_EQ(run.status, 0);
  run = Eval({"--extended"}, lines);
  EXPECT_EQ(run.out, "5\n-0.988031624092862\n120\n");
  run = Eval({}, lines);
  EXPECT_EQ(run.out, "ERROR: Syntax-Fehler\n-0.988031624092862\nERROR: Syntax-Fehler\n");
  EXPECT_EQ(run.status, 1);
  run = Eval({"--degrees", "TAN(45)", "ARCTAN(1)"});
  EXPECT_EQ(run.out, "1\n45\n");
  EXPECT_NE(Eval({"--help"}).out.find("--extended"), std::string::npos);
}

// --file: the lines of a file as if typed, output as for standard input;
// arguments follow in the same session, standard input is not read.
TEST_F(KvcalcEval, FileLinesAreCalculatedAsTyped) {
  WriteFile(dir + "/work/lines.txt", "1 + 2\r\n\r\n$def y 2\n$close\ny^3\n5DIV0\n");
  const EvalRun run = Eval({"--file", "lines.txt", "y*10"}, "99\n");
  EXPECT_EQ(run.out,
            "3\nDone\nERROR: $close wird beim Importieren nicht ausgef\xC3\xBChrt\n8\n"
            "ERROR: Division durch Null\n20\n");
  EXPECT_EQ(run.status, 1);  // a refused $close is an error like any other

  WriteFile(dir + "/work/fine.txt", "2*3\n");
  const EvalRun fine = Eval({"--file=fine.txt"}, "99\n");
  EXPECT_EQ(fine.out, "6\n");
  EXPECT_EQ(fine.status, 0);
}

// An export file gives the session its history and variables back: a second
// export of the imported session is the first one, byte for byte.
TEST_F(KvcalcEval, FileExportRoundTrip) {
  const std::vector<std::string> de = {"LC_ALL=de_DE.UTF-8"};
  const EvalRun first =
      Eval({"$def v 1,5", "$def w -2,5E-7", "2*3", "1/0", "$title \xE6\x97\xA5", "$export out.txt"},
           "", de);
  ASSERT_EQ(first.status, 1);  // 1/0
  const EvalRun second = Eval({"--file", "out.txt", "$export again.txt", "v*2"}, "", de);
  EXPECT_EQ(second.out, "Done\n3\n");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(ReadFile(dir + "/work/out.txt").starts_with("\xEF\xBB\xBF"));  // UTF-8: 日
  EXPECT_EQ(ReadFile(dir + "/work/again.txt"), ReadFile(dir + "/work/out.txt"));
}

// The window's CSV and HTML exports give the session its history and
// variables back as the text export does (taken for lines, each row was an
// error).
TEST_F(KvcalcEval, FileTableExportsComeBack) {
  const std::vector<std::string> de = {"LC_ALL=de_DE.UTF-8"};
  const std::vector<std::string> entries = {
      "=1+1\xC2\xA4"
      "2",
      "1/0\xC2\xA4"
      "ERROR: Division durch 0",
      "2*3\xC2\xA4"
      "6"};
  const TVarArray vars = {{"v", 1.5L}, {"w", -2.5E-7L}};
  WriteFile(dir + "/work/table.csv", BuildCsvText(entries, vars, ','));
  WriteFile(dir + "/work/table.html", BuildHtmlText(entries, vars, ','));
  const std::string expected = EncodeFileText(BuildExportText(entries, vars, ','));
  for (const char* file : {"table.csv", "table.html"}) {
    const EvalRun run = Eval({"--file", file, "$export again.txt", "v*2"}, "", de);
    EXPECT_EQ(run.out, "Done\n3\n") << file;
    EXPECT_EQ(run.err, "") << file;
    EXPECT_EQ(run.status, 0) << file;
    EXPECT_EQ(ReadFile(dir + "/work/again.txt"), expected) << file;
  }
}

TEST_F(KvcalcEval, FileThatCannotBeImported) {
  WriteFile(dir + "/work/binary.bin", std::string("1\0"
                                                  "2",
                                                  3));
  WriteFile(dir + "/work/damaged.txt", "EXPRESSIONS (HISTORY)\r\n\r\nCount\t5\r\n");
  const std::pair<std::string, std::string> cases[] = {
      {"missing.txt",
       "kvcalc-eval: Datei missing.txt kann nicht ge\xC3\xB6"
       "ffnet werden\n"},
      {"binary.bin", "kvcalc-eval: Datei binary.bin ist keine Textdatei\n"},
      {"damaged.txt",
       "kvcalc-eval: Datei damaged.txt ist keine g\xC3\xBCltige Exportdatei (Zeile 3)\n"},
  };
  for (const auto& [file, message] : cases) {
    const EvalRun run = Eval({"--file", file, "1+1"});
    EXPECT_EQ(run.out, "") << file;  // nothing calculated after it either
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.status, 1) << file;
  }
  const EvalRun usage = Eval({"--file"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(usage.err.starts_with("kvcalc-eval: --file needs a file name\n")) << usage.err;
}

// Variables the calculator refuses are named on standard error; the others arrive.
TEST_F(KvcalcEval, FileVariablesThatAreRefused) {
  WriteFile(dir + "/work/vars.txt",
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t2\r\n"
            "huge\t1E400\r\nok\t0,5\r\n");
  const EvalRun run = Eval({"--file", "vars.txt", "ok*2"});
  EXPECT_EQ(run.out, "1\n");
  EXPECT_EQ(run.err,
            "kvcalc-eval: Variable huge \xC3\xBC"
            "bersprungen: Gleitkomma\xC3\xBC"
            "berlauf\n");
  EXPECT_EQ(run.status, 1);
}

// The usage names every function that --extended brings and every one whose
// angles --degrees changes, as the engine's table has them.
TEST_F(KvcalcEval, UsageNamesTheSwitchedFunctions) {
  const std::string usage = Eval({"--help"}).out;
  const size_t extended = usage.find("--extended"), degrees = usage.find("--degrees");
  ASSERT_NE(extended, std::string::npos);
  ASSERT_NE(degrees, std::string::npos);
  const std::string extendedPart = usage.substr(extended, degrees - extended);
  const std::string degreesPart = usage.substr(degrees);
  auto names = [](const std::string& text, const std::string& name) {
    return std::regex_search(text, std::regex("\\b" + name + "\\b"));
  };
  for (const p10::FunctionEntry& f : p10::Functions) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(names(extendedPart, f.name), f.Extended());
    EXPECT_EQ(names(degreesPart, f.name), f.Angle());
  }
}

}  // namespace
