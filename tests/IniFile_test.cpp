/*
 * Checks IniFile's reading, writing and file-replacement behaviour against a settings file in a
 * fresh temporary folder for each test. A test either writes raw bytes with Write and builds an
 * IniFile on them, or changes values through one object and calls UpdateFile. It then reopens the
 * path with a new object or reads the raw bytes back, so the expectations concern what reached the
 * disk rather than what one object holds in memory. The failure tests change file and folder modes
 * and use pipes, links and size limits, then check that the old content survives and no extra file
 * is left in the folder.
 */
#include "IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own TempFolder, so the fixed file name never collides between tests.
class IniFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) const { WriteFile(file, bytes); }
  std::string Read() const { return ReadFile(file); }

  // Writes through a fresh object and reads the file again.
  std::string RoundTrip(const std::string& value) const {
    {
      // The writer lives in its own block, so it is gone before the read. The read uses a second
      // object, so the value must come back from the file. The "<missing>" default tells an absent
      // key from an empty value.
      IniFile ini(file);
      ini.WriteString("S", "K", value);
      ini.UpdateFile();
    }
    return IniFile(file).ReadString("S", "K", "<missing>");
  }

  // folder must stay declared before dir and file, because members are built in declaration order
  // and dir is taken from folder.path().
  const TempFolder folder;
  const std::string dir = folder.path(), file = dir + "/KVCalc.INI";
};

TEST_F(IniFileTest, ReadingRules) {
  // The content mixes an orphan key before any section, a comment, a line without '=', padded keys
  // and values, and paired and unpaired quotes. It also holds a key repeated in another case, an
  // empty key, a section with only a comment, a cp1252 section name, and a second section with the
  // name of the first.
  Write(
      "Orphan=before any section\r\n"
      "[Main]\r\n"
      "; Comment=no key\r\n"
      "garbage without equals sign\r\n"
      "Key=value\r\n"
      "  Spaced Key \t=  \t spaced  value \t \r\n"
      "Eq=a=b=c\r\n"
      "Double=\"  kept blanks  \"\r\n"
      "Single='x'\r\n"
      "Mixed=\"x'\r\n"
      "Lone=\"\r\n"
      "Inner=a \"b\" c\r\n"
      "Empty=\r\n"
      "Dup=first\r\n"
      "DUP=second\r\n"
      "=no key\r\n"
      "[Empty Section]\r\n"
      "; only a comment\r\n"
      "\r\n"
      "[\xC4rger]\r\n"  // Ärger in cp1252
      "\xD6l=1\r\n"     // Öl
      "[main]\r\n"
      "Key=a second Main does not count\r\n"
      "Late=neither\r\n");
  const IniFile ini(file);
  // "<default>" marks a lookup that fails. Blanks and tabs around section names, keys and values
  // are dropped but inner ones stay, so "  Spaced Key \t=  \t spaced  value" gives "spaced
  // value". Only the first '=' splits, so Eq keeps "a=b=c". Quotes go only as a matching pair at
  // both ends, so Mixed, Lone and Inner stay as written. The first of Dup and DUP wins, and Late
  // is not found because only the first section of a name counts.
  const struct {
    const char *section, *key, *expected;
  } cases[] = {
      {"Main", "Key", "value"},
      {"MAIN", "key", "value"},
      {" main ", "spaced key", "spaced  value"},
      {"Main", "Eq", "a=b=c"},
      {"Main", "Double", "  kept blanks  "},
      {"Main", "Single", "x"},
      {"Main", "Mixed", "\"x'"},
      {"Main", "Lone", "\""},
      {"Main", "Inner", "a \"b\" c"},
      {"Main", "Empty", ""},
      {"Main", "dup", "first"},
      {"Main", "DUP", "first"},  // also when the repeated line is next in the file
      {"Main", "Late", "<default>"},
      {"Main", "Comment", "<default>"},
      {"Main", "; Comment", "<default>"},
      {"Main", "Orphan", "<default>"},
      {"Main", "Missing", "<default>"},
      {"Nowhere", "Key", "<default>"},
      {"\xC3\xA4RGER", "\xC3\xB6L", "1"},  // äRGER, öL: case of cp1252 letters ignored
  };
  // The streamed text names the section and key in a failure message.
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected)
        << "[" << c.section << "] " << c.key;

  // An empty value still counts as present, so ValueExists differs from comparing ReadString with
  // "".
  EXPECT_TRUE(ini.ValueExists("main", "EMPTY"));
  EXPECT_FALSE(ini.ValueExists("Main", "Missing"));

  // In UTF-8 with a byte-order mark a key may hold a stray lead byte; it
  // stands alone, and the letter after it folds as everywhere (as SameText has it).
  WriteFile(file,
            "\xEF\xBB\xBF[S]\r\nK\xC3"
            "A=stray\r\n");
  const IniFile stray(file);
  EXPECT_EQ(stray.ReadString("s",
                             "k\xC3"
                             "a",
                             "<default>"),
            "stray");
  // SectionExists needs at least one key, so a section holding only comments or blank lines counts
  // as absent.
  EXPECT_TRUE(ini.SectionExists("Main"));
  EXPECT_FALSE(ini.SectionExists("Empty Section"));  // comments are no keys
  EXPECT_FALSE(ini.SectionExists("Nowhere"));
  // ReadSection lists keys in file order, spelt as in the file and each name once (Dup, not DUP).
  // It leaves out the empty key and the keys of the second [main].
  EXPECT_EQ(ini.ReadSection("Main"),
            (std::vector<std::string>{"Key", "Spaced Key", "Eq", "Double", "Single", "Mixed",
                                      "Lone", "Inner", "Empty", "Dup"}));
}

