// What many tests need: a fresh folder, whole files in and out, a Host that
// does nothing, and guards under which file modes bind root too and a disk
// seems full.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <vector>

#if __has_include("Host.h")
#include "Host.h"
#endif

// A fresh folder under the temporary folder, removed with all it holds when
// the object goes, also where a test took the owner's permissions away.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcalc-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    std::error_code ec, ignored;
    AllowOwner(path_);
    for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec))
      if (it->symlink_status(ignored).type() == fs::file_type::directory) AllowOwner(it->path());
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  static void AllowOwner(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }

  std::string path_;
};

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or overwrites a file with exactly these bytes.
inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef EXPECT_TRUE
namespace kv_test {
// Runs statement; succeeds when it throws Type with exactly that message.
template <typename Type, typename Statement>
::testing::AssertionResult ThrowsWithMessage(Statement statement, const std::string& message) {
  try {
    statement();
  } catch (const Type& e) {
    std::string got;
    if constexpr (requires { e.Message(); })
      got = e.Message();
    else
      got = e.what();
    if (got == message) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the message is \"" << got << "\", expected \"" << message << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure()
           << "another error: " << typeid(e).name() << ": " << e.what();
  }
  return ::testing::AssertionFailure() << "no error";
}
}  // namespace kv_test

// Expects statement to throw Type (or a subclass) with exactly message; any
// other outcome fails the test, which goes on. Takes << context like EXPECT_*.
#define EXPECT_THROW_MSG(statement, Type, message) \
  EXPECT_TRUE(::kv_test::ThrowsWithMessage<Type>([&] { statement; }, (message)))
#endif

#if __has_include("Host.h")
// A Host without a window: window commands do nothing.
// Only where the test links the calculator core.
class NoHost : public Host {
 public:
  void SetTitle(const std::string&) override {}
  void Minimize() override {}
  void Close() override {}
};
#endif

// Root passes every permission check. While the guard lives, the calling
// thread lacks CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH and meets file modes
// as any owner does; files keep their owner, as a switch of user would not.
class FileModesEnforced {
 public:
  FileModesEnforced() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~FileModesEnforced() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  FileModesEnforced(const FileModesEnforced&) = delete;
  FileModesEnforced& operator=(const FileModesEnforced&) = delete;

  // Whether a folder of mode 0555 really refuses a new file.
  bool Effective() const {
    const TempFolder folder;
    chmod(folder.path().c_str(), 0555);
    const int fd = open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    close(fd);
    return false;
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// While the guard lives, writing a file beyond that many bytes fails (EFBIG
// instead of a signal), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    struct rlimit limited = before_;
    limited.rlim_cur = bytes;
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit before_;
  void (*previous_)(int);
};

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};
