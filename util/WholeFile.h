// Whole files with plain POSIX calls: read in one go, and replaced in one
// step by a new file beside the old one that is renamed over it, so that a
// reader sees the old content or the new, never a part. Where the folder
// refuses new files, an existing file is overwritten in place, but only after
// a recovery copy of the old and the new content is safe in the temporary
// folder; a run killed in between leaves that copy, and the next start
// finishes the write if the file still holds what the kill left.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

enum class ReadResult {
  Ok,
  Missing,  // the file, or a folder on its path, does not exist
  Failed,   // anything else that is no readable regular file
};

// The whole content of the regular file at path, into data. Opened
// non-blocking, so that a named pipe in its place fails at once instead of
// waiting for a writer.
ReadResult ReadWholeFile(const std::string& path, std::string& data);

// Room for at least size bytes in buffer, without touching them. A buffer of
// several megabytes (a long settings file) lies in huge pages where the
// system offers them: first writes to many small pages cost a long
// history's start more than reading the file does.
void ReserveLargeBuffer(std::string& buffer, size_t size);

// Whether path opens for writing. A rename needs only a writable folder, so
// this keeps a read-only file from being replaced. A link is not followed
// (and does not open), a named pipe does not wait for a reader.
bool OpensForWriting(const std::string& path);

// Whether path opens for reading as a regular file.
bool OpensForReading(const std::string& path);

// The file a write to path reaches: a symbolic link's final target, else
// path itself (also for a link that leads nowhere).
std::string LinkTarget(const std::string& path);

// The permission bits of the regular file at path (a link followed), or
// nullopt when there is none.
std::optional<mode_t> RegularFileMode(const std::string& path);

struct ReplaceOptions {
  // The new file's name, in path's folder: this prefix, our process id, "-"
  // and six random letters. The id tells a file left by a killed run (its
  // process is gone) from one that another running copy is writing now.
  std::string_view tempPrefix;
  // The new file's permissions; without them, those of any new file (0666
  // less the umask).
  std::optional<mode_t> mode = std::nullopt;
  // Whether the content reaches the disk before the rename.
  bool sync = false;
  // Whether to remove what killed runs left under tempPrefix in the folder
  // first (RemoveStaleTempFiles).
  bool removeStale = false;
};

enum class ReplaceResult {
  Replaced,
  NotCreated,  // the folder refuses the new file
  NotWritten,  // permissions, writing, syncing or closing failed
  NotRenamed,
};

// Puts data at path: writes a new file in path's folder and renames it over
// path. path itself is never opened, so a link there is replaced, not
// followed; the new file is created exclusively, so it is neither an
// existing file nor reached through a link. Unless Replaced, path is as it
// was and the new file is gone.
ReplaceResult ReplaceWholeFile(const std::string& path, std::string_view data,
                               const ReplaceOptions& options);

// Removes the files named like ReplaceWholeFile's new files (prefix, process
// id, "-", six letters) in folder that belong to us and whose process no
// longer runs: what a run killed before its rename left behind. Files of
// other users, of running processes, links and folders are left alone.
void RemoveStaleTempFiles(const std::string& folder, std::string_view tempPrefix);

struct WriteOptions {
  // Names our new files beside the target (ReplaceOptions::tempPrefix); stale
  // ones under it are removed first.
  std::string_view tempPrefix;
  // A file the program reports as saved must survive a power cut that follows.
  bool sync = true;
  // Where the recovery copy of a write in place goes (our temporary folder),
  // and a note naming the new file beside the target while it exists, so
  // that the next start removes it when a kill left it behind. Empty: a
  // folder that refuses new files fails the write.
  std::string recoveryFolder;
};

enum class WriteResult {
  Written,
  NotAFile,  // a folder, pipe, device, a link leading nowhere or to such a thing
  Failed,    // a read-only file, a missing folder, a full disk, ...
};

// Puts content in the file path names, whole or not at all: a regular file,
// existing or new; a link is followed to the file it leads to and written
// there. Anything else is refused without being opened (a pipe cannot make
// the write wait). An existing file that does not open for writing is not
// replaced, and keeps its permissions when it is. When the folder refuses
// the new file, an existing writable file is overwritten in place, after the
// content is safe in a recovery copy (CompleteInterruptedWrites), and under
// a FolderWriteLock, so that two programs writing the same file in place
// take turns. Unless Written, the file is as it was (a write in place that
// fails puts the old content back) and nothing is left beside it.
WriteResult WriteWholeFile(const std::string& path, std::string_view content,
                           const WriteOptions& options);

// Finishes the writes in place that a killed run left unfinished: a
// recovery copy of ours in folder whose target still holds exactly what the
// cut write left there (the same file, its first bytes new, the rest old)
// gets the new content written in place; one whose write was failing gets
// the old content back. A target changed since, replaced or gone is left
// alone and the copy removed. A copy that another running copy of the
// program is still using is left alone, and so is one whose target cannot be
// written now (the next start tries again). Also removes the new files that
// killed writes left beside their targets (WriteOptions::recoveryFolder).
void CompleteInterruptedWrites(const std::string& folder);

// An exclusive lock on the folder of path, held while the object lives, for
// a read, merge and write of a file there that must not interleave with
// another process doing the same. The same process may take it again
// without waiting (the lock is counted). Another process's lock is waited
// for, at most about ten seconds: a stopped program must not make the
// caller hang, and the write itself is safe without the lock, only not
// merged. Held() tells whether the lock was got.
class FolderWriteLock {
 public:
  explicit FolderWriteLock(const std::string& path);
  ~FolderWriteLock();
  FolderWriteLock(const FolderWriteLock&) = delete;
  FolderWriteLock& operator=(const FolderWriteLock&) = delete;
  bool Held() const { return held_; }

 private:
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool held_ = false;
};

// What tells a file apart from its earlier self without reading it: the
// file (device and inode), its size and its modification time. A missing
// file has Exists false.
struct FileSignature {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  struct timespec Modified {};
  bool operator==(const FileSignature& other) const;
};
// The signature of the file path names now (a link followed); nullopt when
// it cannot be taken (a folder on the path refuses it).
std::optional<FileSignature> SignatureOf(const std::string& path);
// Reads the regular file at path and its signature from the same open file,
// so that the two belong together.
ReadResult ReadWholeFile(const std::string& path, std::string& data, FileSignature& signature);
