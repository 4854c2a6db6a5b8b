/*
 * Tests path and folder helpers: trailing separators, listing files, choosing a temporary folder,
 * making folders that only the effective user may enter, and giving each running copy a number
 * backed by a file in the temporary folder. Several tests point TEMP at a TempFolder through
 * ScopedEnv, so the functions look only there. The running-copy tests fork to see what a process
 * leaves behind when it ends with or without ReleaseRunningCopies. The private-folder tests plant
 * folders, links and files under the expected name, hand some to another user id, and check that
 * each planted item is left exactly as it was.
 */
#include "KVXUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A one-byte regular file, enough for a path to exist as a file.
void Touch(const std::string& path) {
  WriteFile(path, "x");
}

TEST(KVXUtils, SetTrailingBackslash) {
  // The separator handled is '/'. With true one is added if missing; with false only one is
  // removed, so "/data//" keeps one. "/" without a separator becomes empty, and an empty path
  // stays empty even when a separator is asked for.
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
  // A link to a folder counts as no file.
  fs::create_symlink(dir.path() + "/sub", dir.path() + "/linkToSub");

  for (const std::string& folder : {dir.path(), dir.path() + "/"}) {
    // Old entries in the list are replaced, not kept.
    std::vector<std::string> list = {"old entry"};
    ListFolderFiles(folder, list);
    // The list is sorted because the folder gives no fixed order. Hidden files are included, and
    // the sub folder's file is not listed, so the listing does not descend.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{dir.path() + "/.hidden", dir.path() + "/a.klp"}))
        << folder;
  }
}

TEST(KVXUtils, ListFolderFilesOfMissingFolderIsEmpty) {
  TempFolder dir;
  std::vector<std::string> list = {"old entry"};
  // A missing folder empties the list instead of leaving "old entry".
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
  // An existing TEMP folder is returned unchanged.
  EXPECT_EQ(GetTempFolder(), dir.path());
}

TEST(KVXUtils, GetTempFolderFallsBackToAPrivateFolder) {
  TempFolder dir;
  // TEMP unset, empty, or naming a folder that does not exist all lead to the private fallback.
  for (const char* temp : {static_cast<const char*>(nullptr), "", "/nonexistent/kvcalc"}) {
    ScopedEnv env("TEMP", temp);
    const std::string folder = GetTempFolder();
    SCOPED_TRACE(temp ? temp : "(unset)");
    ASSERT_TRUE(folder.starts_with("/tmp/kvcalc-")) << folder;
    struct stat st;
    // lstat makes a link under that name fail the folder check. The folder must belong to the
    // effective user and have no group or other bits.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 077, 0u);
  }
  // TEMP is read at the call, so setting it before the file exists is fine.
  ScopedEnv env("TEMP", (dir.path() + "/file").c_str());
  Touch(dir.path() + "/file");
  EXPECT_TRUE(GetTempFolder().starts_with("/tmp/kvcalc-"));  // a file is no folder
}

TEST(KVXUtils, OnlyThePrivateTempFolderIsOurs) {
  TempFolder dir;
  {
    ScopedEnv temp("TEMP", dir.path().c_str());
    EXPECT_EQ(OwnTempFolder(), "");  // the user's own choice is never removed
  }
  for (const char* temp : {static_cast<const char*>(nullptr), "", "/nonexistent/kvcalc"}) {
    ScopedEnv env("TEMP", temp);
    // When the fallback is used, OwnTempFolder names the same folder.
    EXPECT_EQ(OwnTempFolder(), GetTempFolder()) << (temp ? temp : "(unset)");
  }
}

