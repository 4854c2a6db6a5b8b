#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "Cp1252.h"
#include "KVXUtils.h"
#include "WholeFile.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool IsBlankLine(std::string_view s) {
  return Trim(s).empty();
}

// ASCII reads and writes the same in cp1252 and UTF-8, so most text needs no conversion.
bool IsAscii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (s[i] & 0x80) return false;
  return true;
}

// Names compare without regard to the case of cp1252's letters (SameText).
uint32_t FoldedHash(std::string_view s) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  unsigned char unit[2] = {};
  for (size_t i = 0; i < s.size();) {
    const size_t n = FoldCaseUnit(s, i, unit);
    for (size_t k = 0; k < n; ++k) h = (h ^ unit[k]) * 1099511628211ull;
    i += n;
  }
  return uint32_t(h ^ (h >> 32));
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The first n characters: a character is a UTF-8 lead byte with its continuation bytes.
std::string_view CutToCharacters(std::string_view s, size_t n) {
  if (s.size() <= n) return s;  // no more characters than bytes
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars++ == n) return s.substr(0, i);
  }
  return s;
}

// Names and values are single lines of the file.
bool HasLineBreak(std::string_view s) {
  for (char c : s)
    if (c == '\r' || c == '\n') return true;
  return false;
}
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Whether reading would not give the value back: it would lose surrounding
// blanks or a pair of enclosing quotes.
bool NeedsQuotes(std::string_view v) {
  return !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || Unquote(v).size() != v.size());
}

}  // namespace

struct IniFile::Line {
  const char* data = nullptr;
  size_t size = 0;
  // Key lines only: the trimmed key and the trimmed raw value within the line.
  uint32_t keyBegin = 0, keyLength = 0, valueBegin = 0, valueLength = 0;
  bool isKey = false;
  bool shadowed = false;  // an earlier line of the section has the same key

  std::string_view Text() const { return {data, size}; }
  std::string_view Key() const { return {data + keyBegin, keyLength}; }
  std::string_view RawValue() const { return {data + valueBegin, valueLength}; }
};

namespace {

// Calls f(line, next) for each line of text, next being the offset behind
// the line's end; a line ends at CR LF, LF or CR.
template <class F>
void ForEachLine(std::string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    // The next LF, then a CR before it: two library scans of the line run
    // much faster over a long file than one test of each character.
    const char* const begin = text.data() + pos;
    const size_t rest = text.size() - pos;
    const void* lf = std::memchr(begin, '\n', rest);
    size_t end = lf ? size_t(static_cast<const char*>(lf) - begin) : rest;
    if (const void* cr = std::memchr(begin, '\r', end))
      end = size_t(static_cast<const char*>(cr) - begin);
    end += pos;
    size_t next = end;
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    f(text.substr(pos, end - pos), next);
    pos = next;
  }
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  const size_t close = trimmed.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(trimmed.substr(1, close - 1));
}

// A line that is no section header, with its key if it has one: not a
// comment, a key before the first "=". Its offsets must fit (a line of 4 GiB
// is garbage). A template only because the line record is private to IniFile.
template <class LineRecord>
LineRecord ParseLine(std::string_view raw) {
  LineRecord line;
  line.data = raw.data();
  line.size = raw.size();
  const std::string_view trimmed = Trim(raw);
  const size_t eq = raw.find('=');
  if (trimmed.empty() || trimmed.front() == ';' || eq == std::string_view::npos ||
      raw.size() > 0xFFFFFFFFu)
    return line;
  const std::string_view key = Trim(raw.substr(0, eq));
  if (key.empty()) return line;
  const std::string_view value = Trim(raw.substr(eq + 1));
  line.isKey = true;
  line.keyBegin = uint32_t(key.data() - raw.data());
  line.keyLength = uint32_t(key.size());
  line.valueBegin = uint32_t(value.data() - raw.data());
  line.valueLength = uint32_t(value.size());
  return line;
}

}  // namespace

// The keys of one section, by folded name: open addressing over slots that
// hold the hash in the upper half and the line index + 1 in the lower (0:
// empty), so neither lookup nor insertion allocates per key.
class IniFile::KeyTable {
 public:
  static constexpr size_t npos = size_t(-1);

