#include "WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>

namespace {

// A new file in path's folder under a name nobody else has: O_EXCL neither
// opens an existing file nor follows a link. Made with 0666, so the umask
// applies as to any file the program creates. -1 when the folder refuses it.
int CreateUniqueFile(const std::string& path, std::string_view prefix, std::string& tempName) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = folder;
    tempName += prefix;
    // Six letters, as many as mkstemp takes: a long target name leaves little room.
    uint64_t bits = generator();
    for (int i = 0; i < 6; ++i, bits /= sizeof kLetters - 1)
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
  std::string tempName;
  const int fd = CreateUniqueFile(path, options.tempPrefix, tempName);
  if (fd < 0) return ReplaceResult::NotCreated;
  bool ok = (!options.mode || fchmod(fd, *options.mode) == 0) && WriteAll(fd, data) &&
            (!options.sync || fsync(fd) == 0);
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(tempName.c_str(), path.c_str()) == 0) return ReplaceResult::Replaced;
  unlink(tempName.c_str());
  return ok ? ReplaceResult::NotRenamed : ReplaceResult::NotWritten;
}
