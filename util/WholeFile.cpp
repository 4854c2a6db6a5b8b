#include "WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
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

// Reads all of the open regular file fd into data.
bool ReadAll(int fd, std::string& data, off_t sizeGuess) {
  // The size is a first guess: the file may still grow or shrink.
  size_t done = 0;
  ReserveLargeBuffer(data, size_t(sizeGuess) + 1);
  data.resize(size_t(sizeGuess) + 1);
  for (;;) {
    if (done == data.size()) data.resize(data.size() * 2);
    const ssize_t n = read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      data.resize(n == 0 ? done : 0);
      return n == 0;
    }
    done += size_t(n);
  }
}

// Writes all of data at the start of fd, then cuts the file to its length
// and syncs it.
bool OverwriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = pwrite(fd, data.data() + done, data.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return ftruncate(fd, off_t(data.size())) == 0 && fsync(fd) == 0;
}

// Overwrites the open regular file fd, which holds oldContent, with
// content. Space for a longer content is reserved first, so that a full
// disk mostly fails before the old content is touched; whatever fails, the
// old content is put back (a reservation that failed half way may have
// padded the file with zeros).
enum class InPlace { Written, Restored, Torn };
InPlace WriteInPlace(int fd, std::string_view oldContent, std::string_view content,
                     const std::function<void()>& beforeRestore) {
  bool ok =
      content.size() <= oldContent.size() || posix_fallocate(fd, 0, off_t(content.size())) == 0;
  if (ok && OverwriteAll(fd, content)) return InPlace::Written;
  if (beforeRestore) beforeRestore();
  return OverwriteAll(fd, oldContent) ? InPlace::Restored : InPlace::Torn;
}

// A recovery copy (this version): the magic line; the target's path behind
// its length; a state letter on a line of its own; the target's device and
// inode; the old content and the new, each behind its length in decimal on a
// line of its own. The state is P while the new content goes in, R once the
// write failed and the old content is being put back, F when even that
// failed.
constexpr std::string_view kRecoveryMagic = "KVCALC-RECOVERY 2\n";
// What earlier versions wrote: the target's path and the new content only.
constexpr std::string_view kRecoveryMagicV1 = "KVCALC-RECOVERY\n";
constexpr std::string_view kRecoveryPrefix = "kvcalc-recovery-";       // + 16 hex digits [+ -pid]
constexpr std::string_view kRecoveryTempPrefix = ".kvcalc-recovery-";  // before its rename
// Notes naming a new file beside a target (kvcalc-pending-<pid>-<letters>).
constexpr std::string_view kPendingPrefix = "kvcalc-pending-";

struct RecoveryCopy {
  int version = 2;
  std::string target;
  char state = 'P';
  uint64_t device = 0, inode = 0;
  std::string_view oldContent, content;
};

std::string RecoveryText(const std::string& target, char state, const struct stat& st,
                         std::string_view oldContent, std::string_view content,
                         size_t& stateOffset) {
  std::string text(kRecoveryMagic);
  text += std::to_string(target.size()) + "\n" + target + "\n";
  stateOffset = text.size();
  text += state;
  text +=
      "\n" + std::to_string(uint64_t(st.st_dev)) + " " + std::to_string(uint64_t(st.st_ino)) + "\n";
  text += std::to_string(oldContent.size()) + "\n";
  text += oldContent;
  text += "\n" + std::to_string(content.size()) + "\n";
  text += content;
  return text;
}

// The next decimal number at pos up to the end character, which it skips.
bool TakeNumber(std::string_view text, size_t& pos, char end, uint64_t& number) {
  const size_t stop = text.find(end, pos);
  if (stop == std::string_view::npos || stop == pos || stop - pos > 19) return false;
  number = 0;
  for (size_t i = pos; i < stop; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + uint64_t(text[i] - '0');
  }
  pos = stop + 1;
  return true;
}

// The next length line at pos, and the field of that length behind it.
bool TakeField(std::string_view text, size_t& pos, std::string_view& field) {
  uint64_t length = 0;
  if (!TakeNumber(text, pos, '\n', length) || length > text.size() - pos) return false;
  field = text.substr(pos, size_t(length));
  pos += size_t(length);
  return true;
}

