#include "KVXUtils.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

std::string SetTrailingBackslash(const std::string& path, bool withBackslash) {
  if (path.empty()) return path;
  const bool has = path.back() == PathDelimiter;
  if (has && !withBackslash) return path.substr(0, path.size() - 1);
  if (!has && withBackslash) return path + PathDelimiter;
  return path;
}

void ListFolderFiles(const std::string& folder, std::vector<std::string>& list) {
  std::vector<std::string> files;
  const std::string prefix = SetTrailingBackslash(folder, true);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(prefix + it->path().filename().string());
  }
  list = std::move(files);
}

namespace {

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

#ifndef _WIN32
// The user's login name when it is safe in a file name, else the user id.
std::string UserTag() {
  const uid_t uid = geteuid();
  std::string name;
  char buffer[4096];
  passwd pw;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
    name = found->pw_name;
  const bool safe =
      !name.empty() &&
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
          std::string::npos;
  return safe ? name : std::to_string(uid);
}
#endif

}  // namespace

#ifdef _WIN32

bool PreparePrivateFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directory(path, ec);
  return IsFolder(path);
}

std::string GetTempFolder() {
  try {
    const char* temp = std::getenv("TEMP");
    if (temp && IsFolder(temp)) return temp;
    if (PreparePrivateFolder("C:\\TEMP")) return "C:\\TEMP";
  } catch (...) {
  }
  return "C:\\";
}

#else

bool PreparePrivateFolder(const std::string& path) {
  mkdir(path.c_str(), 0700);  // an existing folder is checked below like a new one
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string PrivateTempFolderName() {
  return "kvcalc-" + UserTag();
}

std::string PrivateTempFolder(const std::string& shared, const std::string& freshBase) {
  const std::string name = PrivateTempFolderName();
  const std::string own = SetTrailingBackslash(shared, true) + name;
  if (PreparePrivateFolder(own)) return own;

  // The name is taken: one of ours made earlier, the first in byte order.
  const std::string base = SetTrailingBackslash(freshBase, true);
  const std::string stem = name + "-";
  std::string found;
  if (DIR* dir = opendir(freshBase.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view candidate = entry->d_name;
      if (!candidate.starts_with(stem) || candidate.size() != stem.size() + 6) continue;
      if (!found.empty() && candidate >= found) continue;
      struct stat st;
      const std::string path = base + std::string(candidate);
      if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
          (st.st_mode & 077) == 0)
        found = candidate;
    }
    closedir(dir);
  }
  if (!found.empty()) return base + found;
  std::string pattern = base + stem + "XXXXXX";
  if (freshBase.empty() || !mkdtemp(pattern.data())) return "";
  return pattern;
}

std::string GetTempFolder() {
  try {
    const char* temp = std::getenv("TEMP");
    if (temp && IsFolder(temp)) return temp;
    const char* tmpdir = std::getenv("TMPDIR");
    return PrivateTempFolder("/tmp", tmpdir && IsFolder(tmpdir) ? tmpdir : "/tmp");
  } catch (...) {
  }
  return "";
}

#endif

std::string OwnTempFolder() {
#ifdef _WIN32
  return "";  // C:\\TEMP is everybody's
#else
  try {
    const char* temp = std::getenv("TEMP");
    if (temp && IsFolder(temp)) return "";
  } catch (...) {
    return "";
  }
  return GetTempFolder();
#endif
}

bool RemoveFolderIfEmpty(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  // remove() takes an empty folder only, in one step: nothing that lands in
  // it meanwhile is lost. A symbolic link is never followed.
  return fs::is_directory(fs::symlink_status(folder, ec)) && fs::remove(folder, ec) && !ec;
}

std::string SharedDataFolder(const std::string& executablePath) {
  const fs::path bin = fs::path(executablePath).parent_path();
  return (bin.parent_path() / "share" / "korvane-taschenrechner").string();
}

#ifndef _WIN32
std::string SettingsFileLocation(const std::string& besideExe) {
  try {
    const fs::path beside(besideExe);
    std::error_code ec;
    const std::string folder = beside.parent_path().empty() ? "." : beside.parent_path().string();
    if (fs::exists(beside, ec)) return besideExe;
    // Root may write into /usr/bin, but an installed program keeps its
    // settings in the user's folder all the same.
    const bool installed = fs::is_directory(SharedDataFolder(besideExe), ec);
    if (!installed && access(folder.c_str(), W_OK) == 0) return besideExe;

    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
      config = xdg;
    } else {
      const char* home = std::getenv("HOME");
      if (!home || home[0] != '/') {
        const struct passwd* pw = getpwuid(geteuid());
        home = pw ? pw->pw_dir : nullptr;
      }
      if (!home || !*home) return besideExe;
      config = SetTrailingBackslash(home, false) + "/.config";
    }
    const fs::path own = fs::path(config) / "korvane-taschenrechner";
    mkdir(config.c_str(), 0700);  // ~/.config may not exist on a fresh account
    mkdir(own.c_str(), 0700);
    return (own / beside.filename()).string();
  } catch (...) {
    return besideExe;
  }
}
#else
std::string SettingsFileLocation(const std::string& besideExe) {
  return besideExe;
}
#endif

#ifndef _WIN32
namespace {
// The running-copy locks this process holds, by settings file.
struct HeldCopy {
  int number;
  int fd;
  std::string name;
  pid_t owner;  // a child forked later inherits the table, not the number
};
std::map<std::string, HeldCopy>& HeldCopies() {
  static std::map<std::string, HeldCopy> held;
  return held;
}
}  // namespace

int RunningCopyIndex(const std::string& settingsFile) {
  std::map<std::string, HeldCopy>& held = HeldCopies();
  std::error_code ec;
  const fs::path full = fs::absolute(settingsFile, ec);
  const std::string key = ec ? settingsFile : full.lexically_normal().string();
  if (const auto it = held.find(key); it != held.end()) return it->second.number;
  const std::string folder = GetTempFolder();
  if (folder.empty()) return 0;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  const std::string stem =
      SetTrailingBackslash(folder, true) + "kvcalc-running-" + std::to_string(hash) + "-";
  // A handful of numbers is plenty; past them, copies share the last one.
  constexpr int kNumbers = 16;
  for (int number = 0; number < kNumbers; ++number) {
    const std::string name = stem + std::to_string(number);
    const int fd = open(name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      held[key] = {number, fd, name, getpid()};  // the descriptor stays open, and the lock with it
      // Any process that ends normally gives its numbers back, not only the
      // program's own exit: each file left behind is one more for every
      // later start to read past in the temporary folder.
      [[maybe_unused]] static const bool releasedAtExit = std::atexit(ReleaseRunningCopies) == 0;
      return number;
    }
    close(fd);
  }
  held[key] = {kNumbers - 1, -1, "", getpid()};
  return kNumbers - 1;
}

void ReleaseRunningCopies() {
  // Removed while still locked, so that no other copy takes a number whose
  // file is about to go; the empty temporary folder can then go too.
  for (auto& [key, copy] : HeldCopies()) {
    if (copy.fd < 0 || copy.owner != getpid()) continue;
    unlink(copy.name.c_str());
    close(copy.fd);
  }
  HeldCopies().clear();
}
#else
int RunningCopyIndex(const std::string&) {
  return 0;
}

void ReleaseRunningCopies() {}
#endif