TEST(KVXUtils, RemoveFolderIfEmptyKeepsEverythingThatHoldsSomething) {
  TempFolder dir;
  const fs::path root = dir.path();
  fs::create_directory(root / "empty");
  fs::create_directories(root / "full");
  Touch(root / "full" / "recovery.tmp");
  fs::create_directories(root / "nested" / "sub");
  Touch(root / "file");
  fs::create_directory(root / "target");
  fs::create_directory_symlink(root / "target", root / "link");

  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {"empty", true},    {"full", false}, {"nested", false},
      {"missing", false}, {"file", false}, {"link", false},
  };
  // Only the empty real folder is removed. A folder with content, nested folders, a missing path,
  // a file and a link to an empty folder all give false and stay.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = root / c.name;
    // symlink_status looks at the link itself, so the link row counts as existing.
    const bool existed = fs::exists(fs::symlink_status(path));
    EXPECT_EQ(RemoveFolderIfEmpty(path.string()), c.removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(path)), existed && !c.removed);
  }
  EXPECT_TRUE(fs::exists(root / "full" / "recovery.tmp"));
  EXPECT_TRUE(fs::is_directory(root / "target"));  // a link's target is not the link
  EXPECT_FALSE(RemoveFolderIfEmpty(""));           // never the working folder
}

TEST(KVXUtils, ARunningCopysNumberIsGivenBackAndLeavesTheTempFolderEmpty) {
  TempFolder dir;
  ScopedEnv temp("TEMP", dir.path().c_str());
  const std::string settings = dir.path() + "/KVCalc.INI";
  // The number is kept for the whole process, so the second call returns it again and TEMP holds
  // its file meanwhile.
  const int number = RunningCopyIndex(settings);
  EXPECT_EQ(RunningCopyIndex(settings), number);  // the same process keeps it
  ASSERT_FALSE(fs::is_empty(dir.path()));
  // ReleaseRunningCopies removes everything the number left in TEMP.
  ReleaseRunningCopies();
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the exit could not remove the folder";
  ReleaseRunningCopies();  // twice does no harm
}