bool ParseRecoveryText(std::string_view text, RecoveryCopy& copy) {
  const bool v1 = text.starts_with(kRecoveryMagicV1);
  if (!v1 && !text.starts_with(kRecoveryMagic)) return false;
  size_t pos = v1 ? kRecoveryMagicV1.size() : kRecoveryMagic.size();
  std::string_view path;
  if (!TakeField(text, pos, path) || path.empty() || path.front() != '/') return false;
  if (pos >= text.size() || text[pos++] != '\n') return false;
  copy.version = v1 ? 1 : 2;
  if (!v1) {
    if (pos + 2 > text.size() || text[pos + 1] != '\n') return false;
    copy.state = text[pos];
    pos += 2;
    if (copy.state != 'P' && copy.state != 'R' && copy.state != 'F') return false;
    if (!TakeNumber(text, pos, ' ', copy.device) || !TakeNumber(text, pos, '\n', copy.inode) ||
        !TakeField(text, pos, copy.oldContent) || pos >= text.size() || text[pos++] != '\n')
      return false;
  }
  if (!TakeField(text, pos, copy.content) || pos != text.size()) return false;
  copy.target = path;
  return true;
}

// Whether now is what a write in place from oldContent to content leaves
// when cut short: the first bytes new, the rest old, and, where the new
// content is longer, zeros from the reservation.
bool CutShortWrite(std::string_view now, std::string_view oldContent, std::string_view content) {
  const size_t longer = std::max(oldContent.size(), content.size());
  if (now.size() != oldContent.size() && now.size() != longer && now.size() != content.size())
    return false;
  size_t i = 0;
  while (i < now.size() && i < content.size() && now[i] == content[i]) ++i;
  if (now.size() == content.size() && i == now.size()) return true;
  for (; i < now.size(); ++i)
    if (i < oldContent.size() ? now[i] != oldContent[i] : now[i] != '\0') return false;
  return true;
}

// Whether now is what putting oldContent back over a failed write may leave:
// each byte old, new or a reservation's zero.
bool CutShortRestore(std::string_view now, std::string_view oldContent, std::string_view content) {
  if (now.size() > std::max(oldContent.size(), content.size())) return false;
  for (size_t i = 0; i < now.size(); ++i) {
    const bool isOld = i < oldContent.size() && now[i] == oldContent[i];
    const bool isNew = i < content.size() && now[i] == content[i];
    if (!isOld && !isNew && now[i] != '\0') return false;
  }
  return true;
}

// One name per target and writer: two programs writing the same file each
// keep their own copy.
std::string RecoveryName(const std::string& target) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : target) hash = (hash ^ c) * 1099511628211ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kRecoveryPrefix);
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
  return name + "-" + std::to_string(getpid());
}

