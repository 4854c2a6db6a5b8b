// Profile (INI) files: sections in brackets, key=value lines.
//
// The file is read once into memory; reads and writes work on that copy, and
// UpdateFile() writes it back whole at the end of an operation, so one save is
// one write and a failure never leaves a half-written file.
//
// Reading rules: section and key names ignore letter case (cp1252 letters);
// the value is the text after the first "=" without surrounding blanks, and
// without one pair of enclosing matching quotes (' or "); at most 2047
// characters come back. A section exists only while it holds a key. Lines that
// are neither section nor key (comments, garbage) are kept as they are. Where
// a section or key occurs twice, the first one counts.
//
// Encoding: UTF-8 behind a byte-order mark, cp1252 otherwise; written in
// cp1252 when every character fits, else as UTF-8 with the mark. Line ends are
// read as CR LF, LF or CR and written as CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "PlatformErrors.h"

// The longest value a read returns, in characters.
inline constexpr size_t kIniMaxValueLength = 2047;

class IniFile {
 public:
  // Reads fileName. A missing file reads as empty. A file that exists but
  // cannot be read also reads as empty, and UpdateFile then refuses to
  // replace it (its content is unknown, so writing would lose it).
  explicit IniFile(std::string fileName);
  // The file fileName as already read: its bytes, and whether the read
  // failed (as above).
  IniFile(std::string fileName, std::string bytes, bool readFailed);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal (optional sign) or hexadecimal after "0x" (32 bits, so 0xFFFFFFFF
  // is -1); anything else, an empty value or one beyond 32 bits gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // Any integer other than 0 is true; no integer gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Section and key names must not be empty nor hold "]" or "=" respectively.
  // Line breaks in a value become blanks, since a value is one line. A value
  // that would lose surrounding blanks or a pair of enclosing quotes on
  // reading is written inside double quotes, so it reads back unchanged.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" or "0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The key names of the section, as written in the file, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Calls f with each of them, without copying.
  void ForEachKey(std::string_view section, const std::function<void(std::string_view)>& f) const;
  // Calls f with the key and the value of every key line of the section, in
  // file order, repeated keys too (a read takes the first of them), until f
  // returns false: the value as a read gives it. One pass with no lookup per
  // key, for a long section read whole.
  void ForEachValue(
      std::string_view section,
      const std::function<bool(std::string_view key, std::string_view value)>& f) const;
  // Removes every section of that name with all its lines.
  void EraseSection(std::string_view section);
  // Adds a section that the file does not hold, at its end, with body as its
  // lines (built with AppendKeyLine): what writing each key in turn would
  // give, without a search per key.
  void AppendSection(std::string_view section, std::string body);
  // Appends the line that WriteString would write for this key and value.
  static void AppendKeyLine(std::string& body, std::string_view key, std::string_view value);

  bool ReadFailed() const { return readFailed_; }
  // The bytes UpdateFile would write.
  std::string Bytes() const { return Encoded({}); }
  // The bytes after erasing these sections, the object left as it is.
  std::string BytesWithout(std::initializer_list<std::string_view> sections) const;

  // After any write or erase since the last update: writes the whole file
  // through a temporary file in the same folder that replaces it (in place
  // only when the folder refuses new files but the file is writable).
  // EIniFileException with the full path when the file or its folder refuses
  // writing, also for a read-only file; nothing on disk changes then and no
  // temporary file remains. Without changes it does nothing.
  void UpdateFile();

 private:
  struct Line;
  class KeyTable;
  struct Section;

  Section* Find(std::string_view section) const;
  const Line* FindKey(std::string_view section, std::string_view key) const;
  Section& FindOrAddSection(std::string_view section);
  // A new section at the end, apart from what stands before it.
  Section& AddSection(std::string_view section);
  // The value as a read returns it; nullopt when the key is missing.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  void Parse();
  // The file's bytes without the sections of these folded names: cp1252,
  // or UTF-8 behind a byte-order mark.
  std::string Encoded(const std::vector<std::string>& without) const;
  // The parts joined, in storage that lives as long as the object.
  std::string_view Keep(std::initializer_list<std::string_view> parts);

  std::string fileName_;
  bool readFailed_ = false;
  bool modified_ = false;
  std::string fileText_;  // the file as read, decoded; lines read from it point into it
  std::vector<std::unique_ptr<char[]>> written_;        // blocks holding the lines written since
  std::vector<std::unique_ptr<std::string>> appended_;  // the bodies of appended sections
  char* free_ = nullptr;
  size_t freeSize_ = 0;
  // sections_[0] holds the lines before the first section header.
  std::vector<std::unique_ptr<Section>> sections_;
  // Folded section name -> the first section of that name.
  std::unordered_map<std::string, Section*> index_;
};

// The integer rules above, for a value as read.
std::optional<int> ParseIniInteger(std::string_view text);
