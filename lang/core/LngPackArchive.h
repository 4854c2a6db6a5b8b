// Language package archives (.klp): the reader that unpacks one into a
// folder, and the writer behind the packer tool.
//
// Layout, all integers signed 32-bit little-endian: the magic "KLP1" (any
// letter case), the entry count, then per entry the name length, the name in
// cp1252, the data length and the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlatformErrors.h"

// An archive that breaks the layout, or an entry whose name would put its
// file anywhere but directly in the target folder.
class ELngPackError : public Exception {
  using Exception::Exception;
};

// The most entries a package may hold: it needs three files, and every
// entry costs a file in the temporary folder.
inline constexpr int32_t MaxLngPackEntries = 1000;

// Unpacks every entry of the archive fileName into folder (with or without a
// trailing separator), in archive order, and appends the path of each file
// written to list. A file that does not start with the magic is no package:
// nothing happens. Each entry is read whole before its file is made, and the
// file replaces the old one in a single step, never following a link placed
// there; so a broken entry leaves no file behind, and entries written before
// it stay on disk and in list. A package of more than MaxLngPackEntries
// entries, or an empty folder (no temporary folder), is refused before
// anything is written. What a killed unpacking left in folder goes first.
// Throws EFOpenError (archive), EFCreateError (an output file) and
// ELngPackError (layout, names).
void ExtractLngPack(std::vector<std::string>& list, const std::string& fileName,
                    const std::string& folder);

// The data of the first entry of the archive fileName whose name equals
// entryName without regard to case, read without unpacking anything;
// nothing when the file is no package, breaks the layout, cannot be read or
// has no such entry, or when the entry is larger than maxBytes.
std::optional<std::string> ReadLngPackEntry(const std::string& fileName, std::string_view entryName,
                                            size_t maxBytes);

// Whether an entry name (cp1252 bytes or UTF-8) names a file directly in the
// target folder on Windows and Linux alike: not empty, no folder part, no
// drive, not "." or "..", none of the characters Windows refuses in names.
bool IsLngPackEntryName(std::string_view name);

// The path of the file called name in folder. File names ignore letter case
// in packages (they come from Windows): an existing file whose name differs
// only in case is taken when no file has exactly that name.
std::string LngPackFilePath(const std::string& folder, const std::string& name);

// One file of a package; Name in UTF-8.
struct TLngPackEntry {
  std::string Name;
  std::string Data;
};

// The archive holding entries in this order. Names are not checked, so that
// broken packages can be made on purpose; ELngPackError for a name that
// cp1252 cannot write.
std::string BuildLngPack(const std::vector<TLngPackEntry>& entries);

// Packs files of folder into the archive fileName: the named files in the
// given order, or with no names every regular file of the folder, header.ini
// first and the rest ordered by name. The archive is written whole or not at
// all. EFOpenError for a folder or file that cannot be read, ELngPackError
// for a name that IsLngPackEntryName refuses, EFCreateError when the archive
// cannot be written.
void PackLngFolder(const std::string& folder, const std::string& fileName,
                   const std::vector<std::string>& names = {});
