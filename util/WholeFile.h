// Whole files with plain POSIX calls: read in one go, and replaced in one
// step by a new file beside the old one that is renamed over it, so that a
// reader sees the old content or the new, never a part. The callers' own
// rules (links, read-only files, modes, fallbacks) stay with them; these are
// the steps they share.
#pragma once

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
  // The new file's name: this prefix and random letters, in path's folder.
  std::string_view tempPrefix;
  // The new file's permissions; without them, those of any new file (0666
  // less the umask).
  std::optional<mode_t> mode = std::nullopt;
  // Whether the content reaches the disk before the rename.
  bool sync = false;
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