TEST_F(IniFileTest, Integers) {
  // Each row becomes one key, read back with 77 as the default. Decimal takes an optional sign. 0x
  // or 0X starts hex that fills 32 bits, so 0xFFFFFFFF reads as -1. Anything out of the int range,
  // a sign before hex, trailing text, a blank inside, a bare prefix or sign, or an empty value
  // gives the default. A value in matching quotes is unquoted first, so "\"12\"" gives 12.
  const struct {
    const char* value;
    int expected;  // 77 is the default
  } cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {"007", 7},
      {"0x1F", 31},
      {"0Xff", 255},
      {"0xFFFFFFFF", -1},
      {"0x7fffffff", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 77},
      {"-2147483649", 77},
      {"0x100000000", 77},
      {"99999999999999999999", 77},
      {"", 77},
      {"abc", 77},
      {"12abc", 77},
      {"1.5", 77},
      {"1 2", 77},
      {"0x", 77},
      {"0xG1", 77},
      {"-0x10", 77},
      {"-", 77},
      {"\"12\"", 12},
  };
  // Keys K0, K1 and so on follow the row index, so row i is looked up as "K" + i.
  std::string text = "[S]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "K" + std::to_string(i) + "=" + cases[i].value + "\r\n";
  Write(text);
  const IniFile ini(file);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ini.ReadInteger("S", "K" + std::to_string(i), 77), cases[i].expected)
        << cases[i].value;
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 77), 77);

  Write("[B]\r\nTwo=2\r\nMinus=-1\r\nZero=0\r\nHexZero=0x0\r\nWord=yes\r\n");
  const IniFile b(file);
  // ReadBool goes through the integer rule: any non-zero value, negative too, is true, and zero in
  // any notation is false.
  EXPECT_TRUE(b.ReadBool("B", "Two", false));
  EXPECT_TRUE(b.ReadBool("B", "Minus", false));
  EXPECT_FALSE(b.ReadBool("B", "Zero", true));
  EXPECT_FALSE(b.ReadBool("B", "HexZero", true));
  EXPECT_TRUE(b.ReadBool("B", "Word", true));  // no integer: the default
  // With the opposite default the result flips as well, so neither answer is fixed.
  EXPECT_FALSE(b.ReadBool("B", "Word", false));
}

TEST_F(IniFileTest, WrittenValuesReadBack) {
  // Each value must survive a write and a fresh read unchanged. The list covers leading and
  // trailing blanks, quotes at the ends, text that looks like a comment or a section header, and
  // tabs. It also covers an embedded NUL (the explicit length 8 keeps it in the string) and a
  // value of exactly 2047 characters, the longest one that reads back whole.
  for (const std::string& value : std::vector<std::string>{
           "plain", "", "  leading and trailing  ", "\"quoted\"", "'single'", "\"", "'a\"", "a = b",
           "; not a comment", "[not a section]", "tab\tinside", "\tleading tab",
           std::string("nul\0byte", 8), std::string(5000, 'w').substr(0, 2047)})
    EXPECT_EQ(RoundTrip(value), value);
  // A value is one line: a line break cannot get in and add keys or sections.
  EXPECT_EQ(RoundTrip("a\r\n[Main]\nSaveConf=1"), "a  [Main] SaveConf=1");
  // The injected header did not create a section.
  EXPECT_FALSE(IniFile(file).SectionExists("Main"));

  // Integers are written in decimal and booleans as 1 or 0, and new keys follow in write order.
  // find is used because the section line comes first.
  IniFile ini(file);
  ini.WriteInteger("S", "I", -2310);
  ini.WriteBool("S", "T", true);
  ini.WriteBool("S", "F", false);
  ini.UpdateFile();
  EXPECT_NE(Read().find("I=-2310\r\nT=1\r\nF=0\r\n"), std::string::npos);
}

