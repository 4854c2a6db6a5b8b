/*
 * Tests the whole-file helpers against real files in a fresh temporary folder per test: reading,
 * probing, resolving links, replacing and writing. ReplaceWholeFile writes a hidden file named
 * from a prefix, the process id and six characters, then puts it in the target's place.
 * WriteWholeFile follows links to a regular file. Where the folder refuses new files, it writes in
 * place, after leaving a copy in a recovery folder that CompleteInterruptedWrites later applies or
 * drops. Several tests fork children, kill them at random points, and expect no torn file and no
 * stray file. Permission cases run under FileModesEnforced and are skipped where it cannot take
 * effect.
 */
#include "WholeFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "IniFile.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own TempFolder, with `file` a path in it that nothing has created yet. The
// exact FolderNames checks rely on this.
class WholeFile : public ::testing::Test {
 protected:
  const TempFolder dir;
  const std::string file = dir / "file";
};

TEST_F(WholeFile, ReadsEveryByteOfARegularFile) {
  std::string bytes(200000, 'x');
  // A NUL byte inside and 0xFF as the last byte show that the content comes back as raw bytes, not
  // as a C string.
  bytes[7] = '\0';
  bytes.back() = '\xFF';
  WriteFile(file, bytes);
  // data starts non-empty, so the check shows the result replaces what the caller passed instead
  // of adding to it.
  std::string data = "old";
  EXPECT_EQ(ReadWholeFile(file, data), ReadResult::Ok);
  EXPECT_EQ(data, bytes);
  WriteFile(file, "");
  // An empty file is Ok with empty data, not Missing.
  EXPECT_EQ(ReadWholeFile(file, data), ReadResult::Ok);
  EXPECT_EQ(data, "");
}

TEST_F(WholeFile, ReadTellsMissingFromUnreadable) {
  WriteFile(file, "x");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Missing is expected for any path that leads to no file: a missing name, a missing folder, or a
  // file used as a folder. Failed is expected for something that exists but cannot be read as a
  // file.
  const struct {
    std::string path;
    ReadResult result;
  } cases[] = {
      {dir / "missing", ReadResult::Missing},
      {dir / "missing/file", ReadResult::Missing},  // a missing folder
      {file + "/below", ReadResult::Missing},       // a file on the path is no folder
      {dir.path(), ReadResult::Failed},             // a folder
      {dir / "fifo", ReadResult::Failed},           // no writer: must not wait for one
  };
  for (const auto& c : cases) {
    // Each case starts from "old", and every failure must leave data empty.
    std::string data = "old";
    EXPECT_EQ(ReadWholeFile(c.path, data), c.result) << c.path;
    EXPECT_EQ(data, "") << c.path;
  }

  // Mode 0 stops a read only once root's override is dropped. So the read is checked under the
  // guard, and the case is skipped where the guard has no effect.
  chmod(file.c_str(), 0);
  FileModesEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
  std::string data;
  EXPECT_EQ(ReadWholeFile(file, data), ReadResult::Failed);
}

TEST_F(WholeFile, OpenProbes) {
  WriteFile(file, "x");
  fs::create_symlink(file, dir / "link");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(OpensForWriting(file));
  EXPECT_TRUE(OpensForReading(file));
  // Writing refuses a symbolic link even when it leads to a regular file, while reading follows
  // it, as the check below shows.
  for (const std::string& path : {dir / "link", dir / "fifo", dir / "missing", dir.path()})
    EXPECT_FALSE(OpensForWriting(path)) << path;
  for (const std::string& path : {dir / "fifo", dir / "missing", dir.path()})
    EXPECT_FALSE(OpensForReading(path)) << path;
  EXPECT_TRUE(OpensForReading(dir / "link"));

  // Root could still write a 0444 file, so the refusal is checked only under the guard.
  chmod(file.c_str(), 0444);
  FileModesEnforced enforced;
  if (!enforced.Effective()) GTEST_SKIP() << "permission checks do not apply";
  EXPECT_FALSE(OpensForWriting(file));
  EXPECT_TRUE(OpensForReading(file));
}

