#include "LngPackTranslation.h"

#include <sys/stat.h>

#include <cerrno>

#include "LngPackArchive.h"
#include "WholeFile.h"

namespace {

// IniFile reads an unreadable file as an empty one; here that is an error, a
// missing file is not.
const std::string& CheckedFileName(const std::string& fileName) {
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return fileName;
  } else if (S_ISDIR(st.st_mode)) {
    return fileName;
  }
  if (!OpensForReading(fileName))
    throw ELngPackError("Die Datei " + fileName + " kann nicht gelesen werden");
  return fileName;
}

}  // namespace

TLngFile::TLngFile(const std::string& fileName) : ini_(CheckedFileName(fileName)) {}

bool TLngFile::HasSection(std::string_view section) const {
  return ini_.SectionExists(section);
}

std::optional<std::string> TLngFile::Value(std::string_view section, std::string_view key) const {
  if (!ini_.ValueExists(section, key)) return std::nullopt;
  return ini_.ReadString(section, key, "");
}

std::optional<std::string> TLngFile::IndexedValue(std::string_view section, std::string_view name,
                                                  int index) const {
  return Value(section, std::string(name) + "[" + std::to_string(index) + "]");
}

void TLngFile::ApplyConsts(TMessageTable& table) const {
  if (!HasSection("Consts")) return;
  for (THashEntry& entry : table.Entries())
    if (auto text = Value("Consts", entry.Key)) entry.Text = std::move(*text);
}