  // The line of the key of that name, or npos.
  size_t Find(const std::vector<Line>& lines, std::string_view key, uint32_t hash) const {
    if (slots_.empty()) return npos;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
      const size_t line = size_t(slots_[i] & 0xFFFFFFFFu) - 1;
      if (uint32_t(slots_[i] >> 32) == hash && SameText(lines[line].Key(), key)) return line;
    }
    return npos;
  }
  // For a key that is not in the table yet.
  void Insert(uint32_t hash, size_t line) {
    Reserve(count_ + 1);
    Place((uint64_t(hash) << 32) | uint64_t(line + 1));
    ++count_;
  }
  // Room for n keys at a load of at most one half.
  void Reserve(size_t n) {
    if (n * 2 <= slots_.size()) return;
    size_t size = 16;
    while (size < n * 2) size *= 2;
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(size, 0);
    for (uint64_t slot : old)
      if (slot != 0) Place(slot);
  }

 private:
  void Place(uint64_t slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = size_t(slot >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

// A section's lines are split from the file's text only when it is first
// used: a section that a save erases costs no more than finding its end.
struct IniFile::Section {
  bool hasHeader = false;  // false only for the lines before the first header
  std::string_view header;
  std::string folded;     // the folded name
  std::string_view body;  // the lines as read, while not split
  bool hasKeys = false;
  // The body was built by AppendSection: its lines end in CR LF already.
  bool builtBody = false;

  // Whether the body can go out as it is, in one piece.
  bool WholeBody() const { return builtBody && !split_; }

  std::vector<Line>& Lines() {
    if (!split_) {
      split_ = true;
      size_t count = 0;
      ForEachLine(body, [&](std::string_view, size_t) { ++count; });
      lines_.reserve(count);
      ForEachLine(body,
                  [&](std::string_view raw, size_t) { lines_.push_back(ParseLine<Line>(raw)); });
    }
    return lines_;
  }
  // Calls f with the text of each line.
  template <class F>
  void ForEachText(F f) const {
    if (split_) {
      for (const Line& line : lines_) f(line.Text());
    } else {
      ForEachLine(body, [&](std::string_view raw, size_t) { f(raw); });
    }
  }
  size_t TextSize() const {
    if (!split_) return body.size() + body.size() / 8;  // a guess for CR LF ends
    size_t size = 0;
    for (const Line& line : lines_) size += line.size + 2;
    return size;
  }

  // The line of the key, or npos.
  size_t FindKey(std::string_view key) {
    Index();
    // Reads mostly follow the file's order, so the line after the last one
    // found is tried before the table.
    if (hint_ < lines_.size()) {
      const Line& line = lines_[hint_];
      if (line.isKey && !line.shadowed && SameText(line.Key(), key)) return hint_++;
    }
    const size_t found = keys_.Find(lines_, key, FoldedHash(key));
    if (found != KeyTable::npos) hint_ = found + 1;
    return found;
  }
  // Inserts a key line that FindKey did not find, behind the section's last
  // line that is not blank.
  void AddKey(const Line& line, uint32_t hash) {
    Index();
    size_t at = lines_.size();
    while (at > 0 && IsBlankLine(lines_[at - 1].Text())) --at;
    lines_.insert(lines_.begin() + ptrdiff_t(at), line);
    keys_.Insert(hash, at);  // only blank lines moved, and they hold no keys
    hasKeys = true;
  }
  // Builds the table and marks repeated keys.
  void Index() {
    if (indexed_) return;
    indexed_ = true;
    Lines();
    size_t count = 0;
    for (const Line& line : lines_) count += line.isKey;
    keys_.Reserve(count);
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (!lines_[i].isKey) continue;
      const uint32_t hash = FoldedHash(lines_[i].Key());
      if (keys_.Find(lines_, lines_[i].Key(), hash) == KeyTable::npos)
        keys_.Insert(hash, i);
      else
        lines_[i].shadowed = true;
    }
  }

 private:
  std::vector<Line> lines_;
  bool split_ = false;
  KeyTable keys_;
  bool indexed_ = false;
  size_t hint_ = 0;
};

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

// Replaces the file's content, whole or not at all; a folder that refuses
// new files gets it in place, behind a recovery copy in the temporary folder.
bool WriteFileWhole(const std::string& fileName, std::string_view content) {
  const size_t slash = fileName.rfind('/');
  const std::string prefix =
      "." + (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + ".";
  const WriteOptions options{.tempPrefix = prefix, .sync = true, .recoveryFolder = GetTempFolder()};
  return WriteWholeFile(fileName, content, options) == WriteResult::Written;
}

std::string FullPath(const std::string& fileName) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(fileName, ec);
  return ec ? fileName : full.string();
}

}  // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::string bytes;
  // A missing file (or a missing folder on its path) is an empty one.
  readFailed_ = ReadWholeFile(fileName_, bytes) == ReadResult::Failed;
  fileText_ = IsAscii(bytes) ? std::move(bytes) : DecodeFileText(bytes);
  Parse();
}