TEST_F(WholeFile, LinkTargetAndMode) {
  WriteFile(file, "x");
  chmod(file.c_str(), 0640);
  fs::create_symlink("file", dir / "link");
  fs::create_symlink("link", dir / "chain");
  fs::create_symlink("nowhere", dir / "dangling");
  EXPECT_EQ(LinkTarget(file), file);
  // The two-step relative chain resolves to fs::canonical of the file, a full path with no links
  // left.
  EXPECT_EQ(LinkTarget(dir / "chain"), fs::canonical(file).string());
  // A dangling link and a missing path both come back exactly as given.
  EXPECT_EQ(LinkTarget(dir / "dangling"), dir / "dangling");
  EXPECT_EQ(LinkTarget(dir / "missing"), dir / "missing");

  // Only the permission bits are compared, with no file-type bits. A link is followed, and a
  // folder or a missing path gives nullopt.
  EXPECT_EQ(RegularFileMode(file), mode_t(0640));
  EXPECT_EQ(RegularFileMode(dir / "chain"), mode_t(0640));
  EXPECT_EQ(RegularFileMode(dir.path()), std::nullopt);
  EXPECT_EQ(RegularFileMode(dir / "missing"), std::nullopt);
}

TEST_F(WholeFile, ReplaceWritesANewFileWithTheGivenOrANewFilesMode) {
  // Under umask 027 the new file reads back as 0640, which matches 0666 & ~027. The old mask is
  // put back at once so that later tests see it unchanged.
  const mode_t mask = umask(027);
  EXPECT_EQ(ReplaceWholeFile(file, "new", {.tempPrefix = ".t-"}), ReplaceResult::Replaced);
  umask(mask);
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(RegularFileMode(file), mode_t(0640));

  // An explicit mode of 0604 is what the file ends up with. Afterwards only "file" is in the
  // folder, so no hidden file stays after the replace.
  EXPECT_EQ(ReplaceWholeFile(file, "newer", {.tempPrefix = ".t-", .mode = 0604, .sync = true}),
            ReplaceResult::Replaced);
  EXPECT_EQ(ReadFile(file), "newer");
  EXPECT_EQ(RegularFileMode(file), mode_t(0604));
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"file"});
}

TEST_F(WholeFile, ReplaceTakesTheLinksPlaceAndLeavesItsTarget) {
  WriteFile(dir / "victim", "precious");
  // `file` starts as a link to "victim".
  fs::create_symlink(dir / "victim", file);
  EXPECT_EQ(ReplaceWholeFile(file, "new", {.tempPrefix = ".t-"}), ReplaceResult::Replaced);
  // The new file takes the link's place, and the file the link named keeps its content.
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

TEST_F(WholeFile, ReplaceThatFailsLeavesNothingBehind) {
  fs::create_directory(dir / "folder");
  WriteFile(dir / "folder/inside", "x");
  // A missing folder gives NotCreated, since the hidden file cannot be made. Replacing a non-empty
  // folder gives NotRenamed.
  EXPECT_EQ(ReplaceWholeFile(dir / "missing/file", "new", {.tempPrefix = ".t-"}),
            ReplaceResult::NotCreated);
  EXPECT_EQ(ReplaceWholeFile(dir / "folder", "new", {.tempPrefix = ".t-"}),
            ReplaceResult::NotRenamed);

  WriteFile(file, "old");
  {
    // 10000 bytes under `full(4096)` are expected to give NotWritten. The scope ends before the
    // checks, so the limit does not reach the reads below.
    const FileSizeLimit full(4096);
    EXPECT_EQ(ReplaceWholeFile(file, std::string(10000, 'x'), {.tempPrefix = ".t-"}),
              ReplaceResult::NotWritten);
  }
  EXPECT_EQ(ReadFile(file), "old");
  // None of the three failures leaves a hidden file behind, and the folder with its content is
  // untouched.
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"file", "folder"}));
}

