/*
 * Tests how a language package's header is read and how a package is opened. ReadLngPackHeader
 * turns an INI text into a TLngPackHeader holding warnings, author info, file paths and a splash
 * time. OpenLngPack unpacks an archive into a folder, reads its header.ini and reports through its
 * phase argument how far it got. The LngPackHeader fixture writes each header text into a fresh
 * temporary folder and reads it against one fixed executable path. The LngPackOpen fixture builds
 * archives with BuildLngPack in that folder and unpacks them into its temp subfolder. The phase
 * texts, the combined error message and reading a package's language without unpacking are covered
 * as well.
 */
#include "LngPackHeader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "LngPackArchive.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The executable every header is checked against; its file name has no .exe ending, so the
// App[Exe] values below match only if that ending is set aside when comparing.
const std::string kExe = "/opt/korvane/KVCalc";

// Raised when FileType is not kvlangres; the comparison ignores case, since KVLangRes passes.
const std::string W1 =
    "Die Header-Datei ist nicht vom benötigten Format. Dies könnte zu "
    "unerwünschten Ergebnissen führen.";
// Raised when Version is not the number 1; 0x1 passes, so hex is accepted, while a word such as
// eins warns like a wrong number.
const std::string W2 =
    "Die Header-Datei ist von einer unbekannten Version. Dies könnte zu "
    "unerwünschten Ergebnissen führen.";
// Quotes App[Pretty] when the header has it, otherwise App[Exe]; an empty header gives an empty
// name here.
std::string W3(const std::string& program) {
  return "Dieses Sprachpacket ist eigentlich für das Programm \"" + program +
         "\" bestimmt. Dies könnte zu unerwünschten Ergebnissen führen.";
}

// A header that passes all three checks; lines end in CR LF as in packages made on Windows.
const std::string kGoodMain =
    "[Main]\r\nFileType=kvlangres\r\nVersion=1\r\nApp[Exe]=KVCalc.exe\r\n";

class LngPackHeader : public ::testing::Test {
 protected:
  // The folder is passed as the package folder, so relative file names in the header resolve
  // inside dir.
  TLngPackHeader Read(const std::string& text, const std::string& exe = kExe) {
    WriteFile(dir / "header.ini", text);
    return ReadLngPackHeader(dir / "header.ini", dir.path(), exe);
  }
  TempFolder dir;
};

// Warnings always come in the order format, version, program, and each check is independent, so
// any subset can appear.
TEST_F(LngPackHeader, WarningsInOrderWithTheirTexts) {
  const struct {
    std::string header;
    std::vector<std::string> warnings;
  } cases[] = {
      {kGoodMain, {}},
      {"", {W1, W2, W3("")}},
      {"[Main]\r\nFileType=KVLangRes\r\nVersion=0x1\r\nApp[Exe]=kvcalc.EXE\r\n", {}},
      {"[Main]\r\nFileType=kvlang\r\nVersion=1\r\nApp[Exe]=KVCalc.exe\r\n", {W1}},
      {"[Main]\r\nFileType=kvlangres\r\nVersion=2\r\nApp[Exe]=KVCalc.exe\r\n", {W2}},
      {"[Main]\r\nFileType=kvlangres\r\nVersion=eins\r\nApp[Exe]=KVCalc.exe\r\n", {W2}},
      {"[Main]\r\nFileType=kvlangres\r\nVersion=1\r\nApp[Exe]=Other.exe\r\n"
       "App[Pretty]=Anderes Programm\r\n",
       {W3("Anderes Programm")}},
      {"[Main]\r\nVersion=1\r\nApp[Exe]=Other.exe\r\n", {W1, W3("Other.exe")}},
      {"[Main]\r\nFileType=x\r\nApp[Exe]=KVCalc.exe\r\n", {W1, W2}},
      // The checks read Main only.
      {"[Files]\r\nFileType=kvlangres\r\nVersion=1\r\nApp[Exe]=KVCalc.exe\r\n", {W1, W2, W3("")}},
  };
  // Streaming the header text into the failure output shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(Read(c.header).Warnings, c.warnings) << c.header;
}

