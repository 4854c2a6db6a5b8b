#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "Cp1252.h"

struct IniFile::Line {
  std::string text;  // without line end
  // Key lines only: the trimmed key and the trimmed raw value within text.
  size_t keyBegin = 0, keyLength = 0, valueBegin = 0, valueLength = 0;
  bool isKey = false;

  std::string_view Key() const { return std::string_view(text).substr(keyBegin, keyLength); }
  std::string_view RawValue() const {
    return std::string_view(text).substr(valueBegin, valueLength);
  }
};

struct IniFile::Section {
  bool hasHeader = false;  // false only for the lines before the first header
  std::string header;      // the header line as read or written
  std::string folded;      // the folded name
  std::vector<Line> lines;
  std::unordered_map<std::string, size_t> keys;  // folded key -> first line holding it
};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool IsBlankLine(std::string_view s) { return Trim(s).empty(); }

// Names compare without regard to the case of cp1252's letters; strings are
// UTF-8, so the Latin-1 capitals are two bytes and Ÿ folds to a different lead byte.
std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out += char(c + 32);
      continue;
    }
    if ((c == 0xC3 || c == 0xC5) && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      unsigned char lead = c, trail = d;
      if (c == 0xC3 && d >= 0x80 && d <= 0x9E && d != 0x97) {
        trail = d + 0x20;  // À..Þ
      } else if (c == 0xC5) {
        if (d == 0xA0 || d == 0x92 || d == 0xBD)
          trail = d + 1;  // Š Œ Ž
        else if (d == 0xB8)
          lead = 0xC3, trail = 0xBF;  // Ÿ -> ÿ
      }
      out += char(lead);
      out += char(trail);
      ++i;
      continue;
    }
    out += char(c);
  }
  return out;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The first n characters: a character is a UTF-8 lead byte with its continuation bytes.
std::string_view CutToCharacters(std::string_view s, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars++ == n) return s.substr(0, i);
  }
  return s;
}

// What a value must look like in the file so that reading gives it back.
std::string FileValue(std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  const bool loses = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) ||
                                    Unquote(v).size() != v.size());
  return loses ? '"' + v + '"' : v;
}

std::string OneLine(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

std::optional<int> ParseIniInteger(std::string_view s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    uint64_t v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
      const char c = s[i];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return std::nullopt;
      v = v * 16 + uint64_t(d);
      if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<int>(static_cast<uint32_t>(v));
  }
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
  if (i == s.size()) return std::nullopt;
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + uint64_t(s[i] - '0');
    if (v > limit) return std::nullopt;
  }
  return negative ? static_cast<int>(-static_cast<int64_t>(v)) : static_cast<int>(v);
}

namespace {

// The whole file; false when it exists but cannot be read. A missing file
// (or a missing folder on its path) is an empty one.
bool ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  bytes.reserve(size_t(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool PwriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = pwrite(fd, data.data() + done, data.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Overwrites the file itself, for a folder that refuses new files. Space for
// a longer content is reserved first, so a full disk fails before the old
// content is touched.
bool WriteInPlace(const std::string& target, std::string_view content, off_t oldSize) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  if (off_t(content.size()) > oldSize) ok = posix_fallocate(fd, 0, off_t(content.size())) == 0;
  ok = ok && PwriteAll(fd, content) && ftruncate(fd, off_t(content.size())) == 0 && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// Replaces target's content by content, whole or not at all.
bool WriteFileWhole(const std::string& fileName, std::string_view content) {
  // A link is written through, as opening the file would, not replaced by a file.
  std::string target = fileName;
  struct stat st;
  if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(fileName, ec);
    if (!ec) target = real.string();
  }

  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    // A writable folder would let the rename replace a read-only file.
    const int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
  } else if (errno != ENOENT) {
    return false;
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tempName = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(tempName.data());
  if (fd >= 0) {
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(tempName.c_str(), target.c_str()) == 0) return true;
    unlink(tempName.c_str());
    // A write that failed (a full disk) would fail in place too, after
    // destroying the old content.
    if (!ok) return false;
  }
  return exists && WriteInPlace(target, content, st.st_size);
}

std::string FullPath(const std::string& fileName) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(fileName, ec);
  return ec ? fileName : full.string();
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::string bytes;
  readFailed_ = !ReadFileBytes(fileName_, bytes);
  Parse(DecodeFileText(bytes));
}

IniFile::~IniFile() = default;

void IniFile::Parse(std::string_view text) {
  sections_.clear();
  index_.clear();
  sections_.push_back(std::make_unique<Section>());
  Section* current = sections_.back().get();

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

    const std::string_view trimmed = Trim(raw);
    if (!trimmed.empty() && trimmed.front() == '[') {
      const size_t close = trimmed.find(']');
      if (close != std::string_view::npos) {
        auto section = std::make_unique<Section>();
        section->hasHeader = true;
        section->header = raw;
        section->folded = Fold(Trim(trimmed.substr(1, close - 1)));
        current = section.get();
        index_.try_emplace(section->folded, current);
        sections_.push_back(std::move(section));
        continue;
      }
    }

    Line line;
    line.text = raw;
    const size_t eq = raw.find('=');
    if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string_view::npos) {
      const std::string_view key = Trim(raw.substr(0, eq));
      const std::string_view value = Trim(raw.substr(eq + 1));
      if (!key.empty()) {
        line.isKey = true;
        line.keyBegin = size_t(key.data() - raw.data());
        line.keyLength = size_t(key.size());
        line.valueBegin = size_t(value.data() - raw.data());
        line.valueLength = size_t(value.size());
        current->keys.try_emplace(Fold(key), current->lines.size());
      }
    }
    current->lines.push_back(std::move(line));
  }
}