// The id of a process that has ended, for the name of a file that a killed
// run left behind.
pid_t EndedProcess() {
  // The child exits at once, and waitpid reaps it. Its id then names no running process, which
  // makes a file named with it look like one a killed run left.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Writes without a place for recovery copies.
WriteOptions NoRecovery() {
  WriteOptions options;
  options.tempPrefix = ".t-";
  return options;
}

std::string TempName(std::string_view prefix, pid_t pid, std::string_view letters = "aB3dE9") {
  // Gives prefix, id, "-" and letters. For example, ".t-" with id 1234 gives ".t-1234-aB3dE9". The
  // tests vary each part to see which names count as stale.
  return std::string(prefix) + std::to_string(pid) + "-" + std::string(letters);
}

TEST_F(WholeFile, ReplaceNamesItsFileAfterTheProcessAndRemovesWhatKilledRunsLeft) {
  const pid_t ended = EndedProcess();
  WriteFile(dir / TempName(".t-", ended), "left by a killed run");
  // getppid names a process that is still running, so its file counts as being written and is
  // kept.
  WriteFile(dir / TempName(".t-", getppid()), "being written by a running copy");
  // A five-character ending does not fit the name pattern, so the file is kept.
  WriteFile(dir / TempName(".t-", ended, "aB3dE"), "not our name");
  WriteFile(dir / TempName(".other-", ended), "another prefix");
  WriteFile(dir / ".t-backup", "the user's");
  fs::create_directory(dir / TempName(".t-", ended, "folder"));
  fs::create_symlink(file, dir / TempName(".t-", ended, "link01"));
  WriteFile(dir / TempName(".t-", ended, "other1"), "someone else's");
  // A file with the right name but another owner is also kept.
  ASSERT_EQ(chown((dir / TempName(".t-", ended, "other1")).c_str(), 4242, 4242), 0);
  const std::vector<std::string> kept = {".other-" + std::to_string(ended) + "-aB3dE9",
                                         ".t-" + std::to_string(ended) + "-aB3dE",
                                         ".t-" + std::to_string(ended) + "-folder",
                                         ".t-" + std::to_string(ended) + "-link01",
                                         ".t-" + std::to_string(ended) + "-other1",
                                         ".t-" + std::to_string(getppid()) + "-aB3dE9",
                                         ".t-backup"};

  // Without being asked, nothing goes.
  EXPECT_EQ(ReplaceWholeFile(file, "new", {.tempPrefix = ".t-"}), ReplaceResult::Replaced);
  // Nine names: the seven kept, the stale file and "file".
  EXPECT_EQ(FolderNames(dir.path()).size(), kept.size() + 2);

  EXPECT_EQ(ReplaceWholeFile(file, "newer", {.tempPrefix = ".t-", .removeStale = true}),
            ReplaceResult::Replaced);
  std::vector<std::string> expected = kept;
  expected.push_back("file");
  // The expected list is sorted because FolderNames is compared against it as a whole. Of the
  // eight leftovers, only the stale regular file of the ended process goes.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(dir.path()), expected);
  EXPECT_EQ(ReadFile(file), "newer");
}

TEST_F(WholeFile, WriteTakesOnlyARegularFileAndChangesNothingElse) {
  WriteFile(file, "old");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The character device is made only where mknod is allowed. Otherwise it is left out of the
  // refused names.
  const bool device = mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_symlink("nowhere", dir / "dangling");
  fs::create_symlink("folder", dir / "to-folder");
  fs::create_symlink("fifo", dir / "to-fifo");
  fs::create_symlink("loop", dir / "loop");
  const std::vector<std::string> before = FolderNames(dir.path());
  std::vector<std::string> refused = {"folder", "fifo", "dangling", "to-folder", "to-fifo", "loop"};
  if (device) refused.push_back("null");
  for (const std::string& name : refused) {
    // lstat looks at the entry itself, not at what it leads to. A link or pipe swapped for a new
    // file would show a different inode or mode.
    struct stat was, is;
    ASSERT_EQ(lstat((dir / name).c_str(), &was), 0);
    // A pipe must not make the write wait for a reader.
    EXPECT_EQ(WriteWholeFile(dir / name, "new", NoRecovery()), WriteResult::NotAFile) << name;
    ASSERT_EQ(lstat((dir / name).c_str(), &is), 0) << name;
    EXPECT_EQ(is.st_ino, was.st_ino) << name;
    EXPECT_EQ(is.st_mode, was.st_mode) << name;
  }
  // Nothing was added or removed, so the refused writes left no hidden file.
  EXPECT_EQ(FolderNames(dir.path()), before);
  EXPECT_TRUE(FolderNames(dir / "folder").empty());
  EXPECT_EQ(ReadFile(file), "old");

  // A missing folder, or a file used as a folder, gives Failed rather than NotAFile, and creates
  // nothing.
  EXPECT_EQ(WriteWholeFile(dir / "missing/file", "new", NoRecovery()), WriteResult::Failed);
  EXPECT_EQ(WriteWholeFile(file + "/below", "new", NoRecovery()), WriteResult::Failed);
  EXPECT_EQ(FolderNames(dir.path()), before);
}

TEST_F(WholeFile, WriteCreatesAFileOrReplacesOneThroughItsLinks) {
  fs::create_directory(dir / "real");
  fs::create_symlink("real/file", dir / "link");
  fs::create_symlink("link", dir / "chain");
  // Under umask 022 the created file reads back as 0644, which matches 0666 & ~022.
  const mode_t mask = umask(022);
  EXPECT_EQ(WriteWholeFile(dir / "real/file", "new", NoRecovery()), WriteResult::Written);
  umask(mask);
  EXPECT_EQ(RegularFileMode(dir / "real/file"), mode_t(0644));
  // The mode is changed before the second write, which shows that writing through the links keeps
  // the existing file's mode.
  chmod((dir / "real/file").c_str(), 0600);
  EXPECT_EQ(WriteWholeFile(dir / "chain", "newer", NoRecovery()), WriteResult::Written);
  // Both links are still links, so the new content went to the regular file at the end of the
  // chain.
  EXPECT_TRUE(fs::is_symlink(dir / "chain"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFile(dir / "real/file"), "newer");
  EXPECT_EQ(RegularFileMode(dir / "real/file"), mode_t(0600));
  EXPECT_EQ(FolderNames(dir / "real"), std::vector<std::string>{"file"});
}

// The folder and the file as a user meets them; recovery copies go to `temp`.
class WholeFileModes : public WholeFile {
 protected:
  // Skips every test of this fixture where the guard cannot take effect. Recovery copies go to the
  // separate `temp`, so what stays there can be checked on its own.
  void SetUp() override {
    if (!FileModesEnforced().Effective()) GTEST_SKIP() << "permission checks do not apply";
  }
  const TempFolder temp;
  WriteOptions Options() const { return {.tempPrefix = ".t-", .recoveryFolder = temp.path()}; }
};

TEST_F(WholeFileModes, AWriteProtectedFileIsNotReplaced) {
  WriteFile(file, "protected");
  chmod(file.c_str(), 0444);
  {
    const FileModesEnforced enforced;
    // Under the guard, the 0444 file refuses the write.
    EXPECT_EQ(WriteWholeFile(file, "new", Options()), WriteResult::Failed);
  }
  EXPECT_EQ(ReadFile(file), "protected");
  EXPECT_EQ(RegularFileMode(file), mode_t(0444));
  // Neither folder holds anything new, so a refused write leaves no recovery copy.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"file"});
  EXPECT_TRUE(FolderNames(temp.path()).empty());
}

TEST_F(WholeFileModes, AFolderThatRefusesNewFilesGetsTheFileWrittenInPlace) {
  WriteFile(file, "a longer old content");
  chmod(file.c_str(), 0640);
  // The folder is made read-only while still root. Under the guard, no new file can then be made
  // there, and writes must go into the existing file.
  chmod(dir.path().c_str(), 0555);
  {
    const FileModesEnforced enforced;
    EXPECT_EQ(WriteWholeFile(file, "new", Options()), WriteResult::Written);
    // "new" reads back exactly, so the longer old content was cut to the new length.
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(WriteWholeFile(file, std::string(100000, 'x'), Options()), WriteResult::Written);
    // No new file in a folder that refuses one, and no other way either.
    EXPECT_EQ(WriteWholeFile(dir / "new", "new", Options()), WriteResult::Failed);
    // Without a place for the recovery copy the file is not risked.
    EXPECT_EQ(WriteWholeFile(file, "unsafe", NoRecovery()), WriteResult::Failed);
  }
  chmod(dir.path().c_str(), 0755);
  // The file grew to the 100000-byte content, and its 0640 mode and the folder's single name
  // stayed as they were.
  EXPECT_EQ(ReadFile(file), std::string(100000, 'x'));
  EXPECT_EQ(RegularFileMode(file), mode_t(0640));
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"file"});
  EXPECT_TRUE(FolderNames(temp.path()).empty());  // the copy goes once the file holds it
}

