#include "WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomLetters =
    6;  // as many as mkstemp takes: a long target name leaves little room

// path's folder with its trailing slash, or "" for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new file in folder (empty, or ending in "/") under a name nobody else
// has: O_EXCL neither opens an existing file nor follows a link. Made with
// 0666, so the umask applies as to any file the program creates. -1 when
// the folder refuses it.
int CreateUniqueFile(const std::string& folder, std::string_view prefix, std::string& tempName) {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  const std::string stem = folder + std::string(prefix) + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = stem;
    uint64_t bits = generator();
    for (size_t i = 0; i < kRandomLetters; ++i, bits /= sizeof kLetters - 1)
      tempName += kLetters[bits % (sizeof kLetters - 1)];
    const int fd =
        open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes all of data, going on after interrupted and partial writes.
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

// The process id in a name made by CreateUniqueFile with this prefix, or 0.
pid_t TempFileProcess(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
  if (name.size() - dash - 1 != kRandomLetters) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : name.substr(dash + 1))
    if (std::string_view(kLetters).find(c) == std::string_view::npos) return 0;
  return pid;
}

// Whether no process with this id runs (on this machine).
bool ProcessGone(pid_t pid) {
  return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH;
}

// Overwrites the regular file target itself. Space for a longer content is
// reserved first, so a full disk fails before the old content is touched.
bool WriteInPlace(const std::string& target, std::string_view content) {
  const int fd = open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && off_t(content.size()) > st.st_size)
    ok = posix_fallocate(fd, 0, off_t(content.size())) == 0;
  size_t done = 0;
  while (ok && done < content.size()) {
    const ssize_t n = pwrite(fd, content.data() + done, content.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && ftruncate(fd, off_t(content.size())) == 0 && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// A recovery copy: this line, the target's path and the content, each of
// the last two behind its length in decimal on a line of its own.
constexpr std::string_view kRecoveryMagic = "KVCALC-RECOVERY\n";
constexpr std::string_view kRecoveryPrefix = "kvcalc-recovery-";       // + 16 hex digits
constexpr std::string_view kRecoveryTempPrefix = ".kvcalc-recovery-";  // before its rename

std::string RecoveryText(const std::string& target, std::string_view content) {
  std::string text(kRecoveryMagic);
  text += std::to_string(target.size()) + "\n" + target + "\n";
  text += std::to_string(content.size()) + "\n";
  text += content;
  return text;
}

// The next length line at pos, and the field of that length behind it.
bool TakeField(std::string_view text, size_t& pos, std::string_view& field) {
  const size_t eol = text.find('\n', pos);
  if (eol == std::string_view::npos || eol == pos || eol - pos > 19) return false;
  uint64_t length = 0;
  for (size_t i = pos; i < eol; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    length = length * 10 + uint64_t(text[i] - '0');
  }
  pos = eol + 1;
  if (length > text.size() - pos) return false;
  field = text.substr(pos, size_t(length));
  pos += size_t(length);
  return true;
}

bool ParseRecoveryText(std::string_view text, std::string& target, std::string_view& content) {
  if (!text.starts_with(kRecoveryMagic)) return false;
  size_t pos = kRecoveryMagic.size();
  std::string_view path;
  if (!TakeField(text, pos, path) || path.empty() || path.front() != '/') return false;
  if (pos >= text.size() || text[pos++] != '\n') return false;
  if (!TakeField(text, pos, content) || pos != text.size()) return false;
  target = path;
  return true;
}

// One name per target, so that a newer write replaces the older copy.
std::string RecoveryName(const std::string& target) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : target) hash = (hash ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kRecoveryPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
  return name;
}

bool IsRecoveryName(std::string_view name) {
  if (!name.starts_with(kRecoveryPrefix) || name.size() != kRecoveryPrefix.size() + 16)
    return false;
  return name.substr(kRecoveryPrefix.size()).find_first_not_of("0123456789abcdef") ==
         std::string_view::npos;
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

// Whether fd still is the file that name has in its folder.
bool StillNamed(int fd, const std::string& name) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && lstat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Writes content into target in place, behind a recovery copy in folder:
// the copy is complete (written, synced, renamed into place) before the
// target is touched, and locked while it is in use, so that a start of
// another copy of the program does not take it for a killed run's. The copy
// goes when the target holds the content; after a failure it stays, since
// the target may be half written, and the next start finishes the write.
bool WriteInPlaceWithRecovery(const std::string& target, std::string_view content,
                              const std::string& recoveryFolder) {
  if (recoveryFolder.empty() || target.empty() || target.front() != '/') return false;
  const std::string folder = recoveryFolder.back() == '/' ? recoveryFolder : recoveryFolder + "/";
  RemoveStaleTempFiles(folder, kRecoveryTempPrefix);
  std::string tempName;
  const int fd = CreateUniqueFile(folder, kRecoveryTempPrefix, tempName);
  if (fd < 0) return false;
  const std::string copy = folder + RecoveryName(target);
  const std::string text = RecoveryText(target, content);
  bool ok = fchmod(fd, 0600) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  ok = ok && fsync(fd) == 0 && std::rename(tempName.c_str(), copy.c_str()) == 0;
  if (!ok) {
    unlink(tempName.c_str());
    close(fd);
    return false;
  }
  SyncFolder(folder);
  const bool written = WriteInPlace(target, content);
  if (written && StillNamed(fd, copy)) unlink(copy.c_str());
  close(fd);
  return written;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // The size is a first guess: the file may still grow or shrink.
  size_t done = 0;
  if (ok) data.resize(size_t(st.st_size) + 1);
  while (ok) {
    if (done == data.size()) data.resize(data.size() * 2);
    const ssize_t n = read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    done += size_t(n);
  }
  close(fd);
  data.resize(ok ? done : 0);
  return ok ? ReadResult::Ok : ReadResult::Failed;
}

bool OpensForWriting(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool OpensForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok;
}

std::string LinkTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::error_code ec;
  const auto real = std::filesystem::canonical(path, ec);
  return ec ? path : real.string();
}

std::optional<mode_t> RegularFileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return st.st_mode & 07777;
}