std::string IniFile::Serialize() const {
  size_t size = 0;
  for (const auto& section : sections_) {
    size += section->header.size() + 2;
    for (const Line& line : section->lines) size += line.text.size() + 2;
  }
  std::string text;
  text.reserve(size);
  for (const auto& section : sections_) {
    if (section->hasHeader) text.append(section->header).append("\r\n");
    for (const Line& line : section->lines) text.append(line.text).append("\r\n");
  }
  return text;
}

IniFile::Section* IniFile::Find(std::string_view section) const {
  const auto it = index_.find(Fold(Trim(section)));
  return it == index_.end() ? nullptr : it->second;
}

const IniFile::Line* IniFile::FindKey(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return nullptr;
  const auto it = s->keys.find(Fold(Trim(key)));
  return it == s->keys.end() ? nullptr : &s->lines[it->second];
}

IniFile::Section& IniFile::FindOrAddSection(std::string_view section) {
  if (Section* s = Find(section)) return *s;
  // A blank line sets the new section apart from what stands before it.
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    Section& last = **it;
    if (!last.lines.empty()) {
      if (!IsBlankLine(last.lines.back().text)) last.lines.push_back(Line{});
      break;
    }
    if (last.hasHeader) {
      last.lines.push_back(Line{});
      break;
    }
  }
  auto added = std::make_unique<Section>();
  added->hasHeader = true;
  const std::string name = OneLine(Trim(section));
  added->header = "[" + name + "]";
  added->folded = Fold(name);
  Section* s = added.get();
  index_.emplace(s->folded, s);
  sections_.push_back(std::move(added));
  return *s;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  const Line* line = FindKey(section, key);
  if (!line) return std::nullopt;
  return std::string(CutToCharacters(Unquote(line->RawValue()), kIniMaxValueLength));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  auto value = Read(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const auto value = Read(section, key);
  return value ? ParseIniInteger(*value).value_or(defaultValue) : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  modified_ = true;
  Section& s = FindOrAddSection(section);
  const std::string keyName = OneLine(Trim(key));
  const std::string fileValue = FileValue(value);

  Line line;
  const auto found = s.keys.find(Fold(keyName));
  // An existing key keeps its spelling; the rest of its line is rewritten.
  const std::string spelling = found == s.keys.end() ? keyName : std::string(s.lines[found->second].Key());
  line.text = spelling + "=" + fileValue;
  line.isKey = true;
  line.keyLength = size_t(spelling.size());
  line.valueBegin = size_t(spelling.size() + 1);
  line.valueLength = size_t(fileValue.size());
  if (found != s.keys.end()) {
    s.lines[found->second] = std::move(line);
    return;
  }
  // New keys go behind the section's last line that is not blank.
  size_t at = s.lines.size();
  while (at > 0 && IsBlankLine(s.lines[at - 1].text)) --at;
  s.lines.insert(s.lines.begin() + ptrdiff_t(at), std::move(line));
  s.keys.emplace(Fold(keyName), at);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
  const Section* s = Find(section);
  return s && !s->keys.empty();
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  const Section* s = Find(section);
  if (!s) return names;
  for (size_t i = 0; i < s->lines.size(); ++i) {
    const Line& line = s->lines[i];
    if (!line.isKey) continue;
    const auto it = s->keys.find(Fold(line.Key()));
    if (it != s->keys.end() && it->second == i) names.emplace_back(line.Key());
  }
  return names;
}

void IniFile::EraseSection(std::string_view section) {
  modified_ = true;
  const std::string folded = Fold(Trim(section));
  if (!index_.erase(folded)) return;
  std::erase_if(sections_, [&](const std::unique_ptr<Section>& s) {
    return s->hasHeader && s->folded == folded;
  });
}

void IniFile::UpdateFile() {
  if (!modified_) return;
  if (readFailed_ || !WriteFileWhole(fileName_, EncodeFileText(Serialize())))
    throw EIniFileException(FullPath(fileName_));
  modified_ = false;
}
