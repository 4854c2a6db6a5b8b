#include "ExtendedOptions.h"

#include <string_view>

namespace {

constexpr std::string_view kMain = "Main";
constexpr std::string_view kExtended = "Extended";
constexpr std::string_view kDegrees = "Degrees";

// A key that already reads as the option says stays as it is written.
void WriteOption(IniFile& file, std::string_view key, bool on) {
  if (!on && !file.ValueExists(kMain, key)) return;
  if (file.ReadBool(kMain, key, !on) == on) return;
  file.WriteBool(kMain, key, on);
}

}  // namespace

TExtendedOptions ReadExtendedOptions(const IniFile& file) {
  TExtendedOptions options;
  options.Extended = file.ReadBool(kMain, kExtended, false);
  options.Degrees = file.ReadBool(kMain, kDegrees, false);
  return options;
}

void WriteExtendedOptions(IniFile& file, const TExtendedOptions& options) {
  WriteOption(file, kExtended, options.Extended);
  WriteOption(file, kDegrees, options.Degrees);
}