// A recovery copy as a run killed after making it leaves it.
std::string RecoveryCopy(const std::string& target, std::string_view content) {
  // Each length comes before its field, so the reader can take a field without a separator. For
  // example, target "/a/b" is written as "4\n/a/b\n".
  return "KVCALC-RECOVERY\n" + std::to_string(target.size()) + "\n" + target + "\n" +
         std::to_string(content.size()) + "\n" + std::string(content);
}

TEST_F(WholeFileModes, RecoveryCopiesFinishTheWriteOnlyWhereTheyShould) {
  const std::string torn = "new content, and the old content's tail";
  const std::string same = dir / "same", gone = dir / "gone", pipe = dir / "pipe";
  WriteFile(file, torn);
  WriteFile(same, "done");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  WriteFile(temp / "kvcalc-recovery-0000000000000001", RecoveryCopy(file, "new content"));
  WriteFile(temp / "kvcalc-recovery-0000000000000002", RecoveryCopy(same, "done"));
  WriteFile(temp / "kvcalc-recovery-0000000000000003", RecoveryCopy(gone, "x"));
  // The length promises 99 bytes, but fewer follow. This copy is unreadable, and it is removed.
  WriteFile(temp / "kvcalc-recovery-0000000000000004", "KVCALC-RECOVERY\n99\n/broken");
  // The target is a pipe, not a regular file, so this copy is kept.
  WriteFile(temp / "kvcalc-recovery-0000000000000005", RecoveryCopy(pipe, "x"));  // kept
  WriteFile(temp / "kvcalc-recovery-0000000000000006", RecoveryCopy(same, "someone else's"));
  ASSERT_EQ(chown((temp / "kvcalc-recovery-0000000000000006").c_str(), 4242, 4242), 0);
  // The name does not end in the sixteen digits, so this copy is left alone.
  WriteFile(temp / "kvcalc-recovery-notours", RecoveryCopy(same, "not our name"));
  // A hidden copy named after an ended process counts as cut short and is removed.
  WriteFile(temp / TempName(".kvcalc-recovery-", EndedProcess()), "a copy cut short");

  // Afterwards the torn file holds the copy's content, a copy that matches its target goes, and a
  // copy for a missing target goes without creating that target.
  CompleteInterruptedWrites(temp.path());
  EXPECT_EQ(ReadFile(file), "new content");
  EXPECT_EQ(ReadFile(same), "done");
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"kvcalc-recovery-0000000000000005",
                                                                "kvcalc-recovery-0000000000000006",
                                                                "kvcalc-recovery-notours"}));
}

