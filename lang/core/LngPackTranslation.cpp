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

std::vector<std::pair<std::string, std::string>> TLngFile::Consts() const {
  std::vector<std::pair<std::string, std::string>> consts;
  for (std::string& key : ini_.ReadSection("Consts")) {
    // A key written twice reads as its first value, as Value() gives it.
    std::string text = ini_.ReadString("Consts", key, "");
    consts.emplace_back(std::move(key), std::move(text));
  }
  return consts;
}
