// Reads arbitrary bytes as an INI file: as a package header, as a translation
// file applied to the message table, and through IniFile itself, with one
// write read back. Failures are findings: a crash, a sanitizer report, a
// leak, a header value out of its range, a message table that grew, or a
// written value that does not read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Cp1252.h"
#include "IniFile.h"
#include "LngPackHeader.h"
#include "LngPackTranslation.h"
#include "MessageTable.h"

namespace fs = std::filesystem;

namespace {

std::string root;

void RemoveRoot() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Section names as the bytes spell them, so that lookups meet the file's own names.
std::vector<std::string> SectionNames(const std::string& text) {
  std::vector<std::string> names = {"Main", "Files", "Consts", "MainForm"};
  size_t pos = 0;
  while (names.size() < 12 && (pos = text.find('[', pos)) != std::string::npos) {
    const size_t close = text.find_first_of("]\r\n", pos + 1);
    if (close == std::string::npos) break;
    names.push_back(text.substr(pos + 1, close - pos - 1));
    pos = close;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Memory-backed when there is such a folder: a disk makes each run many times slower.
  std::error_code ec;
  const fs::path base =
      fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "fuzz-ini-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  root = pattern;
  std::atexit(RemoveRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string file = root + "/header.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  const TLngPackHeader header = ReadLngPackHeader(file, root, "/opt/korvane/KVCalc");
  if (header.Warnings.size() > 3 || header.SplashTime < 0 || header.SplashTime > kMaxSplashTime)
    std::abort();

  const TLngFile lng(file);
  TMessageTable table;
  SetDefaultMessages(table);
  table.ReplaceTexts(lng.Consts());
  if (table.Entries().size() != 8 || table.Entries()[0].Key != "EZeroDiv") std::abort();

  IniFile ini(file);
  const std::string text = DecodeFileText(bytes);
  for (const std::string& section : SectionNames(text)) {
    lng.HasSection(section);
    for (const std::string& key : ini.ReadSection(section)) {
      if (!ini.ValueExists(section, key)) std::abort();
      ini.ReadInteger(section, key, 0);
      lng.IndexedValue(section, key, 0);
    }
  }

  // One write, read back from the file.
  const std::string value = Cp1252ToUtf8(bytes.substr(0, 64));
  std::string expected = value;
  for (char& c : expected)
    if (c == '\r' || c == '\n') c = ' ';
  ini.WriteString("Fuzz", "Key", value);
  try {
    ini.UpdateFile();
  } catch (const Exception&) {
    return 0;
  }
  const IniFile again(file);
  if (again.ReadString("Fuzz", "Key", "<missing>") != expected) std::abort();
  return 0;
}