TEST_F(IniFileTest, LongValuesComeBackCut) {
  const std::string ascii(3000, 'a');
  // Reading cuts a 3000-character value to its first 2047 characters.
  EXPECT_EQ(RoundTrip(ascii), ascii.substr(0, 2047));
  // Characters, not bytes: 3000 "ä" come back as 2047 "ä".
  std::string umlauts;
  for (int i = 0; i < 3000; ++i) umlauts += "\xC3\xA4";
  // Each "ä" takes two UTF-8 bytes, so 2047 characters are the first 4094 bytes.
  EXPECT_EQ(RoundTrip(umlauts), umlauts.substr(0, 2 * 2047));
  // The file keeps the whole value.
  EXPECT_EQ(Read().size(), std::string("[S]\r\nK=\r\n").size() + 3000);
}

TEST_F(IniFileTest, RewriteKeepsWhatItDoesNotTouch) {
  // The input ends lines with LF, with a lone CR and with CR LF, and its last line has no end at
  // all. The expected output ends every line with CR LF.
  Write(
      "; settings\n"
      "junk \x01\x02 line\r"
      "[Main]\r\n"
      "  SaveConf = 22 \r\n"
      "Other=keep me\r\n"
      "\r\n"
      "[Unknown]\n"
      "x = y\n"
      "\n"
      "[Window]\r\n"
      "; erased with its section\r\n"
      "Left=1\r\n"
      "[WINDOW]\r\n"
      "Left=2\r\n"
      "[Tail]\r\n"
      "Last=1");
  IniFile ini(file);
  // Case is ignored here, so both [Window] and [WINDOW] go, along with the comment inside.
  ini.EraseSection("window");
  ini.WriteInteger("MAIN", "saveconf", 2310);  // keeps the key's spelling
  // A new key in an existing section goes after its last key, before the blank line that ends the
  // section.
  ini.WriteString("Main", "LangPack", "/p/de.klp");
  // A new section is appended at the end, after a blank line.
  ini.WriteString("Vars", "Count", "0");
  ini.UpdateFile();
  // Untouched lines, such as "x = y" with its blanks and the control-byte junk line, are kept byte
  // for byte. Only the rewritten SaveConf line loses its padding.
  EXPECT_EQ(Read(),
            "; settings\r\n"
            "junk \x01\x02 line\r\n"
            "[Main]\r\n"
            "SaveConf=2310\r\n"
            "Other=keep me\r\n"
            "LangPack=/p/de.klp\r\n"
            "\r\n"
            "[Unknown]\r\n"
            "x = y\r\n"
            "\r\n"
            "[Tail]\r\n"
            "Last=1\r\n"
            "\r\n"
            "[Vars]\r\n"
            "Count=0\r\n");
  EXPECT_FALSE(IniFile(file).SectionExists("Window"));
}

TEST_F(IniFileTest, UpdateWithoutChangesWritesNothing) {
  // An object that was never changed writes nothing, not even an empty file.
  IniFile(file).UpdateFile();
  EXPECT_FALSE(fs::exists(file));
  IniFile ini(file);
  ini.EraseSection("Nothing");  // a write, even when nothing was there
  ini.UpdateFile();
  EXPECT_TRUE(fs::exists(file));
  // The erase had nothing to remove, so the file is created but left empty.
  EXPECT_EQ(Read(), "");
}