bool IsRecoveryName(std::string_view name) {
  if (!name.starts_with(kRecoveryPrefix) || name.size() < kRecoveryPrefix.size() + 16) return false;
  name.remove_prefix(kRecoveryPrefix.size());
  if (name.substr(0, 16).find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  name.remove_prefix(16);
  if (name.empty()) return true;
  return name.size() >= 2 && name.size() <= 11 && name[0] == '-' &&
         name.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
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

// Writes content into target in place, behind a recovery copy in folder
// that holds the old content and the new: the copy is complete (written,
// synced, renamed into place) before the target is touched, and locked
// while it is in use, so that a start of another copy of the program does
// not take it for a killed run's. The copy goes when the target holds the
// new content, or the old one again after a failure; only when even the old
// content could not be put back does it stay, marked, for the next start.
bool WriteInPlaceWithRecovery(const std::string& target, std::string_view content,
                              const std::string& recoveryFolder) {
  if (recoveryFolder.empty() || target.empty() || target.front() != '/') return false;
  const FolderWriteLock lock(target);
  const int targetFd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (targetFd < 0) return false;
  struct stat st;
  std::string oldContent;
  // The old content is read to be put back if the write fails.
  if (fstat(targetFd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !ReadAll(targetFd, oldContent, st.st_size)) {
    close(targetFd);
    return false;
  }
  const std::string folder = recoveryFolder.back() == '/' ? recoveryFolder : recoveryFolder + "/";
  RemoveStaleTempFiles(folder, kRecoveryTempPrefix);
  std::string tempName;
  const int fd = CreateUniqueFile(folder, kRecoveryTempPrefix, tempName);
  if (fd < 0) {
    close(targetFd);
    return false;
  }
  const std::string copy = folder + RecoveryName(target);
  size_t stateOffset = 0;
  const std::string text = RecoveryText(target, 'P', st, oldContent, content, stateOffset);
  bool ok = fchmod(fd, 0600) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAll(fd, text) &&
            fsync(fd) == 0 && std::rename(tempName.c_str(), copy.c_str()) == 0;
  if (!ok) {
    unlink(tempName.c_str());
    close(fd);
    close(targetFd);
    return false;
  }
  SyncFolder(folder);
  auto mark = [&](char state) {
    (void)!pwrite(fd, &state, 1, off_t(stateOffset));
    fsync(fd);
  };
  const InPlace result = WriteInPlace(targetFd, oldContent, content, [&] { mark('R'); });
  close(targetFd);
  if (result == InPlace::Torn)
    mark('F');
  else if (StillNamed(fd, copy))
    unlink(copy.c_str());
  close(fd);
  return result == InPlace::Written;
}

// Whether the file at path was last modified no later than the open file fd.
bool NotNewerThan(const std::string& path, int fd) {
  struct stat a, b;
  if (stat(path.c_str(), &a) != 0 || fstat(fd, &b) != 0) return false;
  return a.st_mtim.tv_sec < b.st_mtim.tv_sec ||
         (a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec <= b.st_mtim.tv_nsec);
}

// Completes or undoes the write one recovery copy stands for; true when the
// copy is of no more use.
bool Recover(const RecoveryCopy& copy, int copyFd) {
  const int fd = open(copy.target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;  // the user removed the file since
  struct stat st;
  std::string now;
  bool done = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, now, st.st_size);
  if (done) {
    if (copy.version == 1) {
      // No old content to compare with: a file changed after the copy was
      // made is the user's newer work.
      if (now != copy.content && NotNewerThan(copy.target, copyFd))
        done = OverwriteAll(fd, copy.content);
    } else if (uint64_t(st.st_dev) != copy.device || uint64_t(st.st_ino) != copy.inode) {
      // Another file in its place: the user's, not ours to write.
    } else if (copy.state == 'P') {
      if (now != copy.content && CutShortWrite(now, copy.oldContent, copy.content))
        done = OverwriteAll(fd, copy.content);
    } else if (now != copy.oldContent && CutShortRestore(now, copy.oldContent, copy.content)) {
      // A write reported as failed is never finished: the old content goes back.
      done = OverwriteAll(fd, copy.oldContent);
    }
  }
  close(fd);
  return done;
}

// Removes the new files beside their targets that killed writes left, as
// their notes in folder name them.
void RemoveLeftNewFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> notes;
  while (const dirent* entry = readdir(dir))
    if (ProcessGone(TempFileProcess(entry->d_name, kPendingPrefix)))
      notes.push_back(folder + entry->d_name);
  closedir(dir);
  for (const std::string& note : notes) {
    struct stat st;
    std::string text;
    if (lstat(note.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (ReadWholeFile(note, text) != ReadResult::Ok) continue;
    // The folder, a zero byte (which no path holds) and the prefix of the new files.
    const size_t end = text.find('\0');
    if (end != std::string::npos && end > 0)
      RemoveStaleTempFiles(text.substr(0, end), std::string_view(text).substr(end + 1));
    unlink(note.c_str());
  }
}

// A note in folder naming the new files that a write puts beside a target
// (their folder and prefix), removed again when it ends.
class PendingNote {
 public:
  PendingNote(const std::string& recoveryFolder, const std::string& targetFolder,
              std::string_view tempPrefix) {
    if (recoveryFolder.empty() || tempPrefix.empty()) return;
    const std::string folder = recoveryFolder.back() == '/' ? recoveryFolder : recoveryFolder + "/";
    std::error_code ec;
    const auto full = std::filesystem::absolute(targetFolder.empty() ? "." : targetFolder, ec);
    if (ec) return;
    const int fd = CreateUniqueFile(folder, kPendingPrefix, name_);
    if (fd < 0) {
      name_.clear();
      return;
    }
    std::string text = full.string();
    text += '\0';
    text += tempPrefix;
    fchmod(fd, 0600);
    const bool ok = WriteAll(fd, text);
    close(fd);
    if (!ok) unlink(name_.c_str()), name_.clear();
  }
  ~PendingNote() {
    if (!name_.empty()) unlink(name_.c_str());
  }
  PendingNote(const PendingNote&) = delete;
  PendingNote& operator=(const PendingNote&) = delete;

 private:
  std::string name_;
};

// The counted locks this process holds, by folder.
struct HeldLock {
  int fd = -1;
  int count = 0;
};
std::mutex gLocksMutex;
std::map<std::pair<dev_t, ino_t>, HeldLock> gLocks;

constexpr int kLockTries = 1000;  // about ten seconds
constexpr useconds_t kLockPause = 10000;

}  // namespace

void ReserveLargeBuffer(std::string& buffer, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kHugePage = size_t(2) << 20;
  if (size < 2 * kHugePage) {
    buffer.reserve(size);
    return;
  }
  // One huge page more: the whole ones inside then cover all but its end.
  buffer.reserve(size + kHugePage);
  const auto start = reinterpret_cast<uintptr_t>(buffer.data());
  const uintptr_t first = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  const uintptr_t end = (start + buffer.capacity()) & ~uintptr_t(kHugePage - 1);
  // Only a hint: where the system has no huge pages, nothing changes.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  buffer.reserve(size);
#endif
}

ReadResult ReadWholeFile(const std::string& path, std::string& data) {
  FileSignature signature;
  return ReadWholeFile(path, data, signature);
}

ReadResult ReadWholeFile(const std::string& path, std::string& data, FileSignature& signature) {
  data.clear();
  signature = {};
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  struct stat st;
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, data, st.st_size);
  // Taken again after the read: a writer in the meantime changed the time.
  struct stat after;
  if (ok && fstat(fd, &after) == 0)
    signature = {.Exists = true,
                 .Device = after.st_dev,
                 .Inode = after.st_ino,
                 .Size = after.st_size,
                 .Modified = after.st_mtim};
  close(fd);
  if (!ok) data.clear();
  return ok ? ReadResult::Ok : ReadResult::Failed;
}

bool FileSignature::operator==(const FileSignature& other) const {
  if (Exists != other.Exists) return false;
  return !Exists ||
         (Device == other.Device && Inode == other.Inode && Size == other.Size &&
          Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec);
}

std::optional<FileSignature> SignatureOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileSignature{};
    return std::nullopt;
  }
  return FileSignature{.Exists = true,
                       .Device = st.st_dev,
                       .Inode = st.st_ino,
                       .Size = st.st_size,
                       .Modified = st.st_mtim};
}

