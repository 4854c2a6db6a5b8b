/*
 * Tests the language package format with its packer and extractor. A package starts with a
 * four-letter magic read without regard to letter case, then a little-endian 32-bit entry count.
 * Each entry follows as a 32-bit name length, the name in cp1252, a 32-bit data length and the
 * data. The fixture writes bytes to an archive outside the target folder and calls ExtractLngPack,
 * which writes each entry into the folder and appends its full path to the list. Int32 and
 * RawEntry build malformed packages by hand, and the tests check which input is refused, with
 * which message, and what is left on disk afterwards.
 */
#include "LngPackArchive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes the lowest byte first. The cast to uint32_t makes the shift of a negative value defined,
// so -1 gives four 0xFF bytes and 258 gives 02 01 00 00.
std::string Int32(int32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF));
  return out;
}

// One entry as raw bytes, so that tests can break the layout on purpose.
std::string RawEntry(const std::string& name, const std::string& data) {
  // The lengths come from the strings themselves, so a broken entry is made by appending bytes by
  // hand.
  return Int32(int32_t(name.size())) + name + Int32(int32_t(data.size())) + data;
}

// Extracts archive bytes into target; the archive itself lives outside it.
class LngPackArchive : public ::testing::Test {
 protected:
  // The target folder exists before each test, and the archive sits beside it in dir.
  LngPackArchive() { fs::create_directory(target); }

  // ExtractLngPack appends to list, so each test clears or seeds it first.
  void Extract(const std::string& bytes) {
    WriteFile(archive, bytes);
    ExtractLngPack(list, archive, target);
  }
  // Extracts and expects ELngPackError with that message.
  void ExpectRefused(const std::string& bytes, const std::string& message) {
    EXPECT_THROW_MSG(Extract(bytes), ELngPackError, message) << message;
  }

  // dir must come first, because archive and target are built from it in declaration order.
  TempFolder dir;
  const std::string archive = dir / "pack.klp";
  const std::string target = dir / "out";
  std::vector<std::string> list;
};

TEST_F(LngPackArchive, LayoutIsLittleEndianWithCp1252Names) {
  const std::string bytes = BuildLngPack({{"Ä.ini", "hi"}, {"e", ""}});
  // The explicit length is needed because the bytes hold NULs. The parts add up to 32: the 8-byte
  // head, then 4 + 5 + 4 + 2 for the first entry, whose five-byte name shows a single byte for the
  // non-ASCII letter, and 4 + 1 + 4 for the second, which has no data.
  EXPECT_EQ(bytes, std::string("KLP1\x02\0\0\0"
                               "\x05\0\0\0\xC4.ini\x02\0\0\0hi"
                               "\x01\0\0\0e\0\0\0\0",
                               8 + 4 + 5 + 4 + 2 + 4 + 1 + 4));
  EXPECT_THROW(BuildLngPack({{"日.ini", ""}}), ELngPackError);  // no cp1252 character
}

TEST_F(LngPackArchive, PackedFolderComesBackByteForByte) {
  const std::string source = dir / "src";
  fs::create_directory(source);
  // The bytes include NUL, 0xFF, CR LF and 0x1A, so any text conversion would show.
  const std::string picture("BM\0\xFF\r\n\x1A", 7);
  WriteFile(source + "/splash.bmp", picture);
  WriteFile(source + "/langfile.ini", "[MainForm]\r\nMainForm=Calculator\r\n");
  WriteFile(source + "/header.ini", "[Main]\r\nFileType=kvlangres\r\n");
  WriteFile(source + "/Übersicht.txt", "ä");
  fs::create_directory(source + "/sub");  // folders are not packed
  PackLngFolder(source, archive);

  // A folder given with and without a trailing separator yields the same paths.
  for (const std::string& folder : {target, target + "/"}) {
    list = {"kept"};
    ExtractLngPack(list, archive, folder);
    // header.ini first, the rest by name; the list keeps what it held.
    const std::vector<std::string> expected = {"kept", target + "/header.ini",
                                               target + "/langfile.ini", target + "/splash.bmp",
                                               target + "/Übersicht.txt"};
    EXPECT_EQ(list, expected);
  }
  EXPECT_EQ(ReadFile(target + "/splash.bmp"), picture);
  EXPECT_EQ(ReadFile(target + "/header.ini"), "[Main]\r\nFileType=kvlangres\r\n");
  EXPECT_EQ(ReadFile(target + "/Übersicht.txt"), "ä");
  // The sub folder was skipped, so there are four files.
  EXPECT_EQ(FolderNames(target).size(), 4u);

  // Named files go in exactly in the given order.
  PackLngFolder(source, archive, {"splash.bmp", "header.ini"});
  list.clear();
  ExtractLngPack(list, archive, target);
  EXPECT_EQ(list, (std::vector<std::string>{target + "/splash.bmp", target + "/header.ini"}));
}