TEST_F(IniFileTest, Encoding) {
  // cp1252 when everything fits; the separator ¤ and € are one byte each.
  {
    // The value is given as UTF-8, and all three characters fit cp1252. The file therefore gets
    // three single bytes and no byte-order mark.
    IniFile ini(file);
    ini.WriteString("S", "K", "\xC3\xA4\xE2\x82\xAC\xC2\xA4");  // ä€¤
    ini.UpdateFile();
  }
  EXPECT_EQ(Read(), "[S]\r\nK=\xE4\x80\xA4\r\n");
  // Reading converts the stored cp1252 back to UTF-8.
  EXPECT_EQ(IniFile(file).ReadString("S", "K", ""), "\xC3\xA4\xE2\x82\xAC\xC2\xA4");

  // One character outside cp1252 makes the whole file UTF-8 with a mark.
  {
    IniFile ini(file);
    ini.WriteString("S", "J", "\xE6\x97\xA5");  // 日
    ini.UpdateFile();
  }
  // The earlier key K is rewritten in UTF-8 too, and the mark leads the file.
  EXPECT_EQ(Read(), "\xEF\xBB\xBF[S]\r\nK=\xC3\xA4\xE2\x82\xAC\xC2\xA4\r\nJ=\xE6\x97\xA5\r\n");
  EXPECT_EQ(IniFile(file).ReadString("S", "J", ""), "\xE6\x97\xA5");
  // Section and key lookup still ignore case in a UTF-8 file.
  EXPECT_EQ(IniFile(file).ReadString("s", "k", ""), "\xC3\xA4\xE2\x82\xAC\xC2\xA4");

  // Once it fits again, the file goes back to cp1252.
  {
    IniFile ini(file);
    // Erasing S drops the character that forced UTF-8, so the rewrite needs only cp1252.
    ini.EraseSection("S");
    ini.WriteString("S", "K", "\xC3\xA4");
    ini.UpdateFile();
  }
  EXPECT_EQ(Read(), "[S]\r\nK=\xE4\r\n");
}

TEST_F(IniFileTest, RefusedWritesChangeNothing) {
  const std::string old = "[Main]\r\nSaveConf=2310\r\n";
  // The expected message names the path the fixture built.
  const std::string message = "In " + file + " kann nicht geschrieben werden";
  // Each attempt queues one value through a new object and expects UpdateFile to throw with
  // exactly that message.
  auto attempt = [&](const std::string& name) {
    IniFile ini(name);
    ini.WriteString("Window", "Left", "1");
    EXPECT_THROW_MSG(ini.UpdateFile(), EIniFileException, message);
  };

  Write(old);
  // Mode 0444 keeps the file readable but not writable.
  chmod(file.c_str(), 0444);
  chmod(dir.c_str(), 0777);  // a rename could replace the file
  {
    FileModesEnforced enforced;
    // The rest is skipped when the mode checks would not stop the writes.
    if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
    attempt(file);
    // A relative name is reported with the full path.
    const fs::path before = fs::current_path();
    // The working folder changes only around the relative attempt and is restored right after it.
    fs::current_path(dir);
    attempt("KVCalc.INI");
    fs::current_path(before);
  }
  // The folder gets its normal mode back before the checks. Only the original file may remain, so
  // no temporary copy survives a refused write.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(Read(), old);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"KVCalc.INI"});

  // A file that cannot be read is not replaced by one that lacks its content.
  chmod(file.c_str(), 0222);
  {
    FileModesEnforced enforced;
    attempt(file);
  }
  chmod(file.c_str(), 0644);
  EXPECT_EQ(Read(), old);

  // A read-only folder without the file.
  fs::remove(file);
  // With no file and a folder that takes no new entries, the write has nowhere to go, and nothing
  // may appear.
  chmod(dir.c_str(), 0555);
  {
    FileModesEnforced enforced;
    attempt(file);
  }
  chmod(dir.c_str(), 0755);
  EXPECT_TRUE(FolderNames(dir).empty());
}

TEST_F(IniFileTest, ReadOnlyFolderWithWritableFileIsWrittenInPlace) {
  Write("[Main]\r\nSaveConf=2310\r\n");
  // The file is writable but its folder is not, so no new file can be made beside it and the
  // update has to go into the existing file.
  chmod(file.c_str(), 0666);
  chmod(dir.c_str(), 0555);
  {
    FileModesEnforced enforced;
    IniFile ini(file);
    // 100000 characters make the file far longer, so the shorter rewrite that follows has to cut
    // off the old tail.
    ini.WriteString("HistoryList", "Expression0", std::string(100000, '1'));
    ini.UpdateFile();
    IniFile shorter(file);
    shorter.EraseSection("HistoryList");
    shorter.UpdateFile();
  }
  chmod(dir.c_str(), 0755);
  // The blank line that separated the two sections stays after the erase.
  EXPECT_EQ(Read(), "[Main]\r\nSaveConf=2310\r\n\r\n");
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"KVCalc.INI"});
}