TEST_F(WholeFile, SavesKilledBeforeTheirRenameLeaveNothingAfterTheNextSave) {
  const std::string content = std::string(400000, 's');
  // A fixed seed makes the kill delays the same on every run.
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) {
        IniFile ini(file);
        ini.WriteString("Main", "Big", content);
        ini.UpdateFile();
      }
    }
    // random() % 20000 microseconds lets each child run from 0 to just under 20 ms before the
    // kill.
    usleep(random() % 20000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  // One ordinary save after the forty kills is expected to clear everything the children left.
  IniFile ini(file);
  ini.WriteString("Main", "Big", "small");
  ini.UpdateFile();
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"file"});
}

// Saves the settings file once, where the folder refuses new files.
[[noreturn]] void SaveInPlace(const std::string& file, const std::string& value,
                              const std::string& temp) {
  // TEMP points at the test's recovery folder before the save. The parent checks that folder
  // afterwards and passes it to CompleteInterruptedWrites.
  setenv("TEMP", temp.c_str(), 1);
  const FileModesEnforced enforced;
  IniFile ini(file);
  ini.WriteString("HistoryList", "Expression0", value);
  try {
    ini.UpdateFile();
  } catch (...) {
    // The exit code tells the parent the save threw. _exit ends the forked copy without running
    // exit handlers or destructors.
    _exit(3);
  }
  _exit(0);
}

struct timespec ChangeTime(const std::string& file) {
  // st is zeroed, so a failed stat reads as time zero.
  struct stat st {};
  stat(file.c_str(), &st);
  return st.st_ctim;
}

