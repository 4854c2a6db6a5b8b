#include "LngPackArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <unordered_map>

#include "Cp1252.h"
#include "KVXUtils.h"
#include "WholeFile.h"

namespace {

constexpr char kMagic[] = "KLP1";

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// Whether a refused name would lead out of the folder, rather than merely
// not being a plain name: absolute, with a drive, or through "..".
bool LeavesFolder(std::string_view name) {
  if (!name.empty() && IsSeparator(name.front())) return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return true;
  size_t begin = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    if (name.substr(begin, i - begin) == "..") return true;
    begin = i + 1;
  }
  return false;
}

// For error messages: control characters would garble them.
std::string Printable(std::string_view raw) {
  std::string text = Cp1252ToUtf8(raw);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

int32_t DecodeInt32(const unsigned char bytes[4]) {
  const uint32_t v = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                     uint32_t(bytes[3]) << 24;
  return static_cast<int32_t>(v);
}

void AppendInt32(std::string& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Reads the archive front to back. Lengths are checked against what is left
// of the file before anything is allocated for them, so a hostile length
// costs nothing.
class ArchiveReader {
 public:
  ArchiveReader(int fd, uint64_t size, const std::string& fileName)
      : fd_(fd), size_(size), fileName_(fileName) {}

  uint64_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

  // Exactly n bytes, or false when the file ends first.
  bool Read(char* buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t got = read(fd_, buffer + done, n - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw ELngPackError("Die Datei " + fileName_ + " kann nicht gelesen werden");
      if (got == 0) return false;
      done += size_t(got);
    }
    pos_ += n;
    return true;
  }

  bool ReadInt32(int32_t& value) {
    unsigned char bytes[4];
    if (!Read(reinterpret_cast<char*>(bytes), 4)) return false;
    value = DecodeInt32(bytes);
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
  uint64_t pos_ = 0;
  const std::string& fileName_;
};

constexpr std::string_view kTempPrefix = ".klp-";

// The names in a folder, for finding one without regard to letter case
// without reading the folder again for each entry. Names are grouped by a
// rough key that SameText never splits (ASCII letters folded, every other
// byte of a character as one mark: case pairs of cp1252 letters have UTF-8
// forms of equal length); SameText decides within a group.
class FolderIndex {
 public:
  explicit FolderIndex(const std::string& folder) {
    if (DIR* dir = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(dir)) Add(entry->d_name);
      closedir(dir);
    }
  }

  void Add(const std::string& name) { groups_[Key(name)].push_back(name); }

  // The first name in byte order that SameText matches, or "".
  std::string Find(const std::string& name) const {
    const auto it = groups_.find(Key(name));
    if (it == groups_.end()) return {};
    std::string found;
    for (const std::string& candidate : it->second)
      if (SameText(candidate, name) && (found.empty() || candidate < found)) found = candidate;
    return found;
  }

 private:
  static std::string Key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (static_cast<unsigned char>(c) >= 0x80) c = '\x80';
    }
    return key;
  }

  std::unordered_map<std::string, std::vector<std::string>> groups_;
};

// Puts a new file holding data at path in one step: written to a fresh file
// in the same folder, then renamed over path. The rename replaces a link at
// path instead of writing through it, so a link that someone placed in a
// shared folder cannot send our bytes elsewhere. A read-only file or a folder
// at path is not replaced. EFCreateError(path) on failure, nothing changed.
void ReplaceFile(const std::string& path, std::string_view data) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw EFCreateError(path);
    if (S_ISREG(st.st_mode) && !OpensForWriting(path)) throw EFCreateError(path);
  } else if (errno != ENOENT) {
    throw EFCreateError(path);
  }
  // A fresh file's permissions: an entry is new content, not an edit of the old file.
  if (ReplaceWholeFile(path, data, {.tempPrefix = kTempPrefix}) != ReplaceResult::Replaced)
    throw EFCreateError(path);
}

}  // namespace

bool IsLngPackEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::strchr("/\\:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

std::string LngPackFilePath(const std::string& folder, const std::string& name) {
  const std::string prefix = SetTrailingBackslash(folder, true);
  const std::string exact = prefix + name;
  if (!IsLngPackEntryName(name)) return exact;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return exact;

  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return exact;
  // The first in byte order, so that the choice does not depend on the folder's order.
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view candidate = entry->d_name;
    if (SameText(candidate, name) && (found.empty() || candidate < found)) found = candidate;
  }
  closedir(dir);
  return found.empty() ? exact : prefix + found;
}

