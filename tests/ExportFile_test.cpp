/*
 * Tests the export of history entries and variables into a text, CSV or HTML file. The Build
 * functions make the content, and ExportToFile writes it according to the format or to a filter
 * text from the dialog. The tests check how files are written: an existing file is replaced with
 * its mode kept, a link is followed, and a relative name is taken from the current folder. A
 * target that is not a regular file, or that cannot be created, raises EFCreateError naming the
 * file, and no temporary file is left behind. The CSV output is read back with Python's csv
 * module.
 */
#include "ExportFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "Cp1252.h"
#include "HistoryEntry.h"
#include "PlatformErrors.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder. folder is declared before dir, so folder.path() is
// valid when dir is initialized.
class ExportFile : public ::testing::Test {
 protected:
  const TempFolder folder;
  const std::string dir = folder.path();
};

// With no entries and no variables, only the headings and two counts of zero are written, each
// line ending in CR LF.
TEST_F(ExportFile, EmptyExportHasNineLines) {
  ExportToFile(dir + "/e.txt", {}, {}, '.');
  EXPECT_EQ(ReadFile(dir + "/e.txt"),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n");
}

// The entry without a separator is written as an empty pair, a lone tab. Variable values use the
// given decimal separator with at most 15 significant digits: 1/3 gives 0,333333333333333 and 1e20
// gives 1E20.
TEST_F(ExportFile, LinesAsTheyStand) {
  const std::vector<std::string> entries = {
      MakeEntry("1/0", "ERROR: Division durch 0"),
      MakeEntry("a\tb", "1"),  // a tab in the expression stays
      MakeEntry("$export x", "Done"),
      "no separator",
  };
  const TVarArray vars = {{"x", 0.1L}, {"Big", 1e20L}, {"third", 1.0L / 3}};
  EXPECT_EQ(BuildExportText(entries, vars, ','),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t4\r\n"
            "1/0\tERROR: Division durch 0\r\n"
            "a\tb\t1\r\n"
            "$export x\tDone\r\n"
            "\t\r\n"
            "\r\n\r\nVARIABLES\r\n\r\nCount\t3\r\n"
            "x\t0,1\r\nBig\t1E20\r\nthird\t0,333333333333333\r\n");
}

// Each row of the format table: its dialog text finds it, and the writer
// puts its bytes into the file (the text file in cp1252, the tables in UTF-8).
TEST_F(ExportFile, EachFormatOfTheTableWritesItsOwnBytes) {
  const std::vector<std::string> entries = {MakeEntry("\xC3\xA4", "1,5"), MakeEntry("=1", "1")};
  const TVarArray vars = {{"x", 0.5L}};
  std::vector<std::string> written;
  for (const TExportFormatRow& row : ExportFormats) {
    EXPECT_EQ(ExportFormatFromFilter(row.Filter), row.Format);
    const std::string file = dir + "/f" + std::to_string(int(row.Format));
    ExportToFile(row.Format, file, entries, vars, ',');
    EXPECT_EQ(ReadFile(file), row.FileBytes(entries, vars, ','));
    written.push_back(ReadFile(file));
  }
  // The indexes assume ExportFormats lists text, CSV and HTML in that order.
  EXPECT_EQ(written[0], EncodeFileText(BuildExportText(entries, vars, ',')));
  EXPECT_EQ(written[1], BuildCsvText(entries, vars, ','));
  EXPECT_EQ(written[2], BuildHtmlText(entries, vars, ','));
  // A filter that names no format falls back to the text format.
  EXPECT_EQ(ExportFormatFromFilter("Alle Dateien (*)"), TExportFormat::Text);
}

// The first file's characters all exist in cp1252, so each becomes one byte. The second holds a
// character cp1252 lacks, so the whole file is UTF-8 with the mark in front.
TEST_F(ExportFile, Cp1252WhenItFitsElseUtf8WithMark) {
  ExportToFile(dir + "/ansi.txt", {MakeEntry("\xC3\xA4", "\xE2\x82\xAC")}, {}, '.');  // ä €
  EXPECT_EQ(ReadFile(dir + "/ansi.txt"),
            "EXPRESSIONS "
            "(HISTORY)\r\n\r\nCount\t1\r\n\xE4\t\x80\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n");

  ExportToFile(dir + "/utf8.txt", {MakeEntry("\xE6\x97\xA5", "\xC3\xA4")}, {}, '.');  // 日 ä
  EXPECT_EQ(ReadFile(dir + "/utf8.txt"),
            "\xEF\xBB\xBF"
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t1\r\n\xE6\x97\xA5\t\xC3\xA4\r\n"
            "\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n");
}

// The old content is longer than the new, so any of its tail that survived would show. The 0640
// mode must be kept.
TEST_F(ExportFile, ReplacesAnExistingFileAndKeepsItsMode) {
  const std::string file = dir + "/old.txt";
  WriteFile(file, "a much longer old content that must not survive at the end");
  chmod(file.c_str(), 0640);
  ExportToFile(file, {}, {}, '.');
  EXPECT_EQ(ReadFile(file),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"old.txt"});  // no temporary file left
}