TEST_F(WholeFileModes, ASaveInPlaceKilledAtAnyPointLeavesTheOldFileOrTheNew) {
  // Old and new differ in length and letter, so any mix of the two matches neither.
  const std::string fileOld = "[HistoryList]\r\nExpression0=" + std::string(1600000, 'o') + "\r\n";
  const std::string fileNew = "[HistoryList]\r\nExpression0=" + std::string(900000, 'n') + "\r\n";
  // A read-only folder makes every save go in place.
  chmod(dir.path().c_str(), 0555);
  std::mt19937 random(11);
  int killed = 0;
  for (int round = 0; round < 60; ++round) {
    WriteFile(file, fileOld);
    const struct timespec before = ChangeTime(file);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) SaveInPlace(file, std::string(900000, 'n'), temp.path());
    // The kill lands as the file starts to change, or a little later.
    const unsigned delay = random() % 4 * 200;
    // Polls the change time until the file starts to change, or until the child has already ended.
    for (int look = 0; look < 10000000; ++look) {
      const struct timespec now = ChangeTime(file);
      if (now.tv_sec != before.tv_sec || now.tv_nsec != before.tv_nsec) break;
      if (waitpid(child, nullptr, WNOHANG) == child) break;
    }
    if (delay) usleep(delay);
    // killed counts the rounds in which kill found the child. The end of the test requires at
    // least one.
    killed += kill(child, SIGKILL) == 0;
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by the signal has not exited normally. One that did exit must report success.
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the save failed";

    // After recovery, the file must equal the old or the new content exactly, and no copy may
    // stay.
    CompleteInterruptedWrites(temp.path());  // what the next start does first
    const std::string now = ReadFile(file);
    ASSERT_TRUE(now == fileOld || now == fileNew)
        << "round " << round << ": torn, " << now.size() << " bytes";
    EXPECT_TRUE(FolderNames(temp.path()).empty());
  }
  chmod(dir.path().c_str(), 0755);
  // Write permission is restored, and nothing besides the file was left in the folder.
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"file"});
  EXPECT_GT(killed, 0);
}

// A recovery copy as this version writes it, cut off by a kill in the
// given state (P writing the new content, R putting the old back after a
// failure, F when that failed too).
std::string RecoveryCopy(const std::string& target, char state, std::string_view oldContent,
                         std::string_view content) {
  // st is zeroed, so a missing target gives "0 0" as device and inode.
  struct stat st {};
  stat(target.c_str(), &st);
  return "KVCALC-RECOVERY 2\n" + std::to_string(target.size()) + "\n" + target + "\n" + state +
         "\n" + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n" +
         std::to_string(oldContent.size()) + "\n" + std::string(oldContent) + "\n" +
         std::to_string(content.size()) + "\n" + std::string(content);
}