FolderWriteLock::FolderWriteLock(const std::string& path) {
  const std::string folder = FolderOf(path);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  const std::lock_guard<std::mutex> guard(gLocksMutex);
  HeldLock& held = gLocks[{dev_, ino_}];
  if (held.count > 0) {
    close(fd);
    ++held.count;
    held_ = true;
    return;
  }
  for (int attempt = 0; attempt < kLockTries && !held_; ++attempt) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      held_ = true;
    else if (errno == EWOULDBLOCK || errno == EINTR)
      usleep(kLockPause);
    else
      break;
  }
  if (!held_) {
    close(fd);
    gLocks.erase({dev_, ino_});
    return;
  }
  held.fd = fd;
  held.count = 1;
}

FolderWriteLock::~FolderWriteLock() {
  if (!held_) return;
  const std::lock_guard<std::mutex> guard(gLocksMutex);
  const auto it = gLocks.find({dev_, ino_});
  if (it == gLocks.end() || --it->second.count > 0) return;
  close(it->second.fd);  // releases the lock
  gLocks.erase(it);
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
  ReplaceResult result;
  {
    const PendingNote note(options.recoveryFolder, FolderOf(target), options.tempPrefix);
    result = ReplaceWholeFile(target, content, replace);
  }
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
  RemoveLeftNewFiles(prefix);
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
    std::string text;
    RecoveryCopy parsed;
    bool done = ReadWholeFile(copy, text) == ReadResult::Ok;
    // A copy that does not parse is no use to anybody: it goes too.
    if (done && ParseRecoveryText(text, parsed)) {
      const FolderWriteLock lock(parsed.target);
      done = Recover(parsed, fd);
    }
    if (done && StillNamed(fd, copy)) unlink(copy.c_str());
    close(fd);
  }
}