TEST_F(LngPackArchive, MagicIgnoresLetterCaseAndAnythingElseIsNoPackage) {
  const std::string entries = Int32(1) + RawEntry("a.ini", "x");
  for (const std::string magic : {"KLP1", "klp1", "kLp1"}) {
    list.clear();
    Extract(magic + entries);
    EXPECT_EQ(list, std::vector<std::string>{target + "/a.ini"}) << magic;
  }
  // Removed so the next loop can check that nothing is written.
  fs::remove(target + "/a.ini");

  // Silent: no error, nothing written, the list unchanged.
  for (const std::string& bytes : {std::string("KLP2") + entries, std::string("KLQ1") + entries,
                                   "PK\x03\x04" + entries, std::string("KLP"), std::string()}) {
    list = {"kept"};
    Extract(bytes);
    EXPECT_EQ(list, std::vector<std::string>{"kept"}) << bytes;
    EXPECT_TRUE(FolderNames(target).empty()) << bytes;
  }
}

TEST_F(LngPackArchive, EntriesAsTheLayoutSays) {
  // No entries: a count of zero or below.
  for (int32_t count : {0, -1, INT32_MIN}) {
    Extract("KLP1" + Int32(count) + RawEntry("a", "x"));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(FolderNames(target).empty());
  }

  // An old file is replaced; an empty entry gives an empty file; the later of
  // two equal names wins and is listed twice; bytes after the last entry are not read.
  WriteFile(target + "/old.ini", "old content");
  // Four entries are read, and the trailing garbage is not, although it would not parse.
  Extract("KLP1" + Int32(4) + RawEntry("old.ini", "new") + RawEntry("empty", "") +
          RawEntry("twice", "first") + RawEntry("twice", "second") + "garbage\xFF\xFF\xFF\xFF");
  EXPECT_EQ(list, (std::vector<std::string>{target + "/old.ini", target + "/empty",
                                            target + "/twice", target + "/twice"}));
  EXPECT_EQ(ReadFile(target + "/old.ini"), "new");
  EXPECT_TRUE(fs::is_regular_file(target + "/empty"));
  EXPECT_EQ(fs::file_size(target + "/empty"), 0u);
  EXPECT_EQ(ReadFile(target + "/twice"), "second");
}

TEST_F(LngPackArchive, BrokenArchiveWritesOnlyWhatWasRead) {
  const std::string good = RawEntry("good.ini", "ok");
  // head is the magic, a count of 2 and one good entry, and each case breaks entry 2 at a
  // different place.
  const std::string head = "KLP1" + Int32(2) + good;
  // A break before the first entry is reported without an entry number.
  const std::string ends = "Die KLP-Datei " + archive + " endet vorzeitig";
  const std::string ends2 = ends + " in Eintrag 2";
  const std::string negative2 =
      "Die KLP-Datei " + archive + " hat in Eintrag 2 eine negative Länge";
  // A data length of INT32_MAX followed by five bytes counts as an early end. A negative name or
  // data length gets a message of its own.
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"KLP1", ends},
      {"KLP1\x01\x00", ends},
      {head, ends2},
      {head + "\x04\0", ends2},
      {head + Int32(8) + "brok", ends2},
      {head + Int32(8) + "broken.i", ends2},
      {head + Int32(8) + "broken.i" + Int32(10) + "only five", ends2},
      {head + Int32(8) + "broken.i" + Int32(INT32_MAX) + "short", ends2},
      {head + Int32(-1) + "broken.i", negative2},
      {head + Int32(INT32_MIN), negative2},
      {head + Int32(8) + "broken.i" + Int32(-5) + "data", negative2},
  };
  for (const auto& c : cases) {
    list.clear();
    ExpectRefused(c.bytes, c.message);
    // The entry before the break stays; nothing of the broken one, no temporary file.
    const bool hasGood = c.bytes.size() > 8;
    EXPECT_EQ(list.size(), hasGood ? 1u : 0u) << c.message;
    EXPECT_EQ(FolderNames(target),
              hasGood ? std::vector<std::string>{"good.ini"} : std::vector<std::string>{})
        << c.message;
    // Removed so the next case starts with an empty target.
    fs::remove(target + "/good.ini");
  }
}

