// History entries on the clipboard: a marker line, then one entry per line,
// every line ended by CR LF, so the program takes back only what it put there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view ClipboardMarker =
    "ID_KVCALC_{1EA11E1E-D786-4C6C-9AE1-E9E55206E2EF}";

// The most characters an entry holds: the edit line's limit. A pasted line
// beyond it is cut by CapEntryLength.
inline constexpr size_t MaxEntryLength = 32767;
// Of those, the most a result part keeps when it alone is that long.
inline constexpr size_t MaxCappedResultLength = MaxEntryLength / 2;

// The plain text for the entries, top to bottom.
std::string BuildClipboardText(const std::vector<std::string>& entries);

// An HTML table (expression | result) of the same entries, for programs
// that paste tables; the plain text stays what the program reads back.
std::string BuildClipboardHtml(const std::vector<std::string>& entries);

// The entries of a clipboard text, or nothing when its first line is not
// exactly the marker. Lines end at CR, LF or CR LF; a final line end makes
// no empty last line. Each line is passed through CapEntryLength.
std::optional<std::vector<std::string>> ParseClipboardText(std::string_view text);

// The lines of a text pasted into the edit line, each to be entered on its
// own: its non-blank lines in order. Lines end as in ParseClipboardText.
// Entries of ours give their expressions instead, bottom entry first.
std::vector<std::string> PastedLines(std::string_view text);

// The entry as it is when it has at most MaxEntryLength characters (UTF-8
// characters, not bytes). A longer one keeps the start of each part: the
// result part whole, or its first MaxCappedResultLength characters, and
// of the expression part as much as leaves room for the separator and the
// result. A text without a separator keeps its first MaxEntryLength
// characters.
std::string CapEntryLength(std::string_view entry);

// Where the list selects after its selected entries were deleted: the entry
// now standing at the focused one's index, else the last one; -1 for none.
// focused is -1 when nothing was selected.
int SelectionAfterDelete(int focused, int newCount);
