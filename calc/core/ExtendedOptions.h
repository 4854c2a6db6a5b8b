// The two options of the extended functions in the settings file: Main/Extended
// (the extended function set) and Main/Degrees (angles in degrees).
//
// Absent means off. A key is written only while its option is on or when the
// file holds it already (then as "1" or "0"), so a file of someone who never
// turned either on stays byte for byte as it was.
#pragma once

#include "IniFile.h"

struct TExtendedOptions {
  bool Extended = false;
  bool Degrees = false;

  bool operator==(const TExtendedOptions&) const = default;
};

TExtendedOptions ReadExtendedOptions(const IniFile& file);
// Writes into the file object only; the caller's UpdateFile puts it on disk.
void WriteExtendedOptions(IniFile& file, const TExtendedOptions& options);
