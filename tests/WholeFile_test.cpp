#include "WholeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

class WholeFile : public ::testing::Test {
 protected:
  const TempFolder dir;
  const std::string file = dir / "file";
};

TEST_F(WholeFile, ReadsEveryByteOfARegularFile) {
  std::string bytes(200000, 'x');
  bytes[7] = '\0';
  bytes.back() = '\xFF';
  WriteFile(file, bytes);
  std::string data = "old";
  EXPECT_EQ(ReadWholeFile(file, data), ReadResult::Ok);
  EXPECT_EQ(data, bytes);
  WriteFile(file, "");
  EXPECT_EQ(ReadWholeFile(file, data), ReadResult::Ok);
  EXPECT_EQ(data, "");
}

TEST_F(WholeFile, ReadTellsMissingFromUnreadable) {
  WriteFile(file, "x");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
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
    std::string data = "old";
    EXPECT_EQ(ReadWholeFile(c.path, data), c.result) << c.path;
    EXPECT_EQ(data, "") << c.path;
  }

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
  for (const std::string& path : {dir / "link", dir / "fifo", dir / "missing", dir.path()})
    EXPECT_FALSE(OpensForWriting(path)) << path;
  for (const std::string& path : {dir / "fifo", dir / "missing", dir.path()})
    EXPECT_FALSE(OpensForReading(path)) << path;
  EXPECT_TRUE(OpensForReading(dir / "link"));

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
  EXPECT_EQ(LinkTarget(dir / "chain"), fs::canonical(file).string());
  EXPECT_EQ(LinkTarget(dir / "dangling"), dir / "dangling");
  EXPECT_EQ(LinkTarget(dir / "missing"), dir / "missing");

  EXPECT_EQ(RegularFileMode(file), mode_t(0640));
  EXPECT_EQ(RegularFileMode(dir / "chain"), mode_t(0640));
  EXPECT_EQ(RegularFileMode(dir.path()), std::nullopt);
  EXPECT_EQ(RegularFileMode(dir / "missing"), std::nullopt);
}

TEST_F(WholeFile, ReplaceWritesANewFileWithTheGivenOrANewFilesMode) {
  const mode_t mask = umask(027);
  EXPECT_EQ(ReplaceWholeFile(file, "new", {.tempPrefix = ".t-"}), ReplaceResult::Replaced);
  umask(mask);
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(RegularFileMode(file), mode_t(0640));

  EXPECT_EQ(ReplaceWholeFile(file, "newer", {.tempPrefix = ".t-", .mode = 0604, .sync = true}),
            ReplaceResult::Replaced);
  EXPECT_EQ(ReadFile(file), "newer");
  EXPECT_EQ(RegularFileMode(file), mode_t(0604));
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"file"});
}

TEST_F(WholeFile, ReplaceTakesTheLinksPlaceAndLeavesItsTarget) {
  WriteFile(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", file);
  EXPECT_EQ(ReplaceWholeFile(file, "new", {.tempPrefix = ".t-"}), ReplaceResult::Replaced);
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(ReadFile(file), "new");
  EXPECT_EQ(ReadFile(dir / "victim"), "precious");
}

TEST_F(WholeFile, ReplaceThatFailsLeavesNothingBehind) {
  fs::create_directory(dir / "folder");
  WriteFile(dir / "folder/inside", "x");
  EXPECT_EQ(ReplaceWholeFile(dir / "missing/file", "new", {.tempPrefix = ".t-"}),
            ReplaceResult::NotCreated);
  EXPECT_EQ(ReplaceWholeFile(dir / "folder", "new", {.tempPrefix = ".t-"}),
            ReplaceResult::NotRenamed);

  WriteFile(file, "old");
  {
    const FileSizeLimit full(4096);
    EXPECT_EQ(ReplaceWholeFile(file, std::string(10000, 'x'), {.tempPrefix = ".t-"}),
              ReplaceResult::NotWritten);
  }
  EXPECT_EQ(ReadFile(file), "old");
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"file", "folder"}));
}

}  // namespace