IniFile::IniFile(std::string fileName, std::string bytes, bool readFailed)
    : fileName_(std::move(fileName)), readFailed_(readFailed) {
  fileText_ = IsAscii(bytes) ? std::move(bytes) : DecodeFileText(bytes);
  Parse();
}

IniFile::~IniFile() = default;

std::string_view IniFile::Keep(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if (size > freeSize_) {
    const size_t block = std::max<size_t>(size, 64 * 1024);
    written_.push_back(std::make_unique<char[]>(block));
    free_ = written_.back().get();
    freeSize_ = block;
  }
  char* const start = free_;
  for (std::string_view part : parts) {
    std::copy(part.begin(), part.end(), free_);
    free_ += part.size();
  }
  freeSize_ -= size;
  return {start, size};
}

void IniFile::Parse() {
  const std::string_view text = fileText_;
  sections_.push_back(std::make_unique<Section>());
  Section* current = sections_.back().get();
  size_t bodyStart = 0;
  ForEachLine(text, [&](std::string_view raw, size_t next) {
    if (const auto name = HeaderName(raw)) {
      const size_t headerStart = size_t(raw.data() - text.data());
      current->body = text.substr(bodyStart, headerStart - bodyStart);
      auto section = std::make_unique<Section>();
      section->hasHeader = true;
      section->header = raw;
      section->folded = FoldText(*name);
      current = section.get();
      index_.try_emplace(section->folded, current);
      sections_.push_back(std::move(section));
      bodyStart = next;
    } else if (!current->hasKeys && ParseLine<Line>(raw).isKey) {
      current->hasKeys = true;
    }
  });
  current->body = text.substr(std::min(bodyStart, text.size()));
}

std::string IniFile::BytesWithout(std::initializer_list<std::string_view> sections) const {
  std::vector<std::string> folded;
  for (std::string_view section : sections) folded.push_back(FoldText(Trim(section)));
  return Encoded(folded);
}

std::string IniFile::Encoded(const std::vector<std::string>& without) const {
  auto kept = [&](const Section& section) {
    return !section.hasHeader ||
           std::find(without.begin(), without.end(), section.folded) == without.end();
  };
  size_t size = 0;
  for (const auto& section : sections_)
    if (kept(*section)) size += section->header.size() + 2 + section->TextSize();
  std::string bytes;
  bytes.reserve(size);
  // In cp1252 while every line fits.
  bool fits = true;
  auto append = [&](std::string_view line) {
    if (!fits) return;
    if (IsAscii(line)) {
      bytes.append(line);
    } else if (const auto ansi = Utf8ToCp1252(line)) {
      bytes.append(*ansi);
    } else {
      fits = false;
      return;
    }
    bytes.append("\r\n");
  };
  for (const auto& section : sections_) {
    if (!kept(*section)) continue;
    if (section->hasHeader) append(section->header);
    // A long built section is mostly plain ASCII: one copy instead of line by line.
    if (section->WholeBody() && IsAscii(section->body))
      bytes.append(section->body);
    else
      section->ForEachText(append);
    if (!fits) break;
  }
  if (fits) return bytes;

  // Else the whole file in UTF-8, behind the mark.
  bytes.assign(Utf8Bom);
  auto appendUtf8 = [&](std::string_view line) { bytes.append(line).append("\r\n"); };
  for (const auto& section : sections_) {
    if (!kept(*section)) continue;
    if (section->hasHeader) appendUtf8(section->header);
    if (section->WholeBody())
      bytes.append(section->body);
    else
      section->ForEachText(appendUtf8);
  }
  return bytes;
}

IniFile::Section* IniFile::Find(std::string_view section) const {
  const auto it = index_.find(FoldText(Trim(section)));
  return it == index_.end() ? nullptr : it->second;
}

const IniFile::Line* IniFile::FindKey(std::string_view section, std::string_view key) const {
  Section* s = Find(section);
  if (!s) return nullptr;
  const size_t line = s->FindKey(Trim(key));
  return line == KeyTable::npos ? nullptr : &s->Lines()[line];
}

