// Where the settings file lives: beside the executable for a portable copy or
// a build folder, in the user's configuration folder for an installed program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "KVXUtils.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Lays out a prefix folder with bin, where the executable would be, and a separate home folder,
// both inside one temporary folder.
class SettingsFileLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(prefix_ / "bin");
    fs::create_directories(home_);
  }
  // The tests use the share folder under the prefix to mark the program as installed.
  void Install() { fs::create_directories(prefix_ / "share" / "korvane-taschenrechner"); }
  // The path handed to SettingsFileLocation as the file beside the executable in bin.
  std::string Beside() const { return (prefix_ / "bin" / "KVCalc.INI").string(); }

  // temp_ must come before prefix_ and home_, which are built from its path in declaration order.
  TempFolder temp_;
  fs::path prefix_ = fs::path(temp_.path()) / "usr";
  fs::path home_ = fs::path(temp_.path()) / "home";
};

TEST_F(SettingsFileLocationTest, BuildFolderAndPortableCopyKeepTheFileBesideTheExecutable) {
  const std::string cfg = (home_ / "cfg").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", cfg.c_str());
  // Even with a configuration folder set, a program without the share folder keeps the file beside
  // it.
  EXPECT_EQ(SettingsFileLocation(Beside()), Beside());
  // An installed program with a settings file beside it is a portable copy.
  Install();
  WriteFile(Beside(), "[Main]\n");
  EXPECT_EQ(SettingsFileLocation(Beside()), Beside());
  // The configuration folder is not even created when the file stays beside the executable.
  EXPECT_FALSE(fs::exists(home_ / "cfg"));
}

TEST_F(SettingsFileLocationTest, InstalledProgramUsesTheUsersConfigurationFolder) {
  Install();
  const std::string cfg = (home_ / "cfg").string();
  // An absolute XDG_CONFIG_HOME is used as given. When it is unset, empty or relative, the
  // location falls back to .config under HOME.
  const struct {
    const char* xdg;  // nullptr: unset
    fs::path folder;
  } cases[] = {
      {cfg.c_str(), home_ / "cfg" / "korvane-taschenrechner"},
      {nullptr, home_ / ".config" / "korvane-taschenrechner"},
      {"", home_ / ".config" / "korvane-taschenrechner"},
      {"relative/cfg", home_ / ".config" / "korvane-taschenrechner"},  // not absolute: ignored
  };
  // HOME is set once for all rows, while XDG_CONFIG_HOME is set per row.
  ScopedEnv home("HOME", home_.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "unset");
    // Removing the folder first makes each row check that the call creates it.
    fs::remove_all(c.folder);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    EXPECT_EQ(SettingsFileLocation(Beside()), (c.folder / "KVCalc.INI").string());
    // Created for the first write, closed to other users.
    struct stat st {};
    ASSERT_EQ(stat(c.folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // No permission bits for group or others.
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
}

TEST_F(SettingsFileLocationTest, ReadOnlyProgramFolderUsesTheUsersConfigurationFolder) {
  // Mode bits do not stop root, so for root the folder would not count as read-only.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  const std::string cfg = (home_ / "cfg").string();
  ScopedEnv xdg("XDG_CONFIG_HOME", cfg.c_str());
  // bin loses write permission, so the file cannot go beside the executable.
  fs::permissions(prefix_ / "bin", fs::perms::owner_read | fs::perms::owner_exec);
  const std::string where = SettingsFileLocation(Beside());
  // Write permission comes back before any check, so the temporary folder can still be removed if
  // an expectation fails.
  fs::permissions(prefix_ / "bin", fs::perms::owner_all);
  EXPECT_EQ(where, (home_ / "cfg" / "korvane-taschenrechner" / "KVCalc.INI").string());
}

TEST(SharedDataFolder, IsBesideTheBinFolder) {
  // The shared data folder sits beside the executable's bin folder, as share with a fixed folder
  // name below it.
  EXPECT_EQ(SharedDataFolder("/usr/bin/KVCalc"), "/usr/share/korvane-taschenrechner");
  EXPECT_EQ(SharedDataFolder("/opt/kv/bin/KVCalc"), "/opt/kv/share/korvane-taschenrechner");
}

}  // namespace
