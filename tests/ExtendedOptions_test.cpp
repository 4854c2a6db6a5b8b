// Main/Extended and Main/Degrees in the settings file: absent means off, and
// a file that never had them keeps every byte.
#include "ExtendedOptions.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Each row writes a whole settings file and reads it back. The rows show that section and key
// names match whatever their case, that a hexadecimal integer counts, that a value that is no
// integer or is empty reads as off, and that keys outside [Main] are ignored.
TEST(ExtendedOptions, Read) {
  const struct {
    const char* text;
    TExtendedOptions expected;
  } rows[] = {
      {"", {false, false}},
      {"[Main]\r\nSaveConf=2310\r\n", {false, false}},
      {"[Main]\r\nExtended=1\r\n", {true, false}},
      {"[main]\r\ndegrees=1\r\n", {false, true}},
      {"[Main]\r\nExtended=0\r\nDegrees=0x1\r\n", {false, true}},
      {"[Main]\r\nExtended=ja\r\nDegrees=\r\n", {false, false}},  // no integer: missing
      {"[Window]\r\nExtended=1\r\n", {false, false}},
  };
  // One file path serves every row; each pass overwrites the file and builds a new IniFile on it,
  // so nothing read for one row carries into the next.
  TempFolder dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    WriteFile(dir / "KVCalc.INI", row.text);
    EXPECT_EQ(ReadExtendedOptions(IniFile(dir / "KVCalc.INI")), row.expected);
  }
}

// A key that is absent is added only when its option is on. Once present it is always written, as
// 0 when off. A value that already reads as on, such as "Extended = 7", is kept as written. A
// value that reads as nothing is replaced when its option is on.
TEST(ExtendedOptions, WriteKeepsFilesThatNeverHadThemByteForByte) {
  const std::string before = "[Main]\r\nSaveConf=2310\r\nLangPack=en.klp\r\n";
  const struct {
    const char* what;
    std::string text;
    TExtendedOptions options;
    std::string expected;
  } rows[] = {
      {"both off, keys absent", before, {false, false}, before},
      {"no file, both off", "", {false, false}, ""},
      {"extended turned on", before, {true, false}, before + "Extended=1\r\n"},
      {"both on", before, {true, true}, before + "Extended=1\r\nDegrees=1\r\n"},
      {"turned off again: written as 0",
       before + "Extended=1\r\nDegrees=1\r\n",
       {false, true},
       before + "Extended=0\r\nDegrees=1\r\n"},
      {"a present 0 stays", before + "Degrees=0\r\n", {false, false}, before + "Degrees=0\r\n"},
      {"a value that already says so is left as written",
       before + "Extended = 7\r\n",
       {true, false},
       before + "Extended = 7\r\n"},
      {"an unreadable value is replaced when on",
       before + "Degrees=ja\r\n",
       {false, true},
       before + "Degrees=1\r\n"},
  };
  TempFolder dir;
  const std::string path = dir / "KVCalc.INI";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // WriteFile is skipped for an empty text, so the file left by the previous row is removed
    // first; otherwise the "no file" row would start from that row's output.
    std::filesystem::remove(path);
    if (!row.text.empty()) WriteFile(path, row.text);
    IniFile file(path);
    WriteExtendedOptions(file, row.options);
    // The bytes on disk are compared only after UpdateFile, and a fresh IniFile then reads them to
    // check that the written values round-trip to the options.
    file.UpdateFile();
    EXPECT_EQ(ReadFile(path), row.expected);
    EXPECT_EQ(ReadExtendedOptions(IniFile(path)), row.options);
  }
}

// The preview is on by default: its key appears only once it is switched off.
TEST(ExtendedOptions, PreviewKeptOnlyOnceSwitchedOff) {
  const std::string before = "[Main]\r\nSaveConf=2310\r\n";
  const struct {
    const char* what;
    std::string text;
    bool preview;
    std::string expected;
  } rows[] = {
      {"on, key absent", before, true, before},
      {"switched off", before, false, before + "Preview=0\r\n"},
      {"on again: written as 1", before + "Preview=0\r\n", true, before + "Preview=1\r\n"},
      {"an unreadable value reads as on and is replaced", before + "Preview=nein\r\n", true,
       before + "Preview=1\r\n"},
  };
  TempFolder dir;
  const std::string path = dir / "KVCalc.INI";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(path, row.text);
    IniFile file(path);
    // Default options leave Extended and Degrees out of the file, as the expected texts show, so
    // only the Preview key can change the bytes.
    TExtendedOptions options;
    options.Preview = row.preview;
    WriteExtendedOptions(file, options);
    file.UpdateFile();
    EXPECT_EQ(ReadFile(path), row.expected);
    EXPECT_EQ(ReadExtendedOptions(IniFile(path)).Preview, row.preview);
  }
}

}  // namespace