TEST_F(LngPackArchive, NamesThatLeaveTheFolderAreRefusedBeforeWriting) {
  const std::string before = RawEntry("first.ini", "1");
  const std::string quote = "Der Eintrag \"";
  const std::string leaves = "\" der KLP-Datei " + archive + " führt aus dem Zielordner heraus";
  const std::string notPlain = "\" der KLP-Datei " + archive + " ist kein einfacher Dateiname";
  // One message covers names that would reach outside the target: through "..", an absolute path,
  // a leading backslash or a drive letter, with either separator. Another covers names that stay
  // inside but are no plain file name: folder parts, empty or ".", a NUL (shown as '?'), ':', '*'
  // and '|'.
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"../x", quote + "../x" + leaves},
      {"..\\x", quote + "..\\x" + leaves},
      {"..", quote + ".." + leaves},
      {"/etc/x", quote + "/etc/x" + leaves},
      {"\\x", quote + "\\x" + leaves},
      {"\\\\server\\share\\x", quote + "\\\\server\\share\\x" + leaves},
      {"C:\\x", quote + "C:\\x" + leaves},
      {"c:x", quote + "c:x" + leaves},
      {"a/../../x", quote + "a/../../x" + leaves},
      {"a\\..\\..\\x", quote + "a\\..\\..\\x" + leaves},
      {"sub/x", quote + "sub/x" + notPlain},
      {"sub\\x", quote + "sub\\x" + notPlain},
      {"", quote + notPlain},
      {".", quote + "." + notPlain},
      {std::string("x\0.ini", 6), quote + "x?.ini" + notPlain},
      {"ab:stream", quote + "ab:stream" + notPlain},
      {"a*b", quote + "a*b" + notPlain},
      {"a|b", quote + "a|b" + notPlain},
  };
  for (const auto& c : cases) {
    list.clear();
    // The good first entry is written before entry 2 is refused.
    ExpectRefused("KLP1" + Int32(2) + before + RawEntry(c.name, "evil"), c.message);
    EXPECT_EQ(list, std::vector<std::string>{target + "/first.ini"}) << c.message;
    EXPECT_EQ(FolderNames(target), std::vector<std::string>{"first.ini"}) << c.message;
    // Nothing appeared beside the target either.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"out", "pack.klp"})) << c.message;
  }
  // Names with dots that stay inside are ordinary names.
  list.clear();
  Extract("KLP1" + Int32(2) + RawEntry("...", "a") + RawEntry("..x", "b"));
  EXPECT_EQ(list, (std::vector<std::string>{target + "/...", target + "/..x"}));
}

TEST_F(LngPackArchive, LinkPlacedInTheFolderIsReplacedNotFollowed) {
  const std::string victim = dir / "victim";
  WriteFile(victim, "precious");
  // header.ini is a link to a file outside the folder, and langfile.ini a link to a path that does
  // not exist.
  fs::create_symlink(victim, target + "/header.ini");
  fs::create_symlink(dir / "created-elsewhere", target + "/langfile.ini");  // dangling
  Extract("KLP1" + Int32(2) + RawEntry("header.ini", "[Main]") + RawEntry("langfile.ini", "x"));

  // The link's target keeps its content, and the dangling link did not create its target.
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_FALSE(fs::exists(dir / "created-elsewhere"));
  for (const std::string name : {"header.ini", "langfile.ini"}) {
    EXPECT_FALSE(fs::is_symlink(target + "/" + name)) << name;
    EXPECT_TRUE(fs::is_regular_file(target + "/" + name)) << name;
  }
  EXPECT_EQ(ReadFile(target + "/header.ini"), "[Main]");
}

TEST_F(LngPackArchive, ArchiveThatCannotBeOpened) {
  const std::string fifo = dir / "pipe.klp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A pipe without a writer must not block the reader.
  for (const std::string& path : {dir / "missing.klp", target, fifo}) {
    EXPECT_THROW_MSG(ExtractLngPack(list, path, target), EFOpenError,
                     "Datei " + path + " kann nicht geöffnet werden")
        << path;
  }
  // Nothing was listed.
  EXPECT_TRUE(list.empty());
}