// The next start finishes a cut write only while the target holds exactly
// what the cut left; a file changed since is the user's newer work, and a
// write that was failing gets the old content back, never the new.
TEST_F(WholeFileModes, RecoveryTouchesOnlyWhatTheCutWriteLeft) {
  const std::string oldContent = "the old content, longer than the new";
  const std::string content = "the new content";
  // A write in place goes from the first byte on, and cuts the file to
  // its new length at the end.
  auto cutAfter = [&](size_t bytes) { return content.substr(0, bytes) + oldContent.substr(bytes); };
  const struct {
    const char* what;
    char state;
    std::string now;       // the target as the next start finds it
    std::string expected;  // and leaves it
  } cases[] = {
      {"cut after the first bytes", 'P', cutAfter(7), content},
      {"cut before any byte", 'P', oldContent, content},
      {"cut before the length was cut", 'P', cutAfter(content.size()), content},
      {"rewritten by the user since", 'P', "the user's newer text", "the user's newer text"},
      {"failing, cut while putting the old content back", 'R',
       oldContent.substr(0, 5) + cutAfter(12).substr(5), oldContent},
      {"failed", 'F', cutAfter(content.size()), oldContent},
      {"failed, then rewritten by the user", 'F', "the user's newer text", "the user's newer text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.now);
    // This name carries a suffix after the sixteen digits and is still acted on. Afterwards the
    // folder must be empty in every case.
    WriteFile(temp / "kvcalc-recovery-0000000000000001-4242",
              RecoveryCopy(file, c.state, oldContent, content));
    CompleteInterruptedWrites(temp.path());
    EXPECT_EQ(ReadFile(file), c.expected);
    EXPECT_TRUE(FolderNames(temp.path()).empty());
  }

  // Another file put in its place (an editor saving by rename) is the user's.
  WriteFile(file, oldContent);
  // The copy records the device and inode of the file as it is now.
  WriteFile(temp / "kvcalc-recovery-0000000000000001",
            RecoveryCopy(file, 'P', oldContent, content));
  WriteFile(dir / "other", oldContent);
  // The rename gives `file` a new inode, so it no longer matches the copy. The copy is dropped
  // without writing.
  fs::rename(dir / "other", file);
  CompleteInterruptedWrites(temp.path());
  EXPECT_EQ(ReadFile(file), oldContent);
  EXPECT_TRUE(FolderNames(temp.path()).empty());
}

// A tmpfs of a few pages mounted for the test: a real full disk that does
// not fill the machine's. Needs root (and the right to mount).
class SmallFilesystem {
 public:
  explicit SmallFilesystem(const std::string& at) : at_(at) {
    // Mount failure leaves mounted_ false, and errno still holds the reason for the skip message.
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~SmallFilesystem() {
    // MNT_DETACH detaches the mount even while something still uses it.
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool Mounted() const { return mounted_; }
  // Fills what is left with one file.
  void Fill() const {
    // Writes 4096-byte blocks until one fails, then single bytes until none fits, so no room is
    // left.
    const int fd = open((at_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    close(fd);
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// On a full disk, in a folder that refuses new files, a write in place
// fails, the file stays exactly as it was (no zeros behind it), no
// recovery copy stays, and the next start does not finish the failed write
// once there is room again.
TEST_F(WholeFileModes, AFailedWriteInPlaceOnAFullDiskChangesNothing) {
  const std::string mountPoint = dir / "disk";
  fs::create_directory(mountPoint);
  SmallFilesystem disk(mountPoint);
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a small tmpfs needs root: " << std::strerror(errno);
  const std::string target = mountPoint + "/export.txt";
  // Exactly 15 bytes.
  const std::string old = "fifteen bytes!!";
  WriteFile(target, old);
  disk.Fill();
  // The folder is made read-only after the filler is made. The write then cannot make a new file
  // and has to go in place.
  chmod(mountPoint.c_str(), 0555);
  {
    const FileModesEnforced enforced;
    EXPECT_EQ(WriteWholeFile(target, std::string(200000, 'n'), Options()), WriteResult::Failed);
  }
  // The 15 bytes are intact, and no recovery copy stayed.
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_TRUE(FolderNames(temp.path()).empty()) << "a copy of the failed write stayed";

  chmod(mountPoint.c_str(), 0755);
  // With room again, the next start must still not finish the failed write.
  fs::remove(mountPoint + "/filler");
  CompleteInterruptedWrites(temp.path());  // the next start
  EXPECT_EQ(ReadFile(target), old);
}

// An export killed before its rename leaves its hidden new file in the
// export folder; the next start removes it, not only the next export there.
TEST_F(WholeFile, TheNextStartRemovesWhatAKilledExportLeft) {
  const TempFolder temp;
  const std::string exportFolder = dir / "exports";
  fs::create_directory(exportFolder);
  WriteFile(exportFolder + "/list.txt", "an earlier export");
  const std::string content(2000000, 'e');
  std::mt19937 random(7);
  int left = 0;
  // Rounds stop as soon as a kill leaves an extra name, after at most 40 tries.
  for (int round = 0; round < 40 && left == 0; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes until it is killed.
      for (;;)
        WriteWholeFile(exportFolder + "/list.txt", content,
                       {.tempPrefix = ".kvcalc-export-", .recoveryFolder = temp.path()});
    }
    usleep(random() % 20000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // left counts every name other than list.txt, which is the hidden new file of a cut export.
    for (const std::string& name : FolderNames(exportFolder)) left += name != "list.txt";
  }
  ASSERT_GT(left, 0) << "no kill landed before a rename";
  // Only the recovery folder is passed. The leftover in the export folder is still expected to go,
  // and the recovery folder to end empty.
  CompleteInterruptedWrites(temp.path());
  EXPECT_EQ(FolderNames(exportFolder), std::vector<std::string>{"list.txt"});
  EXPECT_TRUE(FolderNames(temp.path()).empty());
}

}  // namespace