// The file the link points to gets the export, and the link itself stays a link.
TEST_F(ExportFile, ALinkIsWrittenThrough) {
  fs::create_directory(dir + "/real");
  WriteFile(dir + "/real/file.txt", "old");
  fs::create_symlink("real/file.txt", dir + "/link.txt");
  ExportToFile(dir + "/link.txt", {}, {}, '.');
  EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
  EXPECT_EQ(ReadFile(dir + "/real/file.txt"),
            "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n");
}

// The relative name is resolved at the time of the call. The current folder is put back before the
// checks so that later tests are not affected.
TEST_F(ExportFile, RelativeNameIsTakenFromTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  ExportToFile("relative.txt", {}, {}, '.');
  fs::current_path(before);
  EXPECT_TRUE(fs::is_regular_file(dir + "/relative.txt"));
}

// The names are, in order: one in a missing folder, a folder with and without a trailing slash,
// the empty name, a path through a regular file, and one with a 300-byte name component. Each must
// raise EFCreateError with the name exactly as given.
TEST_F(ExportFile, NameThatCannotBeCreated) {
  fs::create_directory(dir + "/sub");
  WriteFile(dir + "/sub/keep.txt", "keep");
  for (const std::string& name :
       {dir + "/missing/x.txt", dir + "/sub", dir + "/sub/", std::string(), dir + "/sub/keep.txt/x",
        dir + "/" + std::string(300, 'n')}) {
    EXPECT_THROW_MSG(ExportToFile(name, {MakeEntry("1", "1")}, {}, '.'), EFCreateError,
                     "Datei " + name + " kann nicht erstellt werden")
        << name;
  }
  // Nothing half-written, nothing left behind.
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"sub"});
  EXPECT_EQ(ReadFile(dir + "/sub/keep.txt"), "keep");
  EXPECT_EQ(FolderNames(dir + "/sub"), std::vector<std::string>{"keep.txt"});
}

// This is the content written when there are no entries and no variables.
const std::string kEmptyExport =
    "EXPRESSIONS (HISTORY)\r\n\r\nCount\t0\r\n\r\n\r\nVARIABLES\r\n\r\nCount\t0\r\n";

// Exports and expects the file-creation error with the name as given.
void ExpectNotCreated(const std::string& name) {
  EXPECT_THROW_MSG(ExportToFile(name, {MakeEntry("1", "1")}, {}, '.'), EFCreateError,
                   "Datei " + name + " kann nicht erstellt werden")
      << name;
}

// Each target must stay the same file with the same mode, which the lstat inode and mode
// comparison proves. The device node is tested only when mknod succeeds here.
TEST_F(ExportFile, OnlyIntoARegularFile) {
  fs::create_directory(dir + "/folder");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // A device node of our own, like /dev/null, which an export as root would have replaced.
  const bool device = mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_symlink("nowhere.txt", dir + "/dangling.txt");
  fs::create_symlink("folder", dir + "/to-folder");
  fs::create_symlink("fifo", dir + "/to-fifo");
  const std::vector<std::string> before = FolderNames(dir);
  std::vector<std::string> names = {"folder", "fifo", "dangling.txt", "to-folder", "to-fifo"};
  if (device) names.push_back("null");
  for (const std::string& name : names) {
    struct stat was, is;
    ASSERT_EQ(lstat((dir + "/" + name).c_str(), &was), 0);
    ExpectNotCreated(dir + "/" + name);  // a pipe without a reader must not make this wait
    ASSERT_EQ(lstat((dir + "/" + name).c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino) << name;
    EXPECT_EQ(is.st_mode, was.st_mode) << name;
  }
  EXPECT_EQ(FolderNames(dir), before);
  EXPECT_TRUE(FolderNames(dir + "/folder").empty());
}

// These tests are skipped unless FileModesEnforced reports that permission checks take effect.
// Each test creates a FileModesEnforced in a scope around its export.
class ExportFileModes : public ExportFile {
 protected:
  void SetUp() override {
    if (!FileModesEnforced().Effective()) GTEST_SKIP() << "permission checks do not apply";
  }
};

// A read-only file must raise the error, and its content must stay untouched.
TEST_F(ExportFileModes, AWriteProtectedFileStaysAsItIs) {
  const std::string file = dir + "/protected.txt";
  WriteFile(file, "the user's own");
  chmod(file.c_str(), 0444);
  {
    const FileModesEnforced enforced;
    ExpectNotCreated(file);
  }
  EXPECT_EQ(ReadFile(file), "the user's own");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"protected.txt"});
}