// Only the last path component of the executable is compared, so a folder named KVCalc.exe does
// not count. One .exe ending is set aside on either side without regard to case, which is why a
// doubled .exe still differs. The rows also show that .com is not set aside and that an empty
// name, or .exe alone, does not match.
TEST_F(LngPackHeader, ExecutableNamesCompareWithoutCaseAndExe) {
  const struct {
    std::string appExe, executable;
    bool same;
  } cases[] = {
      {"KVCalc.exe", "/opt/korvane/KVCalc", true},
      {"KVCalc", "/opt/korvane/KVCalc", true},
      {"kvcalc.EXE", "/opt/korvane/KVCalc", true},
      {"KVCalc.exe", "/opt/korvane/KVCalc.exe", true},
      {"KVCalc", "KVCalc", true},
      {"KVCalc.exe", "/opt/KVCalc.exe/other", false},
      {"KVCalc2.exe", "/opt/korvane/KVCalc", false},
      {"KVCalc.exe.exe", "/opt/korvane/KVCalc", false},
      {"KVCalc.com", "/opt/korvane/KVCalc", false},
      {"", "/opt/korvane/KVCalc", false},
      {".exe", "/opt/korvane/KVCalc", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NamesExecutable(c.appExe, c.executable), c.same) << c.appExe << " " << c.executable;
}

// Missing keys fall back to Unbekannt for the generator and author name, to empty for email and
// web address, to splash.bmp and langfile.ini inside the folder, and to a splash time of 1000.
TEST_F(LngPackHeader, InfoFilesAndDefaults) {
  const TLngPackHeader none = Read("");
  EXPECT_EQ(none.Info.Generator, "Unbekannt");
  EXPECT_EQ(none.Info.AuthorName, "Unbekannt");
  EXPECT_EQ(none.Info.AuthorEmail, "");
  EXPECT_EQ(none.Info.AuthorWww, "");
  EXPECT_EQ(none.SplashFile, dir / "splash.bmp");
  EXPECT_EQ(none.SplashTime, 1000);
  EXPECT_EQ(none.LangFile, dir / "langfile.ini");

  // This header shows that key names ignore case (author[WWW]), that surrounding double quotes are
  // stripped from values, and that Splash and LangFile are joined to the folder.
  const TLngPackHeader full =
      Read(kGoodMain +
           "Generator=klp-pack\r\n"
           "[About]\r\nAuthor[Name]=Ann\r\nAuthor[Email]=ann@example.org\r\n"
           "author[WWW]=\"https://example.org\"\r\n"
           "[Files]\r\nSplash=intro.png\r\nLangFile=english.ini\r\n");
  EXPECT_EQ(full.Info.Generator, "klp-pack");
  EXPECT_EQ(full.Info.AuthorName, "Ann");
  EXPECT_EQ(full.Info.AuthorEmail, "ann@example.org");
  EXPECT_EQ(full.Info.AuthorWww, "https://example.org");
  EXPECT_EQ(full.SplashFile, dir / "intro.png");
  EXPECT_EQ(full.LangFile, dir / "english.ini");

  // The folder may come with its separator.
  EXPECT_EQ(ReadLngPackHeader(dir / "header.ini", dir.path() + "/", kExe).LangFile,
            dir / "english.ini");
}

// Parsed values, hex included, are clamped to 0..5000, so -5 gives 0 and 20000 gives 5000.
// Anything that is not an int keeps the default 1000 instead of being clamped. That covers empty
// text, letters, and 2147483648, which is one more than the largest 32-bit int.
TEST_F(LngPackHeader, SplashTimeIsClampedAndNoIntegerIsMissing) {
  const struct {
    std::string value;
    int time;
  } cases[] = {{"20000", 5000},     {"5000", 5000}, {"5001", 5000}, {"4999", 4999}, {"0", 0},
               {"-5", 0},           {"1", 1},       {"0x10", 16},   {"abc", 1000},  {"", 1000},
               {"2147483648", 1000}};
  for (const auto& c : cases)
    EXPECT_EQ(Read("[Files]\r\nSplashTime=" + c.value + "\r\n").SplashTime, c.time) << c.value;
}

// SplashDue needs all three: the caller allows it, SplashTime is above zero, and SplashFile exists
// as a file. The file is checked at call time, so creating splash.bmp after reading the header
// turns the result true.
TEST_F(LngPackHeader, SplashIsDueOnlyWhenAllowedTimedAndPresent) {
  TLngPackHeader header = Read("");
  EXPECT_FALSE(header.SplashDue(true));  // no file
  WriteFile(dir / "splash.bmp", "BM");
  EXPECT_TRUE(header.SplashDue(true));
  EXPECT_FALSE(header.SplashDue(false));
  header.SplashTime = 0;
  EXPECT_FALSE(header.SplashDue(true));
  // An empty Splash value names the folder, which is no picture.
  EXPECT_FALSE(Read("[Files]\r\nSplash=\r\n").SplashDue(true));
}

// The full message quotes the archive path and puts the phase text after a lone CR.
TEST(LngPackMessages, PhaseTextsAndTheErrorMessage) {
  const struct {
    LngLoadPhase phase;
    std::string text;
  } cases[] = {
      {LngLoadPhase::Extract, "Konnte KLP-Datei nicht entpacken"},
      {LngLoadPhase::HeaderMissing, "header.ini nicht gefunden!"},
      {LngLoadPhase::Header, "Fehler beim Lesen der Header-Datei."},
      {LngLoadPhase::Splash, "Fehler beim Anzeigen des Splash-Screen!"},
      {LngLoadPhase::Translation, "Fehler beim Laden der Sprache!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LngLoadPhaseText(c.phase), c.text);
    EXPECT_EQ(LngLoadErrorMessage("/home/ann/en.klp", c.phase),
              "Fehler beim Laden des Sprachpackets \"/home/ann/en.klp\":\r" + c.text);
  }
}

// The unpack folder stands for the temporary folder; archives live elsewhere.
class LngPackOpen : public ::testing::Test {
 protected:
  // The unpack folder must exist before OpenLngPack is handed it.
  LngPackOpen() { fs::create_directory(temp); }

  // Archives are written to dir, outside temp, so unpacking never touches them.
  std::string Pack(const std::string& name, const std::vector<TLngPackEntry>& entries) {
    const std::string path = dir / name;
    WriteFile(path, BuildLngPack(entries));
    return path;
  }
  // Opens and returns the phase reached; error is the error's own text, empty when none.
  LngLoadPhase Open(const std::string& archive, TLngPackHeader& header, std::string& error) {
    // phase is passed by reference and OpenLngPack advances it as it works, so after a throw it
    // names the step that failed; the value read afterwards is whatever OpenLngPack left.
    LngLoadPhase phase = LngLoadPhase::Translation;
    error.clear();
    try {
      header = OpenLngPack(archive, temp, kExe, phase);
    } catch (const std::exception& e) {
      error = e.what();
    }
    return phase;
  }

  TempFolder dir;
  const std::string temp = dir / "temp";
  TLngPackHeader header;
  std::string error;
};

// A successful open ends at Header, with the entries unpacked into temp and LangFile pointing at
// the unpacked file.
TEST_F(LngPackOpen, GoodPackageUnpacksAndReadsItsHeader) {
  const std::string archive =
      Pack("en.klp", {{"header.ini", kGoodMain + "[Files]\r\nLangFile=english.ini\r\n"},
                      {"english.ini", "[Consts]\r\nEZeroDiv=Division by zero\r\n"},
                      {"splash.bmp", "BM"}});
  EXPECT_EQ(Open(archive, header, error), LngLoadPhase::Header);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(header.Warnings.empty());
  EXPECT_EQ(header.LangFile, temp + "/english.ini");
  EXPECT_TRUE(fs::is_regular_file(header.LangFile));
  EXPECT_TRUE(header.SplashDue(true));
}

// Extraction fails for a missing file, a truncated archive, and an entry whose name climbs above
// the unpack folder. An archive without header.ini fails at HeaderMissing. So does a file with a
// foreign signature, so a bad signature alone is not an extraction error here.
TEST_F(LngPackOpen, EachFailureNamesItsPhase) {
  const std::string truncated = dir / "truncated.klp";
  // Keeps only the first 20 bytes of an otherwise valid archive.
  WriteFile(truncated, BuildLngPack({{"header.ini", kGoodMain}}).substr(0, 20));
  const std::string noHeader = Pack("noheader.klp", {{"langfile.ini", "[MainForm]\r\n"}});
  const std::string wrongMagic = dir / "wrong.klp";
  WriteFile(wrongMagic, "PK\x03\x04 not a package");

  const struct {
    std::string archive;
    LngLoadPhase phase;
  } cases[] = {
      {dir / "missing.klp", LngLoadPhase::Extract},
      {truncated, LngLoadPhase::Extract},
      {Pack("evil.klp", {{"../header.ini", kGoodMain}}), LngLoadPhase::Extract},
      {noHeader, LngLoadPhase::HeaderMissing},
      {wrongMagic, LngLoadPhase::HeaderMissing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Open(c.archive, header, error), c.phase) << c.archive;
    EXPECT_NE(error, "") << c.archive;
  }
  // The ../ entry must not have been written beside temp.
  EXPECT_FALSE(fs::exists(dir / "header.ini"));
  EXPECT_EQ(Open(noHeader, header, error), LngLoadPhase::HeaderMissing);
  // A missing header comes back as the short KLP-Fehler! text; only the phase tells which step it
  // was.
  EXPECT_EQ(error, "KLP-Fehler!");

  // A folder called header.ini is no header file.
  fs::create_directory(temp + "/header.ini");
  // A folder by that name counts as no header at all.
  EXPECT_EQ(Open(noHeader, header, error), LngLoadPhase::HeaderMissing);
  fs::remove(temp + "/header.ini");

  // A header that is there but cannot be read fails in the header step.
  WriteFile(temp + "/header.ini", kGoodMain);
  // With mode 0 a header.ini is present but cannot be opened. wrongMagic brings no header of its
  // own, so OpenLngPack reaches this leftover file and fails while reading it.
  chmod((temp + "/header.ini").c_str(), 0);
  {
    FileModesEnforced enforced;
    // Mode 0 only blocks reading where permission bits apply; otherwise the check would pass
    // wrongly, so it is skipped.
    if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
    EXPECT_EQ(Open(wrongMagic, header, error), LngLoadPhase::Header);
    EXPECT_NE(error, "");
  }
}

// temp is not emptied between opens. After first.klp, a file that is no package leaves that
// header.ini in place, and OpenLngPack reads it and returns the first package's Generator.
TEST_F(LngPackOpen, HeaderLeftByAnEarlierPackageIsUsed) {
  Open(Pack("first.klp", {{"header.ini", kGoodMain + "Generator=first\r\n"}}), header, error);
  const std::string wrongMagic = dir / "wrong.klp";
  WriteFile(wrongMagic, "not a package");
  EXPECT_EQ(Open(wrongMagic, header, error), LngLoadPhase::Header);
  EXPECT_EQ(header.Info.Generator, "first");
}

// Entries are found without regard to case, but the returned paths keep the unpacked file's own
// spelling. So LangFile.ini resolves to langfile.ini, and the default splash.bmp resolves to
// SPLASH.BMP.
TEST_F(LngPackOpen, PackageFileNamesIgnoreLetterCase) {
  // Made on Windows: entries in other case than the header names them.
  const std::string archive =
      Pack("win.klp", {{"Header.INI", kGoodMain + "[Files]\r\nLangFile=LangFile.ini\r\n"},
                       {"langfile.ini", "[Consts]\r\n"},
                       {"SPLASH.BMP", "BM"}});
  EXPECT_EQ(Open(archive, header, error), LngLoadPhase::Header) << error;
  EXPECT_EQ(header.LangFile, temp + "/langfile.ini");
  EXPECT_EQ(header.SplashFile, temp + "/SPLASH.BMP");
  EXPECT_TRUE(header.SplashDue(true));
}

}  // namespace

// The language selection names a package by its header's language, read
// without unpacking; any package it cannot read that way has no name there.
TEST_F(LngPackOpen, TheLanguageComesFromTheHeaderWithoutUnpacking) {
  // Blanks around = are trimmed, since English is expected without them.
  const std::string named = "[Main]\r\nLanguage = English\r\n";
  // 70 KiB of comment characters makes header.ini larger than LngPackLanguage will read.
  const std::string big(70 * 1024, ';');
  // header.ini is stored after another entry and in capitals, so it is found by name rather than
  // by position; cutting five bytes off this archive makes it unreadable.
  const std::string whole = BuildLngPack({{"splash.bmp", "BM"}, {"HEADER.INI", named}});
  const std::string cut = dir / "cut.klp";
  WriteFile(cut, whole.substr(0, whole.size() - 5));
  const std::string notAPackage = dir / "zip.klp";
  WriteFile(notAPackage, "PK\x03\x04");
  const struct {
    std::string archive, language;
  } cases[] = {
      {Pack("en.klp", {{"splash.bmp", "BM"}, {"HEADER.INI", named}}), "English"},
      // Read as header.ini is: cp1252 without a byte-order mark.
      {Pack("fr.klp", {{"header.ini",
                        "[Main]\r\nLanguage=Fran\xE7"
                        "ais\r\n"}}),
       "Fran\xC3\xA7"
       "ais"},
      {Pack("plain.klp", {{"header.ini", kGoodMain}}), ""},
      {Pack("none.klp", {{"langfile.ini", named}}), ""},
      {Pack("big.klp", {{"header.ini", named + big}}), ""},  // no header that size
      {cut, ""},
      {notAPackage, ""},
      {dir / "missing.klp", ""},
      {dir.path(), ""},  // a folder
  };
  // Every failing case gives an empty string rather than an exception: no Language key, no header
  // entry, an oversized header, a cut archive, a foreign signature, a missing path or a folder.
  for (const auto& c : cases) EXPECT_EQ(LngPackLanguage(c.archive), c.language) << c.archive;
  // An empty temp shows the language is read straight from the archive.
  EXPECT_TRUE(fs::is_empty(temp)) << "nothing unpacked";
}
