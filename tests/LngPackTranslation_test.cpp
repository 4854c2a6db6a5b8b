/*
 * Tests TLngFile, which reads a package's translation INI file, and how its Consts section updates
 * a TMessageTable. The fixture writes the given bytes to langfile.ini in a temporary folder and
 * builds a TLngFile from that path. The tests cover lookups of sections, keys and indexed keys,
 * and the effect of ReplaceTexts on the default messages. They also cover what happens with
 * missing and unreadable files.
 */
#include "LngPackTranslation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "LngPackArchive.h"
#include "MessageTable.h"
#include "TestSupport.h"

namespace {

class LngPackTranslation : public ::testing::Test {
 protected:
  // Each call overwrites the same file, so only the latest bytes are loaded.
  TLngFile Load(const std::string& bytes) {
    WriteFile(file, bytes);
    return TLngFile(file);
  }

  const TempFolder folder;
  // dir is initialized from folder and file from dir, which works only because members are
  // declared in that order.
  const std::string dir = folder.path(), file = dir + "/langfile.ini";
};

// A translation file as a package made on Windows carries it: cp1252, CR LF.
const std::string kEnglish =
    "[mainform]\r\n"
    "MainForm=Korvane Calculator\r\n"
    "hmFile=&File\r\n"
    "aCalculate=\"  Calculate  \"\r\n"
    "btnEmpty=\r\n"
    "[ManageVarsForm]\r\n"
    "VLEVARS[0]=Name\r\n"
    "vleVars[1]=Value\r\n"
    "lvList[2]=Third\r\n"
    "[Empty]\r\n"
    "; no keys here\r\n"
    "[Consts]\r\n"
    "esyntax=Syntax error\r\n"
    "EParse=\r\n"
    "LngLoadedRestart=Neustart n\xF6tig\r\n"
    "ENotInTheTable=never added\r\n";

// An absent key gives nullopt, while a key set to nothing gives an empty string.
TEST_F(LngPackTranslation, SectionsAndKeysIgnoreLetterCase) {
  const TLngFile lng = Load(kEnglish);
  EXPECT_TRUE(lng.HasSection("MainForm"));
  EXPECT_TRUE(lng.HasSection("MANAGEVARSFORM"));
  EXPECT_FALSE(lng.HasSection("Empty"));  // a section without keys is not there
  EXPECT_FALSE(lng.HasSection("KVAboutForm"));

  const struct {
    std::string section, key;
    std::optional<std::string> value;
  } cases[] = {
      {"MainForm", "MainForm", "Korvane Calculator"},
      {"MAINFORM", "HMFILE", "&File"},
      {"MainForm", "aCalculate", "  Calculate  "},  // quotes keep the blanks
      {"MainForm", "btnEmpty", ""},                 // present, though empty
      {"MainForm", "ebExpression", std::nullopt},
      {"MainForm", "vleVars[0]", std::nullopt},  // keys belong to their window's section
      {"ManageVarsForm", "vleVars[0]", "Name"},
      {"Consts", "LngLoadedRestart", "Neustart nötig"},  // cp1252 read as text
      {"Missing", "MainForm", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lng.Value(c.section, c.key), c.value) << c.section << "/" << c.key;

  // IndexedValue looks up name[index] inside the given section, with the same case rules, so
  // vleVars has entries 0 and 1 but no 2.
  EXPECT_EQ(lng.IndexedValue("ManageVarsForm", "vleVars", 0), "Name");
  EXPECT_EQ(lng.IndexedValue("managevarsform", "VleVars", 1), "Value");
  EXPECT_EQ(lng.IndexedValue("ManageVarsForm", "vleVars", 2), std::nullopt);
  EXPECT_EQ(lng.IndexedValue("ManageVarsForm", "lvList", 2), "Third");
  EXPECT_EQ(lng.IndexedValue("ManageVarsForm", "lvList", 0), std::nullopt);
}

// ReplaceTexts rewrites only keys the table already has, matching without case and keeping each
// entry's position and spelling; ENotInTheTable is never added.
TEST_F(LngPackTranslation, ConstsReplaceTextsOfKnownKeysOnly) {
  TMessageTable table;
  SetDefaultMessages(table);
  std::vector<THashEntry> expected = table.Entries();
  // In the default order, indexes 2, 5 and 7 hold EParse, ESyntax and LngLoadedRestart.
  expected[5].Text = "Syntax error";  // ESyntax, named in small letters
  expected[2].Text = "";              // EParse, set empty
  // The file's cp1252 text must come back equal to this UTF-8 literal.
  expected[7].Text = "Neustart nötig";

  table.ReplaceTexts(Load(kEnglish).Consts());
  ASSERT_EQ(table.Entries().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.Entries()[i].Key, expected[i].Key);
    EXPECT_EQ(table.Entries()[i].Text, expected[i].Text) << expected[i].Key;
  }
  EXPECT_EQ(table.GetMessageText("ENotInTheTable"), "");

  // An empty table stays empty; a file without Consts changes nothing.
  TMessageTable empty;
  empty.ReplaceTexts(Load(kEnglish).Consts());
  EXPECT_TRUE(empty.Entries().empty());
  TMessageTable defaults;
  SetDefaultMessages(defaults);
  // EZeroDiv outside Consts is ignored, so the default text stays.
  defaults.ReplaceTexts(Load("[MainForm]\r\nEZeroDiv=not a message\r\n").Consts());
  EXPECT_EQ(defaults.GetMessageText("EZeroDiv"), "Division durch 0");
}

// A missing file, a folder, or a file under a missing folder reads as empty and changes no
// message. A file that exists but cannot be read throws ELngPackError naming its path.
TEST_F(LngPackTranslation, MissingFileIsEmptyUnreadableFileIsAnError) {
  // No file, and the folder itself (what an empty LangFile value names).
  for (const std::string& path : {dir + "/missing.ini", dir, dir + "/missing/langfile.ini"}) {
    const TLngFile lng(path);
    EXPECT_FALSE(lng.HasSection("MainForm")) << path;
    TMessageTable table;
    SetDefaultMessages(table);
    table.ReplaceTexts(lng.Consts());
    EXPECT_EQ(table.GetMessageText("EZeroDiv"), "Division durch 0");
  }

  WriteFile(file, kEnglish);
  chmod(file.c_str(), 0);
  FileModesEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
  EXPECT_THROW_MSG(TLngFile lng(file), ELngPackError,
                   "Die Datei " + file + " kann nicht gelesen werden");
}

}  // namespace