// A process that never calls ReleaseRunningCopies (a test's, a tool's) still
// leaves nothing behind when it ends normally: else every start after it
// reads past its file in the temporary folder.
TEST(KVXUtils, ARunningCopysNumberIsGivenBackWhenAnyProcessEnds) {
  TempFolder dir;
  ScopedEnv temp("TEMP", dir.path().c_str());
  // The child takes a number and ends with std::exit, which runs the exit routines, unlike _exit.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child exits with 2 if TEMP was empty after taking a number, which means no number was
  // held.
  if (child == 0) {
    RunningCopyIndex(dir.path() + "/KVCalc.INI");
    std::exit(fs::is_empty(dir.path()) ? 2 : 0);  // normal end: exit routines run
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child held no number";
  // After the child ended, TEMP is empty again without any release call.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A child forked later (to start another program) inherits the table of
// numbers, not the numbers: its end leaves the parent's lock file alone.
TEST(KVXUtils, AForkedChildsEndKeepsTheParentsNumber) {
  TempFolder dir;
  ScopedEnv temp("TEMP", dir.path().c_str());
  // The parent takes a number before the fork, so its file exists when the child ends.
  RunningCopyIndex(dir.path() + "/KVCalc.INI");
  ASSERT_FALSE(fs::is_empty(dir.path()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child ends through std::exit and so runs the exit routines it inherited.
  if (child == 0) std::exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(fs::is_empty(dir.path())) << "the child took the parent's lock file along";
  // The parent's own release still removes its file.
  ReleaseRunningCopies();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Whether path is a real folder of ours that nobody else may enter.
::testing::AssertionResult IsPrivateFolder(const std::string& path) {
  // lstat rather than stat, so a link to a private folder fails.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return ::testing::AssertionFailure() << path << " is missing";
  // The mode must be exactly 0700 and the owner the effective user.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0777) != 0700)
    return ::testing::AssertionFailure() << path << " is no private folder";
  return ::testing::AssertionSuccess();
}

TEST(KVXUtils, ATakenPrivateFolderNameGivesAFreshPrivateFolderNeverTheRoot) {
  // The shared name that every row plants something under.
  const std::string name = PrivateTempFolderName();
  ASSERT_TRUE(name.starts_with("kvcalc-"));
  const struct {
    const char* what;
    void (*plant)(const std::string& path, const std::string& elsewhere);
  } cases[] = {
      {"another user's folder",
       [](const std::string& path, const std::string&) {
         fs::create_directory(path);
         // 4242 is used as a user id other than the test's, so the folder belongs to someone else.
         ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
       }},
      {"another user's open folder",
       [](const std::string& path, const std::string&) {
         fs::create_directory(path);
         chmod(path.c_str(), 0777);
         ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
       }},
      {"a link to a folder",
       [](const std::string& path, const std::string& elsewhere) {
         fs::create_symlink(elsewhere, path);
       }},
      {"a file", [](const std::string& path, const std::string&) { Touch(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets fresh temporary folders, so rows cannot see each other's plants.
    TempFolder shared, fresh, elsewhere;
    c.plant(shared / name, elsewhere.path());
    struct stat planted;
    ASSERT_EQ(lstat((shared / name).c_str(), &planted), 0);

    // With the shared name taken, PrivateTempFolder falls back into fresh.
    const std::string folder = PrivateTempFolder(shared.path(), fresh.path());
    ASSERT_TRUE(folder.starts_with(fresh / name + "-")) << folder;
    // The seven extra characters are a '-' plus a six-character suffix.
    EXPECT_EQ(folder.size(), (fresh / name).size() + 7);
    EXPECT_TRUE(IsPrivateFolder(folder));
    // The next run finds the same one (its recovery copies are there), and makes no other.
    EXPECT_EQ(PrivateTempFolder(shared.path(), fresh.path()), folder);
    EXPECT_EQ(FolderNames(fresh.path()).size(), 1u);

    struct stat after;
    ASSERT_EQ(lstat((shared / name).c_str(), &after), 0);
    // The planted entry keeps its mode and owner, and nothing was created through the link.
    EXPECT_EQ(after.st_mode, planted.st_mode);
    EXPECT_EQ(after.st_uid, planted.st_uid);
    EXPECT_TRUE(FolderNames(elsewhere.path()).empty());
  }
}

TEST(KVXUtils, OnlyOurOwnFallbackFolderIsTakenAgain) {
  const std::string name = PrivateTempFolderName();
  TempFolder shared, fresh;
  Touch(shared / name);
  fs::create_directory(fresh / (name + "-aaaaaa"));  // another user's, first in order
  ASSERT_EQ(chown((fresh / (name + "-aaaaaa")).c_str(), 4242, 4242), 0);
  fs::create_directory(fresh / (name + "-bbbbbb"));  // open to everybody
  chmod((fresh / (name + "-bbbbbb")).c_str(), 0755);
  // The third candidate is a link to the open folder. None of the three may be taken, so a fourth
  // is created.
  fs::create_directory_symlink(fresh / (name + "-bbbbbb"), fresh / (name + "-cccccc"));
  const std::string folder = PrivateTempFolder(shared.path(), fresh.path());
  // Four entries: the three plants and the new folder.
  EXPECT_EQ(FolderNames(fresh.path()).size(), 4u);
  EXPECT_TRUE(IsPrivateFolder(folder));
  EXPECT_NE(folder, fresh / (name + "-aaaaaa"));
  EXPECT_NE(folder, fresh / (name + "-bbbbbb"));
  EXPECT_NE(folder, fresh / (name + "-cccccc"));
}

TEST(KVXUtils, NoPrivateFolderAtAllIsAnEmptyPath) {
  TempFolder shared;
  Touch(shared / PrivateTempFolderName());
  // With the shared name blocked by a file and the fallback folder missing, there is no folder at
  // all, which shows as an empty path.
  EXPECT_EQ(PrivateTempFolder(shared.path(), shared / "missing"), "");
  // Our own folder under the shared name is taken as it is.
  TempFolder free;
  EXPECT_EQ(PrivateTempFolder(free.path(), shared / "missing"), free / PrivateTempFolderName());
}

TEST(KVXUtils, PrivateFolderRefusesLinksAndClosesOpenFolders) {
  TempFolder dir;
  const std::string fresh = dir.path() + "/fresh";
  // A new folder is created with mode 0700.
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
  // An existing open folder of the same owner is accepted and tightened to 0700.
  EXPECT_TRUE(PreparePrivateFolder(open));
  ASSERT_EQ(stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  Touch(dir.path() + "/plain");
  // A file is refused, and so is a path whose parent is missing, since parents are not created.
  EXPECT_FALSE(PreparePrivateFolder(dir.path() + "/plain"));
  EXPECT_FALSE(PreparePrivateFolder(dir.path() + "/missing/deeper"));
}

}  // namespace