TEST_F(IniFileTest, WriteThatDoesNotFitLeavesTheOldFile) {
  const std::string old = "[Main]\r\nSaveConf=2310\r\n";
  Write(old);
  {
    // Under a file size limit of 4096, the new content of over 10000 bytes does not fit, and
    // UpdateFile is expected to fail.
    const FileSizeLimit full(4096);
    IniFile ini(file);
    ini.WriteString("HistoryList", "Expression0", std::string(10000, '1'));
    EXPECT_THROW(ini.UpdateFile(), EIniFileException);
  }
  // The original bytes are unchanged, and no partial or temporary file is left.
  EXPECT_EQ(Read(), old);
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"KVCalc.INI"});
}

TEST_F(IniFileTest, FilesThatCannotBeSettingsFiles) {
  // A missing folder; a folder in place of the file.
  for (const std::string& name : {dir + "/missing/KVCalc.INI", dir + "/folder"}) {
    // This runs on every pass. The second call finds the folder already there, which
    // create_directory allows.
    fs::create_directory(dir + "/folder");
    IniFile ini(name);
    // Reading such a path yields no sections rather than an error; only UpdateFile fails.
    EXPECT_FALSE(ini.SectionExists("Main"));
    ini.WriteInteger("Main", "SaveConf", 1);
    EXPECT_THROW_MSG(ini.UpdateFile(), EIniFileException,
                     "In " + name + " kann nicht geschrieben werden")
        << name;
  }
  // The missing folder was not created, and the folder standing in for the file is untouched.
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"folder"});
}

TEST_F(IniFileTest, NamedPipeInPlaceOfTheFileFailsAtOnce) {
  // Waiting for a writer would hang here: a pipe fails like any unreadable file.
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  IniFile ini(file);
  EXPECT_FALSE(ini.SectionExists("Main"));
  ini.WriteInteger("Main", "SaveConf", 1);
  EXPECT_THROW(ini.UpdateFile(), EIniFileException);
  struct stat st;
  // lstat shows the pipe still in place, not replaced by a regular file.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"KVCalc.INI"});
}

TEST_F(IniFileTest, KeepsModeAndWritesThroughALink) {
  Write("[Main]\r\n");
  chmod(file.c_str(), 0640);
  fs::create_symlink(file, dir + "/link.INI");
  // The object is given the link, not the file.
  IniFile ini(dir + "/link.INI");
  ini.WriteInteger("Main", "SaveConf", 1);
  ini.UpdateFile();
  // The link stays a link, the content lands in its target, and the target keeps mode 0640.
  EXPECT_TRUE(fs::is_symlink(dir + "/link.INI"));
  EXPECT_EQ(Read(), "[Main]\r\nSaveConf=1\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(IniFileTest, HostileContent) {
  // Random bytes (NUL, lone CR, stray brackets and quotes), a very long line, many lines.
  std::mt19937 random(7);
  std::string garbage;
  for (int i = 0; i < 65536; ++i) garbage += char(random() % 256);
  // A one-mebibyte value, far beyond the 2047-character read limit.
  const std::string longLine = "[Main]\r\nLong=" + std::string(1 << 20, 'x') + "\r\n";
  std::string manyLines;
  // 20000 repetitions are spread over sections S0 to S6, each with an empty key, a lone bracket
  // and a lone quote.
  for (int i = 0; i < 20000; ++i) manyLines += "[S" + std::to_string(i % 7) + "]\n=\n[\n'\n";
  // The explicit length 4 keeps the NUL bytes in the last string.
  for (const std::string& content : {garbage, longLine, manyLines, std::string("\0\0=\0", 4)}) {
    Write(content);
    IniFile ini(file);
    // Whatever was parsed, no value reads back longer than 2047 characters.
    EXPECT_LE(ini.ReadString("Main", "Long", "").size(), 2047u);
    ini.WriteString("Main", "SaveConf", "2310");
    ini.UpdateFile();
    // Whatever the file held before, a fresh object must find the written value.
    EXPECT_EQ(IniFile(file).ReadInteger("Main", "SaveConf", 0), 2310);
  }
}

}  // namespace