TEST_F(LngPackArchive, OutputThatCannotBeCreated) {
  // A folder in the place of the file, a read-only file, a folder that takes no files.
  fs::create_directory(target + "/taken");
  WriteFile(target + "/readonly.ini", "old");
  chmod((target + "/readonly.ini").c_str(), 0444);
  chmod(target.c_str(), 0777);  // writable folder: a rename alone could replace the read-only file
  const std::string closedFolder = dir / "closed";
  fs::create_directory(closedFolder);
  // A folder that takes no new files.
  chmod(closedFolder.c_str(), 0555);

  const struct {
    std::string folder, name;
  } cases[] = {{target, "taken"}, {target, "readonly.ini"}, {closedFolder, "new.ini"}};
  // One single-entry archive per case, named after its entry and placed beside the target.
  for (const auto& c : cases)
    WriteFile(dir / (c.name + ".klp"), "KLP1" + Int32(1) + RawEntry(c.name, "new"));

  FileModesEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
  for (const auto& c : cases) {
    list.clear();
    // EFCreateError carries the full path of the file that could not be made.
    EXPECT_THROW_MSG(ExtractLngPack(list, dir / (c.name + ".klp"), c.folder), EFCreateError,
                     "Datei " + c.folder + "/" + c.name + " kann nicht erstellt werden")
        << c.name;
    EXPECT_TRUE(list.empty());
  }
  EXPECT_EQ(ReadFile(target + "/readonly.ini"), "old");
  // The read-only file keeps its content, and no other file appears in target.
  EXPECT_EQ(FolderNames(target), (std::vector<std::string>{"readonly.ini", "taken"}));
  EXPECT_TRUE(FolderNames(closedFolder).empty());
}

TEST_F(LngPackArchive, FileNamesIgnoreLetterCaseAsOnWindows) {
  // An entry replaces the file whose name differs only in case, as it would on Windows.
  WriteFile(target + "/Header.INI", "old");
  Extract("KLP1" + Int32(1) + RawEntry("header.ini", "new"));
  // The existing file spelt Header.INI is written into and listed with its own spelling.
  EXPECT_EQ(list, std::vector<std::string>{target + "/Header.INI"});
  EXPECT_EQ(FolderNames(target), std::vector<std::string>{"Header.INI"});
  EXPECT_EQ(ReadFile(target + "/Header.INI"), "new");

  // LngPackFilePath returns the existing file whose name matches regardless of case, with or
  // without a trailing separator on the folder, or the given name when nothing matches.
  EXPECT_EQ(LngPackFilePath(target, "HEADER.ini"), target + "/Header.INI");
  EXPECT_EQ(LngPackFilePath(target + "/", "header.ini"), target + "/Header.INI");
  EXPECT_EQ(LngPackFilePath(target, "langfile.ini"), target + "/langfile.ini");  // none there
  // An exact name comes first.
  WriteFile(target + "/header.ini", "exact");
  EXPECT_EQ(LngPackFilePath(target, "header.ini"), target + "/header.ini");
}

TEST_F(LngPackArchive, NamesThatDifferInCaseLandInOneFileAlsoWithinOnePackage) {
  WriteFile(target + "/X.txt", "old");
  // Five entries give three files. The first and third names differ only in case and share one
  // file, which holds "3". b.INI and B.ini share the file named by the first and hold "4". x.TXT
  // goes into the existing X.txt.
  Extract("KLP1" + Int32(5) + RawEntry("\xC4.ini", "1") + RawEntry("b.INI", "2") +
          RawEntry("\xE4.INI", "3") + RawEntry("B.ini", "4") + RawEntry("x.TXT", "5"));
  EXPECT_EQ(FolderNames(target), (std::vector<std::string>{"X.txt", "b.INI", "\xC3\x84.ini"}));
  EXPECT_EQ(ReadFile(target + "/\xC3\x84.ini"), "3");
  EXPECT_EQ(ReadFile(target + "/b.INI"), "4");
  EXPECT_EQ(ReadFile(target + "/X.txt"), "5");
  // The listed path is the existing spelling, not the entry's.
  EXPECT_EQ(list.back(), target + "/X.txt");
}

