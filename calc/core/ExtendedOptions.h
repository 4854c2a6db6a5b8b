// The options of Main beside SaveConf: Main/Extended (the extended function
// set), Main/Degrees (angles in degrees) and Main/Preview (the result shown
// while typing).
//
// Absent means the default: off, but on for Preview. A key is written only
// while its option differs from the default or when the file holds it
// already (then as "1" or "0"), so a file of someone who never changed one
// stays byte for byte as it was.
#pragma once

#include "IniFile.h"

struct TExtendedOptions {
  bool Extended = false;
  bool Degrees = false;
  bool Preview = true;

  bool operator==(const TExtendedOptions&) const = default;
};

TExtendedOptions ReadExtendedOptions(const IniFile& file);
// Writes into the file object only; the caller's UpdateFile puts it on disk.
void WriteExtendedOptions(IniFile& file, const TExtendedOptions& options);