ReplaceResult ReplaceWholeFile(const std::string& path, std::string_view data,
                               const ReplaceOptions& options) {
  const std::string folder = FolderOf(path);
  if (options.removeStale) RemoveStaleTempFiles(folder, options.tempPrefix);
  std::string tempName;
  const int fd = CreateUniqueFile(folder, options.tempPrefix, tempName);
  if (fd < 0) return ReplaceResult::NotCreated;
  bool ok = (!options.mode || fchmod(fd, *options.mode) == 0) && WriteAll(fd, data) &&
            (!options.sync || fsync(fd) == 0);
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(tempName.c_str(), path.c_str()) == 0) return ReplaceResult::Replaced;
  unlink(tempName.c_str());
  return ok ? ReplaceResult::NotRenamed : ReplaceResult::NotWritten;
}

void RemoveStaleTempFiles(const std::string& folder, std::string_view tempPrefix) {
  if (tempPrefix.empty()) return;
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    if (!ProcessGone(TempFileProcess(entry->d_name, tempPrefix))) continue;
    const std::string path = prefix + entry->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      stale.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : stale) unlink(path.c_str());
}

WriteResult WriteWholeFile(const std::string& path, std::string_view content,
                           const WriteOptions& options) {
  if (path.empty()) return WriteResult::Failed;
  struct stat st;
  const bool exists = lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return WriteResult::Failed;
  // A link that leads nowhere, or round in a circle.
  if (exists && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return WriteResult::NotAFile;
  // A link is written through, as opening the file would, not replaced by a file.
  const std::string target = exists ? LinkTarget(path) : path;
  if (exists) {
    if (stat(target.c_str(), &st) != 0) return WriteResult::Failed;
    if (!S_ISREG(st.st_mode)) return WriteResult::NotAFile;
    // A writable folder would let the rename replace a read-only file.
    if (!OpensForWriting(target)) return WriteResult::Failed;
  }

  ReplaceOptions replace{
      .tempPrefix = options.tempPrefix, .sync = options.sync, .removeStale = true};
  if (exists) replace.mode = st.st_mode & 07777;
  const ReplaceResult result = ReplaceWholeFile(target, content, replace);
  if (result == ReplaceResult::Replaced) return WriteResult::Written;
  // A write that failed (a full disk) would fail in place too, after
  // destroying the old content.
  if (result == ReplaceResult::NotWritten || !exists) return WriteResult::Failed;
  // The copy names the file by its one true path: the next start may run
  // from another folder.
  std::error_code ec;
  const auto full = std::filesystem::canonical(target, ec);
  if (ec) return WriteResult::Failed;
  return WriteInPlaceWithRecovery(full.string(), content, options.recoveryFolder)
             ? WriteResult::Written
             : WriteResult::Failed;
}

void CompleteInterruptedWrites(const std::string& folder) {
  if (folder.empty()) return;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  RemoveStaleTempFiles(prefix, kRecoveryTempPrefix);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> copies;
  while (const dirent* entry = readdir(dir))
    if (IsRecoveryName(entry->d_name)) copies.push_back(prefix + entry->d_name);
  closedir(dir);

  for (const std::string& copy : copies) {
    const int fd = open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Someone else's file is none of ours; a locked one is in use right now.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(fd, copy)) {
      close(fd);
      continue;
    }
    std::string text, target, current;
    std::string_view content;
    bool done = ReadWholeFile(copy, text) == ReadResult::Ok;
    if (done && ParseRecoveryText(text, target, content)) {
      const ReadResult now = ReadWholeFile(target, current);
      if (now == ReadResult::Ok)
        done = current == content || WriteInPlace(target, content);
      else
        done = now == ReadResult::Missing;  // the user removed the file since
    }
    // A copy that does not parse is no use to anybody: it goes too.
    if (done && StillNamed(fd, copy)) unlink(copy.c_str());
    close(fd);
  }
}