TEST_F(LngPackArchive, MoreEntriesThanAPackageNeedsAreRefusedBeforeWriting) {
  auto package = [](int32_t count, int32_t present) {
    std::string bytes = "KLP1" + Int32(count);
    for (int32_t i = 0; i < present; ++i) bytes += RawEntry("e" + std::to_string(i), "");
    return bytes;
  };
  // The message states the limit, 1000.
  const std::string tooMany = "Die KLP-Datei " + archive + " hat mehr als 1000 Einträge";
  ExpectRefused(package(MaxLngPackEntries + 1, MaxLngPackEntries + 1), tooMany);
  // A count of INT32_MAX with just one entry is refused by its count alone.
  ExpectRefused(package(INT32_MAX, 1), tooMany);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(FolderNames(target).empty());

  // Exactly MaxLngPackEntries entries are accepted and all written.
  Extract(package(MaxLngPackEntries, MaxLngPackEntries));
  EXPECT_EQ(list.size(), size_t(MaxLngPackEntries));
  EXPECT_EQ(FolderNames(target).size(), size_t(MaxLngPackEntries));
}

TEST_F(LngPackArchive, NoFolderIsAnUnpackErrorNotTheCurrentFolder) {
  const fs::path before = fs::current_path();
  // With the working folder set to target, an empty folder argument would write there if it were
  // taken as the current folder.
  fs::current_path(target);
  WriteFile(archive, "KLP1" + Int32(1) + RawEntry("header.ini", "x"));
  EXPECT_THROW(ExtractLngPack(list, archive, ""), ELngPackError);
  fs::current_path(before);
  EXPECT_TRUE(list.empty());
  // Nothing was written.
  EXPECT_TRUE(FolderNames(target).empty());
}

TEST_F(LngPackArchive, WhatAKilledUnpackingLeftGoesAtTheNextOneOursOnly) {
  const pid_t child = fork();
  // _exit ends the child without running the inherited exit routines.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // its id now names no process
  // Leftover names are .klp-, the writer's process id and six characters. This one names a process
  // that has ended and belongs to us, so extraction removes it.
  const std::string leftover = ".klp-" + std::to_string(child) + "-Ab12Cd";
  const std::string othersLeftover = ".klp-" + std::to_string(child) + "-Zz98Yx";
  // getppid names the test process's parent, which is still running, so this file stays.
  const std::string inUse = ".klp-" + std::to_string(getppid()) + "-Ab12Cd";
  for (const std::string& name : {leftover, othersLeftover, inUse})
    WriteFile(target + "/" + name, "x");
  // This file is owned by another user id, so it stays even though its process has ended.
  ASSERT_EQ(chown((target + "/" + othersLeftover).c_str(), 4242, 4242), 0);

  Extract("KLP1" + Int32(1) + RawEntry("header.ini", "x"));
  std::vector<std::string> expected = {othersLeftover, inUse, "header.ini"};
  std::sort(expected.begin(), expected.end());
  // Only our own leftover of the ended process is gone.
  EXPECT_EQ(FolderNames(target), expected);
}

TEST_F(LngPackArchive, PackerRefusesWhatTheReaderWouldRefuse) {
  const std::string source = dir / "src";
  fs::create_directory(source);
  WriteFile(source + "/header.ini", "[Main]");
  WriteFile(source + "/back\\slash.ini", "x");  // a plain name on Linux, a folder part on Windows
  // The packer refuses the backslash name, just as the reader would.
  EXPECT_THROW(PackLngFolder(source, archive), ELngPackError);
  EXPECT_THROW(PackLngFolder(source, archive, {"../pack.klp"}), ELngPackError);
  EXPECT_THROW(PackLngFolder(source, archive, {"missing.ini"}), EFOpenError);
  EXPECT_THROW(PackLngFolder(dir / "missing", archive), EFOpenError);
  // None of the refused calls left an archive behind.
  EXPECT_FALSE(fs::exists(archive));

  // An archive written into the folder it packs leaves its older self out.
  fs::remove(source + "/back\\slash.ini");
  PackLngFolder(source, source + "/self.klp");
  // The second pack finds the first self.klp in the folder and leaves it out, so the package holds
  // only header.ini.
  PackLngFolder(source, source + "/self.klp");
  ExtractLngPack(list, source + "/self.klp", target);
  EXPECT_EQ(list, std::vector<std::string>{target + "/header.ini"});
}

}  // namespace