// A 0555 folder lets no new file in, so the export cannot go through a new file there. The
// existing file must still be written where it is and cut to the new length. The folder mode is
// restored before the checks.
TEST_F(ExportFileModes, AWritableFileInAFolderThatRefusesNewFilesIsWrittenInPlace) {
  const std::string file = dir + "/mine.txt";
  WriteFile(file, "a longer old content than the export's nine lines, to be cut off at the end");
  chmod(dir.c_str(), 0555);
  {
    const FileModesEnforced enforced;
    ExportToFile(file, {}, {}, '.');
    ExpectNotCreated(dir + "/new.txt");
  }
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(ReadFile(file), kEmptyExport);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"mine.txt"});
}

TEST_F(ExportFile, WhatAKilledExportLeftGoesAtTheNextOneOursOnly) {
  // A child that exits at once leaves a process id that names no process once it has been waited
  // for.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // its id now names no process
  const std::string ended = std::to_string(child), running = std::to_string(getppid());
  const std::string leftover = ".kvcalc-export-" + ended + "-Ab12Cd";
  const std::string othersLeftover = ".kvcalc-export-" + ended + "-Zz98Yx";
  const std::string inUse = ".kvcalc-export-" + running + "-Ab12Cd";
  const std::string usersFile = ".kvcalc-export-notes";
  for (const std::string& name : {leftover, othersLeftover, inUse, usersFile})
    WriteFile(dir + "/" + name, "x");
  // Only the leftover whose process has ended and that belongs to the current user may be removed.
  // The file owned by another user, the one named after the running parent process, and a user's
  // file without the id and suffix form all stay.
  ASSERT_EQ(chown((dir + "/" + othersLeftover).c_str(), 4242, 4242), 0);

  ExportToFile(dir + "/e.txt", {}, {}, '.');
  std::vector<std::string> expected = {othersLeftover, inUse, usersFile, "e.txt"};
  // The expected names are sorted to compare with the order FolderNames gives.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(dir), expected);
}

// ---------------------------------------------------------------- CSV and HTML

const std::vector<std::string> kTableEntries = {
    MakeEntry("MAX(1,5;2)", "2"),
    MakeEntry("1/3", "0,333333333333333"),  // written under a decimal comma
    MakeEntry("-1/4", "-0.25"),             // and under a full stop
    MakeEntry("2^100", "1,26765060022823E30"),
    MakeEntry("say \"hi\"", "ERROR: Syntax-Fehler"),  // stays text
    MakeEntry("=cmd|' /C calc'!A0", "Done"),          // must not become a formula
    MakeEntry("line\r\nbreak", "15.12.2026"),         // a date is no number
    MakeEntry("<b>&amp;</b>", "\xE2\x82\xAC"),        // €
};
const TVarArray kTableVars = {{"x", 0.1L}, {"Neg", -2.5e-7L}};

// The rows a spreadsheet reader gets: Python's csv module, the file decoded
// as UTF-8 with its mark. Fields end with byte 1F, rows with byte 1E.
std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& file) {
  // The script reads the file as UTF-8 with its mark, in strict CSV mode. It writes byte 1F after
  // each field and 1E after each row. The file name is put in single quotes for the shell.
  const std::string command =
      "python3 -c 'import csv,sys\n"
      "with open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\") as f:\n"
      "  for row in csv.reader(f, strict=True):\n"
      "    sys.stdout.buffer.write(\"\".join(c + \"\\x1f\" for c in row).encode() + b\"\\x1e\")' "
      "'" +
      file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // If python3 cannot be started, no rows come back, and the comparison in the caller then fails.
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << "python3 could not read " << file;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // The output is split back at the two separator bytes. Any bytes after the last 1E are dropped.
  for (char c : out) {
    if (c == '\x1f') {
      row.push_back(field);
      field.clear();
    } else if (c == '\x1e') {
      rows.push_back(row);
      row.clear();
    } else {
      field += c;
    }
  }
  return rows;
}

// Each entry gives a "Verlauf" row and each variable a "Variable" row. Resultat uses a full stop,
// and the local column uses the comma that was passed in. An expression starting with '-' or '='
// gets a leading quote so that a spreadsheet does not take it as a formula. The line break and the
// double quotes come back intact.
TEST_F(ExportFile, CsvReadsBackInASpreadsheetReader) {
  const std::string file = dir + "/e.csv";
  ExportToFile(TExportFormat::Csv, file, kTableEntries, kTableVars, ',');
  const std::vector<std::vector<std::string>> expected = {
      {"Art", "Ausdruck", "Resultat", "Resultat (lokal)"},
      {"Verlauf", "MAX(1,5;2)", "2", "2"},
      {"Verlauf", "1/3", "0.333333333333333", "0,333333333333333"},
      {"Verlauf", "'-1/4", "-0.25", "-0,25"},
      {"Verlauf", "2^100", "1.26765060022823E30", "1,26765060022823E30"},
      {"Verlauf", "say \"hi\"", "ERROR: Syntax-Fehler", "ERROR: Syntax-Fehler"},
      {"Verlauf", "'=cmd|' /C calc'!A0", "Done", "Done"},
      {"Verlauf", "line\r\nbreak", "15.12.2026", "15.12.2026"},
      {"Verlauf", "<b>&amp;</b>", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"Variable", "x", "0.1", "0,1"},
      {"Variable", "Neg", "-2.5E-7", "-2,5E-7"},
  };
  EXPECT_EQ(ReadCsvWithPython(file), expected);
}

