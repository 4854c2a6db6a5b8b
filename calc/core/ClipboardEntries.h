// History entries on the clipboard: a marker line, then one entry per line,
// every line ended by CR LF, so the program takes back only what it put there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view ClipboardMarker =
    "ID_KVCALC_{1EA11E1E-D786-4C6C-9AE1-E9E55206E2EF}";

// The plain text for the entries, top to bottom.
std::string BuildClipboardText(const std::vector<std::string>& entries);

// An HTML table (expression | result) of the same entries, for programs
// that paste tables; the plain text stays what the program reads back.
std::string BuildClipboardHtml(const std::vector<std::string>& entries);

// The entries of a clipboard text, or nothing when its first line is not
// exactly the marker. Lines end at CR, LF or CR LF; a final line end makes
// no empty last line.
std::optional<std::vector<std::string>> ParseClipboardText(std::string_view text);

// Where the list selects after its selected entries were deleted: the entry
// now standing at the focused one's index, else the last one; -1 for none.
// focused is -1 when nothing was selected.
int SelectionAfterDelete(int focused, int newCount);
