/*
 * Reads three flags from the Main section, taken as off, off and on when absent, and writes each
 * back only when that changes what the file says.
 */
#include "ExtendedOptions.h"

#include <string_view>

namespace {

constexpr std::string_view kMain = "Main";
constexpr std::string_view kExtended = "Extended";
constexpr std::string_view kDegrees = "Degrees";
constexpr std::string_view kPreview = "Preview";

// A key that already reads as the option says stays as it is written.
void WriteOption(IniFile& file, std::string_view key, bool on, bool byDefault = false) {
  if (on == byDefault && !file.ValueExists(kMain, key)) return;
  // Reading with !on as the fallback makes a missing key count as different, so it is written
  // whenever the first check lets it through.
  if (file.ReadBool(kMain, key, !on) == on) return;
  file.WriteBool(kMain, key, on);
}

}  // namespace

TExtendedOptions ReadExtendedOptions(const IniFile& file) {
  TExtendedOptions options;
  options.Extended = file.ReadBool(kMain, kExtended, false);
  options.Degrees = file.ReadBool(kMain, kDegrees, false);
  options.Preview = file.ReadBool(kMain, kPreview, true);
  return options;
}

void WriteExtendedOptions(IniFile& file, const TExtendedOptions& options) {
  WriteOption(file, kExtended, options.Extended);
  WriteOption(file, kDegrees, options.Degrees);
  WriteOption(file, kPreview, options.Preview, true);
}