TEST_F(ExportFile, CsvBytes) {
  // A field with a comma or a quote is put in quotes, and inner quotes are doubled. A plain number
  // such as 1.5 or -1 stays unquoted. Even an empty export starts with the mark and the heading
  // row.
  EXPECT_EQ(BuildCsvText({MakeEntry("a,b", "1,5"), MakeEntry("q\"", "-1")}, {{"v", 2}}, ','),
            "\xEF\xBB\xBF"
            "Art,Ausdruck,Resultat,Resultat (lokal)\r\n"
            "Verlauf,\"a,b\",1.5,\"1,5\"\r\n"
            "Verlauf,\"q\"\"\",-1,-1\r\n"  // a negative number stays a number
            "Variable,v,2,2\r\n");
  EXPECT_EQ(BuildCsvText({}, {}, '.'),
            "\xEF\xBB\xBF"
            "Art,Ausdruck,Resultat,Resultat (lokal)\r\n");
}

TEST_F(ExportFile, HtmlIsOneEscapedTable) {
  // The characters &, <, >, " and ' are written as entities. The table has the same four columns
  // as the CSV, with one row per entry and one per variable.
  EXPECT_EQ(BuildHtmlText({MakeEntry("<b>&\"'", "0,5")}, {{"x", 0.25L}}, ','),
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Korvane Taschenrechner: Verlauf und Variablen</title>\n</head>\n<body>\n"
            "<table>\n<thead>\n<tr><th>Art</th><th>Ausdruck</th><th>Resultat</th>"
            "<th>Resultat (lokal)</th></tr>\n</thead>\n<tbody>\n"
            "<tr><td>Verlauf</td><td>&lt;b&gt;&amp;&quot;&#39;</td><td>0.5</td><td>0,5</td></tr>\n"
            "<tr><td>Variable</td><td>x</td><td>0.25</td><td>0,25</td></tr>\n"
            "</tbody>\n</table>\n</body>\n</html>\n");
  ExportToFile(TExportFormat::Html, dir + "/e.html", kTableEntries, kTableVars, '.');
  const std::string html = ReadFile(dir + "/e.html");
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>")) << html;  // UTF-8 without a mark
  EXPECT_NE(html.find("<td>\xE2\x82\xAC</td>"), std::string::npos);
  // No unescaped markup from an entry reaches the page.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

// Each filter text maps to its format, and the catch-all filter maps to text.
TEST_F(ExportFile, TheFormatsAndTheirFilters) {
  const std::pair<std::string_view, TExportFormat> filters[] = {
      {ExportFilterText, TExportFormat::Text},
      {ExportFilterCsv, TExportFormat::Csv},
      {ExportFilterHtml, TExportFormat::Html},
      {"Alle Dateien (*)", TExportFormat::Text},
  };
  for (const auto& [filter, format] : filters) EXPECT_EQ(ExportFormatFromFilter(filter), format);
  // The text format is the specified export, byte for byte.
  ExportToFile(TExportFormat::Text, dir + "/t.txt", kTableEntries, kTableVars, ',');
  EXPECT_EQ(ReadFile(dir + "/t.txt"),
            EncodeFileText(BuildExportText(kTableEntries, kTableVars, ',')));
}

// The CSV and HTML exports must refuse a folder, a FIFO, a missing folder and the empty name with
// the same error, and must leave the folder's listing unchanged.
TEST_F(ExportFile, CsvAndHtmlRefuseWhatTheTextExportRefuses) {
  fs::create_directory(dir + "/folder");
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  const std::vector<std::string> before = FolderNames(dir);
  for (const TExportFormat format : {TExportFormat::Csv, TExportFormat::Html})
    for (const std::string& name :
         {dir + "/folder", dir + "/fifo", dir + "/missing/x", std::string()}) {
      EXPECT_THROW_MSG(ExportToFile(format, name, kTableEntries, {}, '.'), EFCreateError,
                       "Datei " + name + " kann nicht erstellt werden");
    }
  EXPECT_EQ(FolderNames(dir), before);
}

}  // namespace
