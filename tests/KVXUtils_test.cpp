#include "KVXUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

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

void Touch(const std::string& path) {
  WriteFile(path, "x");
}

TEST(KVXUtils, SetTrailingBackslash) {
  const struct {
    std::string path;
    bool with;
    std::string expected;
  } cases[] = {
      {"/data", true, "/data/"},
      {"/data/", true, "/data/"},
      {"/data/", false, "/data"},
      {"/data", false, "/data"},
      {"/data//", false, "/data/"},
      {"/", false, ""},
      {"", true, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SetTrailingBackslash(c.path, c.with), c.expected) << c.path;
}

TEST(KVXUtils, ListFolderFilesListsFilesOnly) {
  TempFolder dir;
  Touch(dir.path() + "/a.klp");
  Touch(dir.path() + "/.hidden");
  fs::create_directory(dir.path() + "/sub");
  Touch(dir.path() + "/sub/inner.klp");
  fs::create_symlink(dir.path() + "/sub", dir.path() + "/linkToSub");

  for (const std::string& folder : {dir.path(), dir.path() + "/"}) {
    std::vector<std::string> list = {"old entry"};
    ListFolderFiles(folder, list);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{dir.path() + "/.hidden", dir.path() + "/a.klp"}))
        << folder;
  }
}

TEST(KVXUtils, ListFolderFilesOfMissingFolderIsEmpty) {
  TempFolder dir;
  std::vector<std::string> list = {"old entry"};
  ListFolderFiles(dir.path() + "/missing", list);
  EXPECT_TRUE(list.empty());
  Touch(dir.path() + "/file");
  list = {"old entry"};
  ListFolderFiles(dir.path() + "/file", list);  // a file is no folder
  EXPECT_TRUE(list.empty());
}

TEST(KVXUtils, GetTempFolderTakesAnExistingTemp) {
  TempFolder dir;
  ScopedEnv temp("TEMP", dir.path().c_str());
  EXPECT_EQ(GetTempFolder(), dir.path());
}

TEST(KVXUtils, GetTempFolderFallsBackToAPrivateFolder) {
  TempFolder dir;
  for (const char* temp : {static_cast<const char*>(nullptr), "", "/nonexistent/kvcalc"}) {
    ScopedEnv env("TEMP", temp);
    const std::string folder = GetTempFolder();
    SCOPED_TRACE(temp ? temp : "(unset)");
    ASSERT_TRUE(folder.starts_with("/tmp/kvcalc-")) << folder;
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
  ScopedEnv env("TEMP", (dir.path() + "/file").c_str());
  Touch(dir.path() + "/file");
  EXPECT_TRUE(GetTempFolder().starts_with("/tmp/kvcalc-"));  // a file is no folder
}

TEST(KVXUtils, PrivateFolderRefusesLinksAndClosesOpenFolders) {
  TempFolder dir;
  const std::string fresh = dir.path() + "/fresh";
  ASSERT_TRUE(PreparePrivateFolder(fresh));
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Another user's planted link must not be followed.
  const std::string link = dir.path() + "/link";
  fs::create_directory_symlink(fresh, link);
  EXPECT_FALSE(PreparePrivateFolder(link));

  const std::string open = dir.path() + "/open";
  fs::create_directory(open);
  chmod(open.c_str(), 0777);
  EXPECT_TRUE(PreparePrivateFolder(open));
  ASSERT_EQ(stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Touch(dir.path() + "/plain");
  EXPECT_FALSE(PreparePrivateFolder(dir.path() + "/plain"));
  EXPECT_FALSE(PreparePrivateFolder(dir.path() + "/missing/deeper"));
}

}  // namespace