void ExtractLngPack(std::vector<std::string>& list, const std::string& fileName,
                    const std::string& folder) {
  // Without a temporary folder the names alone would be paths in the current folder.
  if (folder.empty())
    throw ELngPackError("Für die KLP-Datei " + fileName + " gibt es keinen temporären Ordner");
  // Non-blocking, so that a named pipe handed in as the archive cannot stall the open.
  const FileHandle in(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EFOpenError(fileName);
  ArchiveReader reader(in.get(), uint64_t(st.st_size), fileName);

  char magic[4];
  if (!reader.Read(magic, 4)) return;
  for (int i = 0; i < 4; ++i) {
    char c = magic[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != kMagic[i]) return;
  }

  const std::string prefix = "Die KLP-Datei " + fileName;
  int32_t count = 0;
  if (!reader.ReadInt32(count)) throw ELngPackError(prefix + " endet vorzeitig");
  if (count > MaxLngPackEntries)
    throw ELngPackError(prefix + " hat mehr als " + std::to_string(MaxLngPackEntries) +
                        " Einträge");
  // Only when there is something to write: a package of no entries changes nothing.
  const std::string target = SetTrailingBackslash(folder, true);
  std::optional<FolderIndex> names;
  if (count > 0) {
    RemoveStaleTempFiles(target, kTempPrefix);
    names.emplace(folder);
  }

  // Reads one length field and the bytes it announces.
  auto readField = [&](int32_t entry, std::string& bytes) {
    const std::string where = std::to_string(entry + 1);
    int32_t length = 0;
    if (!reader.ReadInt32(length))
      throw ELngPackError(prefix + " endet vorzeitig in Eintrag " + where);
    if (length < 0)
      throw ELngPackError(prefix + " hat in Eintrag " + where + " eine negative Länge");
    if (uint64_t(length) > reader.Remaining())
      throw ELngPackError(prefix + " endet vorzeitig in Eintrag " + where);
    bytes.resize(size_t(length));
    if (!reader.Read(bytes.data(), bytes.size()))
      throw ELngPackError(prefix + " endet vorzeitig in Eintrag " + where);
  };

  std::string name, data;
  for (int32_t entry = 0; entry < count; ++entry) {
    readField(entry, name);
    if (!IsLngPackEntryName(name)) {
      const std::string quoted =
          "Der Eintrag \"" + Printable(name) + "\" der KLP-Datei " + fileName;
      throw ELngPackError(quoted + (LeavesFolder(name) ? " führt aus dem Zielordner heraus"
                                                       : " ist kein einfacher Dateiname"));
    }
    readField(entry, data);
    // The exact name first, else one that differs only in case (LngPackFilePath).
    const std::string wanted = Cp1252ToUtf8(name);
    struct stat st;
    std::string actual = wanted;
    if (lstat((target + wanted).c_str(), &st) != 0) {
      actual = names->Find(wanted);
      if (actual.empty()) actual = wanted;
    }
    const std::string path = target + actual;
    ReplaceFile(path, data);
    names->Add(actual);
    list.push_back(path);
  }
}

std::optional<std::string> ReadLngPackEntry(const std::string& fileName, std::string_view entryName,
                                            size_t maxBytes) {
  const FileHandle in(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (in.get() < 0 || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  try {
    ArchiveReader reader(in.get(), uint64_t(st.st_size), fileName);
    char magic[4];
    if (!reader.Read(magic, 4)) return std::nullopt;
    for (int i = 0; i < 4; ++i) {
      char c = magic[i];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (c != kMagic[i]) return std::nullopt;
    }
    int32_t count = 0;
    if (!reader.ReadInt32(count) || count < 0 || count > MaxLngPackEntries) return std::nullopt;
    // A length the file cannot hold ends the search, as it ends an unpacking.
    const auto length = [&](int32_t& n) {
      return reader.ReadInt32(n) && n >= 0 && uint64_t(n) <= reader.Remaining();
    };
    std::string name, data;
    for (int32_t entry = 0; entry < count; ++entry) {
      int32_t n = 0;
      if (!length(n)) return std::nullopt;
      name.resize(size_t(n));
      if (!reader.Read(name.data(), name.size())) return std::nullopt;
      if (!length(n)) return std::nullopt;
      const bool wanted = SameText(Cp1252ToUtf8(name), entryName);
      if (wanted && size_t(n) > maxBytes) return std::nullopt;
      // Entries before the wanted one are read past in small pieces: no
      // length makes this allocate more than maxBytes.
      data.resize(std::min(size_t(n), wanted ? size_t(n) : size_t(4096)));
      for (size_t left = size_t(n); left > 0;) {
        const size_t piece = std::min(left, data.size());
        if (!reader.Read(data.data(), piece)) return std::nullopt;
        left -= piece;
      }
      if (wanted) return data;
    }
  } catch (const ELngPackError&) {
  }
  return std::nullopt;
}

std::string BuildLngPack(const std::vector<TLngPackEntry>& entries) {
  constexpr size_t kMax = size_t(std::numeric_limits<int32_t>::max());
  if (entries.size() > kMax) throw ELngPackError("Zu viele Einträge für eine KLP-Datei");
  std::string out(kMagic, 4);
  AppendInt32(out, int32_t(entries.size()));
  for (const TLngPackEntry& entry : entries) {
    const auto name = Utf8ToCp1252(entry.Name);
    if (!name)
      throw ELngPackError("Der Name \"" + entry.Name + "\" ist in cp1252 nicht darstellbar");
    if (name->size() > kMax || entry.Data.size() > kMax)
      throw ELngPackError("Der Eintrag \"" + entry.Name + "\" ist zu groß für eine KLP-Datei");
    AppendInt32(out, int32_t(name->size()));
    out += *name;
    AppendInt32(out, int32_t(entry.Data.size()));
    out += entry.Data;
  }
  return out;
}

void PackLngFolder(const std::string& folder, const std::string& fileName,
                   const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw EFOpenError(folder);
  std::vector<std::string> order = names;
  if (order.empty()) {
    std::vector<std::string> files;
    ListFolderFiles(folder, files);
    for (const std::string& path : files) {
      // An archive written into the folder it packs must not pack its own older self.
      if (fs::equivalent(path, fileName, ec)) continue;
      order.push_back(fs::path(path).filename().string());
    }
    std::sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
      const bool aHeader = SameText(a, "header.ini"), bHeader = SameText(b, "header.ini");
      return aHeader != bHeader ? aHeader : a < b;
    });
  }

  std::vector<TLngPackEntry> entries;
  for (const std::string& name : order) {
    if (!IsLngPackEntryName(name))
      throw ELngPackError("\"" + name + "\" ist kein einfacher Dateiname");
    const std::string path = SetTrailingBackslash(folder, true) + name;
    std::string data;
    if (ReadWholeFile(path, data) != ReadResult::Ok) throw EFOpenError(path);
    entries.push_back({name, std::move(data)});
  }
  ReplaceFile(fileName, BuildLngPack(entries));
}