IniFile::Section& IniFile::FindOrAddSection(std::string_view section) {
  if (Section* s = Find(section)) return *s;
  return AddSection(section);
}

IniFile::Section& IniFile::AddSection(std::string_view section) {
  // A blank line sets the new section apart from what stands before it.
  for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
    Section& last = **it;
    std::vector<Line>& lines = last.Lines();
    if (!lines.empty()) {
      if (!IsBlankLine(lines.back().Text())) lines.push_back(Line{});
      break;
    }
    if (last.hasHeader) {
      lines.push_back(Line{});
      break;
    }
  }
  auto added = std::make_unique<Section>();
  added->hasHeader = true;
  const std::string name = OneLine(Trim(section));
  added->header = Keep({"[", name, "]"});
  added->folded = FoldText(name);
  Section* s = added.get();
  index_.emplace(s->folded, s);
  sections_.push_back(std::move(added));
  return *s;
}

namespace {
// The value of a key line as a read returns it.
std::string_view ReadValue(std::string_view rawValue) {
  return CutToCharacters(Unquote(rawValue), kIniMaxValueLength);
}
}  // namespace

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  const Line* line = FindKey(section, key);
  if (!line) return std::nullopt;
  return std::string(ReadValue(line->RawValue()));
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

  std::string keyStore, valueStore;
  key = Trim(key);
  if (HasLineBreak(key)) key = keyStore = OneLine(key);
  if (HasLineBreak(value)) value = valueStore = OneLine(value);
  const bool quoted = NeedsQuotes(value);
  const std::string_view quote = quoted ? "\"" : "";

  const size_t found = s.FindKey(key);
  // An existing key keeps its spelling; the rest of its line is rewritten.
  if (found != KeyTable::npos) key = s.Lines()[found].Key();

  Line line;
  const std::string_view text = Keep({key, "=", quote, value, quote});
  line.data = text.data();
  line.size = text.size();
  line.isKey = true;
  line.keyLength = uint32_t(key.size());
  line.valueBegin = uint32_t(key.size() + 1);
  line.valueLength = uint32_t(text.size() - key.size() - 1);
  if (found != KeyTable::npos)
    s.Lines()[found] = line;
  else
    s.AddKey(line, FoldedHash(key));
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
  const Section* s = Find(section);
  return s && s->hasKeys;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  ForEachKey(section, [&](std::string_view key) { names.emplace_back(key); });
  return names;
}

void IniFile::ForEachKey(std::string_view section,
                         const std::function<void(std::string_view)>& f) const {
  Section* s = Find(section);
  if (!s) return;
  s->Index();  // marks the repeated keys
  for (const Line& line : s->Lines())
    if (line.isKey && !line.shadowed) f(line.Key());
}

void IniFile::ForEachValue(
    std::string_view section,
    const std::function<bool(std::string_view key, std::string_view value)>& f) const {
  const Section* s = Find(section);
  if (!s) return;
  // Line by line as the text stands: splitting the section into line
  // records first would cost as much again.
  bool goOn = true;
  s->ForEachText([&](std::string_view raw) {
    if (!goOn) return;
    const Line line = ParseLine<Line>(raw);
    if (line.isKey) goOn = f(line.Key(), ReadValue(line.RawValue()));
  });
}

void IniFile::EraseSection(std::string_view section) {
  modified_ = true;
  const std::string folded = FoldText(Trim(section));
  if (!index_.erase(folded)) return;
  std::erase_if(sections_, [&](const std::unique_ptr<Section>& s) {
    return s->hasHeader && s->folded == folded;
  });
}

void IniFile::AppendSection(std::string_view section, std::string body) {
  modified_ = true;
  Section& s = AddSection(section);
  appended_.push_back(std::make_unique<std::string>(std::move(body)));
  s.body = *appended_.back();
  s.hasKeys = true;
  s.builtBody = true;
}

void IniFile::AppendKeyLine(std::string& body, std::string_view key, std::string_view value) {
  std::string store;
  if (HasLineBreak(value)) value = store = OneLine(value);
  const bool quoted = NeedsQuotes(value);
  body += key;
  body += '=';
  if (quoted) body += '"';
  body += value;
  if (quoted) body += '"';
  body += "\r\n";
}

void IniFile::UpdateFile() {
  if (!modified_) return;
  if (readFailed_ || !WriteFileWhole(fileName_, Encoded({})))
    throw EIniFileException(FullPath(fileName_));
  modified_ = false;
}
